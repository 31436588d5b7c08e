// Refreshing the circuit's views of the solver's value arrays.
#include "kernel/solver/SolverValueViews.h"

#include <cassert>

#include "kernel/Circuit.h"

SolverValueViews* CKTsolverValueViews(Circuit* circuit) { return CKTlocalData<SolverValueViews>(circuit); }

void CKTrefreshSolverValueViews(Circuit* circuit) {
  assert(circuit && circuit->solver);
  SolverValueViews* views = CKTsolverValueViews(circuit);
  // A solver without such arrays may leave the outputs untouched.
  views->matrixValues = nullptr;
  views->matrixValueCount = 0;
  views->matrixQuadValues = nullptr;
  views->matrixQuadValueCount = 0;
  circuit->solver->getValues(circuit->matrix, &views->matrixValues, &views->matrixValueCount);
  circuit->solver->getQuadValues(circuit->matrix, &views->matrixQuadValues, &views->matrixQuadValueCount);
}
