// Turning the batch's registered definitions into run-time records: matrix
// positions, integrators with their state blocks, conductance stamps, the
// per-node right-hand-side incidence lists, and the binding of matrix cells.
#pragma once

class Circuit;
class CapacitorSetupData;

// keepStates false (circuit setup): every capacitor gets a new state block from
// the circuit's state count. keepStates true: the capacitors before shuntStart
// keep their blocks, the shunt capacitors get new ones and the state vectors grow.
void CKTcapBuild(Circuit* circuit, bool keepStates);
void CKTcapRebuild(Circuit* circuit);
// Pass 2 clears the matrix records and binds the cells; other passes do nothing.
void CKTcapMatrixSetup(Circuit* circuit, int pass);
void CKTcapRebindMatrix(Circuit* circuit, int ignored);
// Accumulates capSum and condSum per position; unless sumsOnly, fetches the
// cells and records their owners (a sum pass keeps the cells of the last bind).
void CKTcapBindMatrix(Circuit* circuit, CapacitorSetupData* data, bool sumsOnly);
// After the temperature pass: refreshes sums and run-time values when a value changed.
void CKTcapApplyValueChanges(Circuit* circuit);
// Replaces every definition node n by newNumber[n]; -1 stays -1.
void CKTcapRenumberNodes(Circuit* circuit, const int* newNumber);
