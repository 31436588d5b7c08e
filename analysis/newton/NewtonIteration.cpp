// The Newton iteration loop: initialisation modes, the new iterate, and the
// iteration events.
#include "analysis/newton/NewtonIteration.h"

#include <cfloat>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SolutionVectors.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/IterationData.h"
#include "loadservices/LoadMode.h"
#include "loadservices/SimEventLog.h"
#include "analysis/newton/FactoredCells.h"
#include "analysis/newton/MatrixFlags.h"
#include "analysis/newton/NIConvData.h"
#include "analysis/newton/PeakMagnitudes.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/load/LoadPass.h"
#include "devices/partition/MPSetupData.h"
#include "platform/support/Seconds.h"

namespace {


// A transient operating point with "uic" solves nothing: one load applies the
// initial conditions.
int loadInitialConditions(Circuit* circuit, LoadMode& loadMode, IterationData& data, int n) {
  // After the exchange the former right-hand side is the solution, and it stays so: the clearing
  // below touches only the vector that is now the right-hand side, ground entry included, and runs
  // even when the load failed.
  NIswapSolution(circuit);
  const int result = loadCircuit(circuit, -1, false, loadMode);
  data.iterationCount += 1;
  for (int i = 0; i <= n; ++i)
    circuit->rhs[i] = 0;
  return result;
}

// The solve result becomes the solution; with incremental iteration the
// solve gave the increment, which is added.
void takeNewIterate(Circuit* circuit, int n) {
  // The step leaves its solve result in the right-hand side. Exchanging the pointers makes it the
  // solution without copying, and the previous iterate becomes the right-hand side that the next
  // load may overwrite.
  const OptionBlock& options = *circuit->optionBlock;
  if (!options.enableIncrementalIteration) {
    NIswapSolution(circuit);
  } else if (circuit->precisionMode == PrecisionQuad) {
    // The sum is formed in binary128 and then narrowed, so the rounding of the shorter copy does
    // not build up from one iteration to the next.
    for (int i = 1; i <= n; ++i) {
      circuit->solutionQuad[i] = circuit->solutionQuad[i] + circuit->rhsQuad[i];
      circuit->solution[i] = static_cast<Real80>(circuit->solutionQuad[i]);
    }
  } else {
    for (int i = 1; i <= n; ++i)
      circuit->solution[i] += circuit->rhs[i];
  }
  if (options.rhsPred && circuit->states[0])
    for (int i = 0; i < circuit->predictorStateCount; ++i)
      circuit->states[0][circuit->predictorStateStart + i] = static_cast<double>(circuit->solution[i]);
}

// A converged point raises the largest absolute solution and, outside the
// stages of the stepping strategies, each equation's peak magnitude. When the
// node test that passed took the solution to double, its values serve.
void notePeaks(Circuit* circuit, IterationData& data, const LoadMode& loadMode, int n) {
  const OptionBlock& options = *circuit->optionBlock;
  const bool trackPeaks = options.pointTol > 0 && !loadMode.intermediateStep && circuit->peakMagnitude;
  // With null peaks only the largest absolute solution is raised.
  float* peaks = trackPeaks ? circuit->peakMagnitude : nullptr;
  NIConvData& conv = *CKTlocalData<NIConvData>(circuit);
  // The pointers match only when the vector the test read has become the solution, as it does
  // after the exchange in takeNewIterate. Otherwise the solution itself is read and narrowed
  // again.
  const bool narrowed =
      conv.passedValuesOf == circuit->solution && conv.passedValues.size() > static_cast<std::size_t>(n);
  // Cleared at every converged point, so that old values cannot be taken for those of a later
  // point that reuses the same vector.
  conv.passedValuesOf = nullptr;
  data.maxAbsSolution = narrowed ? notePeakMagnitudesOf(conv.passedValues.data(), n, data.maxAbsSolution, peaks)
                                 : notePeakMagnitudes(circuit->solution, n, data.maxAbsSolution, peaks);
}

// "maxnode=<name>,val=<value>" for the largest positive solution value, and
// the caller's event value.
YString iterationEventText(Circuit* circuit, const NewtonControl& control, int n) {
  int largest = -1;
  double largestValue = 0.0;
  for (int i = 1; i <= n; ++i) {
    // Magnitudes are compared: of -5 and 3 the first wins and is printed as 5. An infinity is
    // capped at DBL_MAX; a NaN passes through std::min but fails both comparisons below, so it is
    // never chosen.
    const double v = std::min(std::fabs(static_cast<double>(circuit->solution[i])), DBL_MAX);
    if (v > 0 && v > largestValue) {
      largest = i;
      largestValue = v;
    }
  }
  YString text;
  CKTnode* node = nullptr;
  if (largest > 0 && CKTfindNodeByNumber(circuit, &node, largest) == OK && node) {
    text = "maxnode=";
    text += node->name;
    text += ",val=";
    text += YString(largestValue).view();
  }
  text += text.isEmpty() ? "eventData=" : ",eventData=";
  text += YString(control.eventValue).view();
  return text;
}

} // namespace

