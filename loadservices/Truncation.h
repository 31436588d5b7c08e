// Local truncation error of charge states: the generic device routines, the
// routines for a list of one instance's states, and those of the batched
// capacitors, each once per state precision.
#pragma once

#include <cstdint>

#include "loadservices/TruncData.h"

class Circuit;
struct DEVinstance;
struct DEVmodel;

// Every charge state (descriptor tables) of every instance of the model list
// of one device type; the offsets table follows the circuit's precision mode.
// Always 0.
int devif_Trunc(DEVmodel* models, Circuit* circuit, TruncData* data);
int devif_TruncExt(DEVmodel* models, Circuit* circuit, TruncData* data);
int devif_TruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data);

// The states firstState + offsets[j] of one instance; tolerances[j], when
// given, replaces "chgtol" as the floor of state j. Always 0.
int devif_TruncStates(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                      std::int32_t count, const double tolerances[]);
int devif_TruncStatesExt(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                         std::int32_t count, const double tolerances[]);
int devif_TruncStatesQuad(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                          std::int32_t count, const double tolerances[]);

// One batched capacitor whose tolerance the caller computed; nothing when
// tol <= 0.
void CKTcapTruncState(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name);
void CKTcapTruncStateExt(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name);
void CKTcapTruncStateQuad(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name);

// The running charge peak kept in a state's truncation control slot (the
// slot after the current); State gives the slot width.
template <class State>
float truncationPeak(const double* stateVector, std::int32_t t);
template <class State>
void setTruncationPeak(double* stateVector, std::int32_t t, float peak);
// Nonzero when the state is excluded from the estimate.
template <class State>
bool truncationExcluded(const double* stateVector, std::int32_t t);
