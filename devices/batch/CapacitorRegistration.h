// What devices call at setup to hand linear capacitors and conductances to the
// circuit's batch, and to change their values and probe outputs later.
// Results are SimErrorCode values: 0 success, 7 a bad handle.
#pragma once

class Circuit;

// Each appends a definition, writes its handle (the number of handles before
// the call) to *handle and returns 0.
int devif_AddCapacitor(Circuit* circuit, int node1, int node2, double capacitance, int* handle, const char* name);
int devif_AddConductance(Circuit* circuit, int node1, int node2, double conductance, int* handle, const char* name);
// Current value x (V(ctrlPos) - V(ctrlNeg)) leaving the circuit at outPos and
// entering at outNeg.
int CKTcapAddControlled(Circuit* circuit, int ctrlPos, int ctrlNeg, int outPos, int outNeg, double value, int* handle,
                        const char* name);

// Value changes reach the matrix at the next temperature pass; 7 for a handle
// that is out of range or names an element of the other kind.
int CKTcapSetCapacitance(Circuit* circuit, double value, int handle);
int devif_SetConductance(Circuit* circuit, double value, int handle);
// Output index -1 clears both probes; otherwise the first probe moves to the
// second and the new one becomes the first.
int CKTcapSetCoefficient(Circuit* circuit, int handle, int outputIndex, double coefficient);