int NIallocVectors(Circuit* circuit) { return CKTsetupSolutionVectors(circuit, CKTpartitionPaddingRows(circuit)); }

// Only pointers move, so a pointer to either vector taken before the call refers to the other role
// afterwards.
void NIswapSolution(Circuit* circuit) {
  std::swap(circuit->solution, circuit->rhs);
  std::swap(circuit->solutionQuad, circuit->rhsQuad);
}

double NIelapsedSeconds(bool timed) { return timed ? seconds() : 0.0; }

// Only initMode 1 can end the loop with success. Modes 2 to 5 each take one iterate and hand over
// to mode 1, whatever the convergence test said. A failure leaves the loop at once but still
// passes through the event and the reorder decision at the end.
int NIiterate(Circuit* circuit, LoadMode& loadMode, NewtonControl& control, int* iterationsOut) {
  const int n = circuit->solver->getSize(circuit->matrix);
  IterationData& data = *CKTlocalData<IterationData>(circuit);
  if (loadMode.mode == 4 && CKTisUicTransient(circuit))
    return loadInitialConditions(circuit, loadMode, data, n);

  int result = OK;
  if (circuit->matrixFlags & kVectorsPending)
    result = NIallocVectors(circuit);

  int iterations = 0;
  // The kept cells live for this call only, so they can never be compared with the load of another
  // solution point.
  FactoredCells initialCells;
  bool pendingExtra = control.extraIteration;
  bool done = false;
  while (result == OK && !done) {
    circuit->statistics->currentPointIterations = iterations + 1;
    // The count is not reset here; it runs on over calls, so the load mode is applied only while
    // no iteration has been counted.
    if (data.iterationCount == 0)
      CKTapplyLoadMode(circuit, loadMode);
    try {
      result = NIiterationStep(circuit, iterations, loadMode, control, initialCells);
    } catch (const QuorvaneException& fault) {
      // Fault codes 1 and 2 count as a failure to converge, which the caller can answer like an
      // iteration limit. Any other fault goes on to the caller.
      if (fault.code() != 1 && fault.code() != 2)
        throw;
      logSimEvent(circuit, EventFloatingPointError, true, YString("Iteration #").concat(YString(iterations).view()));
      result = E_ITERLIM;
      break;
    }
    data.iterationCount += 1;
    if (result != OK)
      break;
    // The extra iteration turns the first convergence into a failure, once. If iteration 5
    // converges, iteration 6 still runs, and its own result then decides.
    if (circuit->nonConvergedCount == 0 && pendingExtra) {
      circuit->nonConvergedCount = 1;
      pendingExtra = false;
    }
    // Must come before the mode switch, because notePeaks reads the new solution. A failed step
    // never gets here, so its result is not taken over.
    takeNewIterate(circuit, n);
    switch (loadMode.initMode) {
    case 1:
      if (circuit->nonConvergedCount == 0) {
        notePeaks(circuit, data, loadMode, n);
        done = true;
      }
      break;
    case 2:
      loadMode.initFix = true;
      loadMode.initMode = 1;
      // The next step may drop this request without ordering, when its load gives the cells that
      // were kept.
      circuit->matrixFlags |= kReorderRequested;
      break;
    case 3:
    case 5:
      loadMode.initMode = 1;
      break;
    case 4:
      // The step has already counted itself, so this holds for the first iteration of the call.
      if (iterations <= 1)
        circuit->matrixFlags |= kReorderRequested;
      loadMode.initMode = 1;
      break;
    default:
      result = E_INTERN;
      break;
    }
  }

  if (CKTeventReportEnabled(circuit))
    logSimEvent(circuit, result == OK ? 16 : 17, false, iterationEventText(circuit, control, n));
  // The request stays in the circuit's flags, so the next call starts with a new order.
  if (result != OK && circuit->solver->reorderAfterFailure(circuit->matrix))
    circuit->matrixFlags |= kReorderRequested;
  if (iterationsOut)
    *iterationsOut = iterations;
  return result;
}
