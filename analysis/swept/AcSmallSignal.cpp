// The frequency rule and the complex load, factor and solve steps.
#include "analysis/swept/AcSmallSignal.h"

#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/newton/MatrixFlags.h"
#include "devices/load/AuxiliaryLoads.h"
#include "devices/load/ModeWord.h"

// Sets the angular frequency and solves the circuit's complex equations at it.
// CKTacLoadFactorSolve loads and factors the matrix first and goes on to CKTacSolve only when that
// succeeded; otherwise the caller gets the failing status.
void CKTsetFrequency(Circuit* circuit, double f) { circuit->omega = f * 2.0 * 3.141592653589793; }

double CKTinverseOmega(const Circuit* circuit) {
  const double omega = circuit->omega;
  const double limit = circuit->optionBlock->invOmegaMin;
  // Near zero frequency the result is held at 1/limit with the sign of omega: for a limit of
  // 0.001, an omega of 0 gives 1000 and -0.0001 gives -1000.
  if (limit >= std::fabs(omega))
    return 1.0 / limit * (omega < 0 ? -1.0 : 1.0);
  return 1.0 / omega;
}

int CKTacLoadFactor(Circuit* circuit) {
  const std::uint32_t savedMode = circuit->mode;
  // Only the analysis bits are replaced; the other mode bits stay set during the load, and the
  // saved word is put back on success and failure alike.
  circuit->mode = (savedMode & ~(modeTransient | modeAc | modeDcOp | modeTransientOp | modeDcSweep)) | modeAc;
  const OptionBlock& options = *circuit->optionBlock;
  int status = OK;
  for (;;) {
    circuit->nonConvergedCount = 0;
    status = CKTacLoad(circuit);
    if (status != OK)
      break;
    if (circuit->matrixFlags & kComplexReorderRequested) {
      int reordered = 0;
      status = circuit->solver->orderAndFactorComplex(circuit->matrix, options.pivtol, options.pivrel, &reordered);
      circuit->matrixFlags &= ~kComplexReorderRequested;
      break;
    }
    status = circuit->solver->factorComplex(circuit->matrix, options.pivtol);
    if (status != E_SINGULAR)
      break;
    // A singular result with the existing pivot order leads to a fresh load and a reordering. The
    // reordering branch always leaves the loop, so its own failure is returned and not retried.
    circuit->matrixFlags |= kComplexReorderRequested;
  }
  circuit->mode = savedMode;
  return status;
}

int CKTacSolve(Circuit* circuit) {
  circuit->solver->solveComplex(circuit->matrix, circuit->rhs, circuit->rhsImag);
  // Entry 0 belongs to ground, which is held at zero; only the imaginary solution vector may be
  // absent.
  circuit->rhs[0] = 0;
  circuit->rhsImag[0] = 0;
  circuit->solution[0] = 0;
  if (circuit->solutionImag)
    circuit->solutionImag[0] = 0;
  return OK;
}

int CKTacLoadFactorSolve(Circuit* circuit) {
  const int status = CKTacLoadFactor(circuit);
  return status == OK ? CKTacSolve(circuit) : status;
}
