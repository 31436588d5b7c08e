// Newton-Raphson iteration of one solution point: load, factor and solve in
// the circuit's precision, the initialisation modes, the node-value guard and
// the convergence decision.
#pragma once

struct LoadMode;
struct NewtonControl;
class Circuit;
class FactoredCells;
class IterationData;

// Iterates to convergence: 0, 26 (iteration limit, node limit or a
// floating-point fault), 25 (singular matrix), 34 (after an error message),
// 45 (initialisation mode outside 1 to 5), or a load or solver failure.
// `iterations` receives the number of iterations of this call.
int NIiterate(Circuit* circuit, LoadMode& loadMode, NewtonControl& control, int* iterations);

// One iteration: guard, load, factor (reordering when asked), solve and the
// convergence decision; `iterations` is incremented. `initialCells` carries
// the junction-initialisation iteration's cells to the next one.
int NIiterationStep(Circuit* circuit, int& iterations, LoadMode& loadMode, NewtonControl& control,
                    FactoredCells& initialCells);

// Binds and allocates the circuit's vectors for its matrix; 0.
int NIallocVectors(Circuit* circuit);

// Exchanges solution and right-hand side (and their binary128 pair).
void NIswapSolution(Circuit* circuit);

// Wall-clock seconds when `timed`, else 0.
double NIelapsedSeconds(bool timed);

// Writes the matrix and vectors of the present iteration to the dump file
// that option "writeMatrixFile" or "sortedMatrixFile" names.
void NIdumpMatrix(Circuit* circuit, IterationData& data);
