// A circuit's option values: defaults at creation, setting with the force rule
// of ".optforce", reading by definition or by name (host services), the list of
// changed options, and the pseudo-transient tolerance swap and presets.
#pragma once

#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"

class Circuit;

// Gives a new circuit its option values; circuit creation calls it once the
// zero-filled block is attached. The first call in the process rebuilds the
// registry's name table.
void CKTinitOptions(Circuit* circuit);
// Stores every registered default (classic options included) without force.
void CKTapplyOptionDefaults(Circuit* circuit);

// Stores `value` as `definition` says. 0 on success and when a plain set meets
// a forced option (nothing stored); E_OPTIONFORCED (71) when a forced set meets
// an option already forced.
int CKTsetOption(Circuit* circuit, const IFparamInfo& definition, const IFparamValue& value, bool force);
// Writes the current value into the payload as the definition's kind says (the
// value's kind field is not set). False when a classic option cannot be asked.
bool CKTgetOptionValue(Circuit* circuit, const IFparamInfo& definition, IFparamValue& value);

// Host services by name: 0 and the value as a double, or E_BADPARM (7) and 0.0
// for an unknown name, a text option, a classic option the circuit cannot
// answer, or no circuit.
int devif_GetOption(Circuit* circuit, const char* name, double* value);
// 1 and the current text (null when unset) of a text option; 0 and null for
// another kind; 0 leaving *text unchanged for an unknown name or no circuit.
int devif_GetStringOption(Circuit* circuit, const char* name, const char** text);

// Adds, at the head of `out`, the names of the options whose value in the
// circuit differs from the default.
void CKTlistChangedOptions(Circuit* circuit, YList<YString>& out);
void CKTgetChangedOptions(Circuit* circuit, YList<YString>& out);

// Around the pseudo-transient operating point: the first swap saves the
// solution tolerances, every swap puts the pseudo-transient set in their place,
// and every restore brings back the set saved by the first swap.
void CKTusePtaTolerances(Circuit* circuit);
void CKTrestoreTolerances(Circuit* circuit);
// "ptaConfig" 1 to 15 presets "ptaRampTime" and "ptaNodeVal"; other values change nothing.
void CKTapplyPtaConfig(Circuit* circuit);
