// The adjoint complex solve.
#include "loadservices/AdjointSolve.h"

#include <cassert>

#include "kernel/Circuit.h"

// Overwrites both right-hand side vectors with a real unit excitation and solves in place, so
// whatever they held before the call is lost.
void CKTsolveAdjointAC(Circuit* circuit, int posEquation, int negEquation) {
  const int n = circuit->solver->getSize(circuit->matrix);
  assert(posEquation >= 0 && posEquation <= n && negEquation >= 0 && negEquation <= n);
  for (int i = 0; i <= n; ++i) {
    circuit->rhs[i] = 0;
    circuit->rhsImag[i] = 0;
  }
  circuit->rhs[posEquation] = 1;
  circuit->rhs[negEquation] = -1;
  circuit->solver->solveTransposedComplex(circuit->matrix, circuit->rhs, circuit->rhsImag);
  // Entry 0 is ground, which may have received the +1 or -1.
  circuit->rhs[0] = 0;
  circuit->rhsImag[0] = 0;
}
