// Which sparse solver a circuit gets for a job, from its options and the
// running analysis, and the precision checks that go with the choice.
#pragma once

#include "sparse/klu/KluSolverOptions.h"

class Circuit;

// AC, noise, transfer function and sensitivity solve complex systems.
bool CKTisComplexAnalysis(int analysisMode);

// The KLU settings the "sp..." options of the circuit give.
KluSolverOptions CKTkluOptions(const Circuit* circuit, bool complex);

// Destroys the circuit's matrix, deletes its solver and installs the solver
// that "spSolver", "conv" and the analysis select. Conflicts between the
// solver, the analysis and "conv" are recorded as circuit errors; the
// sensitivity solver switch as a warning. Throws MemoryException when the
// solver cannot be allocated, leaving the circuit's solver and matrix as they
// were; the circuit never holds a null solver.
void CKTchooseSolver(Circuit* circuit);
