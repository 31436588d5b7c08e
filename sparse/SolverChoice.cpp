// Chooses the circuit's sparse solver for a job from "spSolver", "conv" and
// the running analysis.
#include "sparse/SolverChoice.h"

#include <cassert>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "platform/support/YString.h"
#include "sparse/klu/KLUSolver.h"
#include "sparse/kundert/KundertSolver.h"

namespace {

bool isBinary128Conv(int conv) { return conv >= 5 && conv <= 8; }

bool sameText(const char* a, const char* b) { return a && b && sp_EqualNoCase(a, b); }

} // namespace

bool CKTisComplexAnalysis(int analysisMode) {
  return analysisMode == AnalysisAC || analysisMode == AnalysisNoise || analysisMode == AnalysisTF ||
         analysisMode == AnalysisSensitivity;
}

KluSolverOptions CKTkluOptions(const Circuit* circuit, bool complex) {
  const OptionBlock& options = *circuit->optionBlock;
  KluSolverOptions klu;
  klu.ordering = sameText(options.spOrdering, "colamd") ? 1 : 0;
  klu.scale = options.spScale;
  klu.btf = options.spBtf != 0;
  klu.mnaPreorder = options.spMnaPreorder;
  klu.useDcMatrix = options.spUseDcMatrix != 0;
  klu.complex = complex;
  klu.minRGrowth = options.spMinRGrowth;
  klu.testGrowthInterval = options.spTestGrowthInterval;
  klu.testGrowthIntervalDc = options.spTestGrowthIntervalDc;
  return klu;
}

void CKTchooseSolver(Circuit* circuit) {
  assert(circuit && circuit->optionBlock);
  const OptionBlock& options = *circuit->optionBlock;
  const int conv = options.conv;
  const char* written = options.spSolver ? options.spSolver : "default";
  const char* solverName = written;
  const bool complex = CKTisComplexAnalysis(circuit->analysisMode);

  bool convErrorGiven = false;
  if (circuit->analysisMode == AnalysisSensitivity) {
    if (isBinary128Conv(conv)) {
      CKTwriteError(circuit, "Cannot run sensitivity analysis with .OPTIONS conv=%d. Use .OPTIONS conv=0-4", conv);
      convErrorGiven = true;
    }
    if (sameText(written, "klu"))
      CKTwriteWarning(circuit, "%s solver does not support sensitivity analysis. Using KSparse solver", written);
    solverName = "ksparse";
  }
  if (sameText(solverName, "default"))
    solverName = "klu";

  // The new solver is made before the old one goes, so that a failed
  // allocation leaves the circuit with the solver and matrix it had.
  SparseSolver* chosen = nullptr;
  if (sameText(solverName, "klu"))
    chosen = newKLUSolver(CKTkluOptions(circuit, complex));
  else
    chosen = complex ? newKundertSolverZ() : newKundertSolver();
  assert(chosen);

  // The matrix belongs to the solver that made it: destroy it through that
  // solver before the solver goes.
  if (circuit->solver && circuit->matrix)
    circuit->solver->destroyMatrix(circuit->matrix);
  circuit->matrix = nullptr;
  delete circuit->solver;
  circuit->solver = chosen;

  if (!convErrorGiven && isBinary128Conv(conv) && !circuit->solver->supportsQuad(nullptr))
    CKTwriteError(circuit,
                  "%s matrix solver does not support .OPTIONS conv=%d. Choose the KLU solver or .OPTIONS conv=0-4",
                  circuit->solver->getName(nullptr), conv);
}
