// The load pass of one Newton iteration: clear, mode word, device loads,
// predictor, and the nodeset and initial-condition forcing that follows.
#pragma once

#include <cstdint>

class Circuit;
struct LoadMode;

// 0 or an error code; a floating-point fault in a device load becomes 26.
// `iteration` is -1 outside an iteration and is not read.
int loadCircuit(Circuit* circuit, int iteration, bool finalIteration, const LoadMode& loadMode);

// Rebuilds the circuit's mode word from the LoadMode.
void CKTsetLoadMode(Circuit* circuit, const LoadMode& loadMode);
// The mode word as CKTsetLoadMode builds it (`useIc`: the job is a transient
// with "uic"); mode and init values outside their tables add no bit.
std::uint32_t CKTmodeWord(const LoadMode& loadMode, bool useIc);

// Rebuilds the mode word and tells every instance of the active device types
// through DEVsetMode; 0.
int CKTapplyLoadMode(Circuit* circuit, const LoadMode& loadMode);

// Group loads with key 0, every instance, the other groups: 0 or the first
// failure (a floating-point fault gives 26 and a "Floating point error" event).
int CKTloadDevices(Circuit* circuit);

// The group loads of the active device types whose group is `key`: 0 or the
// first non-zero device result.
int CKTgroupLoad(Circuit* circuit, int key);

// Progress of the pseudo-transient source ramp in [0, 1]; 1 outside it.
double CKTptaRampProgress(const Circuit* circuit);

// Force the nodes with a nodeset (or an initial condition) towards it through
// a conductance on their diagonal.
void CKTforceNodesets(Circuit* circuit, const LoadMode& loadMode);
void CKTforceInitialConditions(Circuit* circuit);
