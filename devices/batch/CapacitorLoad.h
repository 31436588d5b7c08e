// Loading the batch into the circuit equations at every iteration: matrix
// sums, capacitor integration and right-hand side, the AC load, the
// conductance preload of the incremental form, truncation error and readbacks.
#pragma once

class Circuit;
class CapacitorSetupData;
struct TruncData;

// After the instances: conductances always; in a transient also the integrated
// capacitors and their right-hand-side currents. Always 0.
int CKTcapLoad(Circuit* circuit);
// Incremental form only, before the instances: rhs -= the conductance currents.
void CKTbatchedConductancePreload(Circuit* circuit);
// After the device types' AC loads: jωC and G per position. Always 0.
int CKTcapAcLoad(Circuit* circuit);
// Local truncation error of every batched capacitor's charge. Always 0.
int CKTcapTrunc(Circuit* circuit, TruncData* data);
// Stamps one conductance into its bound cells at once; 0, or 7 for a handle
// of a capacitor.
int devif_LoadConductance(Circuit* circuit, int handle);
// The capacitor's present current; 7 for a bad handle, a conductance's handle,
// or a capacitor whose states do not exist yet.
int CKTcapGetCurrent(Circuit* circuit, double* current, int handle);
// The capacitor's AC current jωC·V from the AC solution, real and imaginary.
int CKTcapGetAcCurrent(Circuit* circuit, double current[2], int handle);
