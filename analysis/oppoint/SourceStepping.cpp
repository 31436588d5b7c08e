// Source stepping: the source factor rises from 0 by a step that doubles
// after each success (at most 0.2) and falls to an eighth after each failure.
#include "analysis/oppoint/SourceStepping.h"

#include <algorithm>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/LoadMode.h"
#include "loadservices/SimEventLog.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/oppoint/SteppingSaveArea.h"

namespace {

// Ramps the circuit's sourceFactor from 0 to 1, solving at each value from the last good solution.
// SteppingSaveArea holds that solution, IterationBudget limits the total effort, and
// IntermediateStepGuard marks the solves as intermediate. When the ramp reaches full value, one
// more solve without that mark gives the final result.
constexpr int kEventSourceStepStarted = 5;
constexpr int kEventIterationLimit = 25;
constexpr double kFirstStep = 0.1;
constexpr double kLargestStep = 0.2;
constexpr double kSmallestStep = 1e-14;

} // namespace

int runSourceStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations) {
  const OptionBlock& options = *circuit->optionBlock;
  SimulatorStatusInterface* status = statusInterfaceOf(simulation);
  SteppingSaveArea saved(circuit);
  logSimEvent(circuit, kEventSourceStepStarted, true, YString());
  saved.clearCircuitVectors();
  circuit->sourceFactor = 0.0;
  const IterationBudget budget(circuit, options.sourceMaxIters);
  const int startIterations = circuit->statistics->totalIterations;

  status->setDcopMode("Source Stepping");
  loadMode->initFix = true;
  loadMode->initMode = 1;
  int result = OK;
  {
    // The enclosing block ends before the final solve, so the stepping flag is already cleared
    // when that solve runs.
    IntermediateStepGuard stepping(*loadMode);
    NewtonControl control(maxIterations);
    double step = kFirstStep;
    double lastGood = 0.0;
    for (;;) {
      status->setDcopValue(circuit->sourceFactor);
      result = NIiterate(circuit, *loadMode, control, nullptr);
      saved.makeStateBuffer();
      // Checked before the solve's own code, so even a converged step ends the stage once the
      // budget is passed.
      if (budget.exceeded()) {
        result = E_SOURCEITERLIMIT;
        logSimEvent(circuit, kEventIterationLimit, false, YString("Source Stepping"));
        break;
      }
      if (result == E_BADMATRIX || result == ER_GENERAL)
        break;
      if (stopPoll(circuit->currentJob ? circuit->currentJob->runDesc : nullptr, simulation, 0, circuit->time)) {
        result = E_USERABORT;
        break;
      }
      if (result != OK) {
        step *= 0.125;
        // At factor 0 there is no smaller value to retreat to and nothing has been saved yet, so
        // restore() below always follows a save().
        if (step < kSmallestStep || circuit->sourceFactor == 0.0) {
          result = E_SOURCENOCONV;
          break;
        }
        saved.restore();
      } else {
        if (circuit->sourceFactor >= 1.0)
          break;
        saved.save();
        // After success at 0 the step goes from 0.1 to 0.2 and the factor to 0.2. If that fails,
        // the step is 0.025 and the factor 0.025; success there gives step 0.05 and factor 0.075.
        step = std::min(kLargestStep, 2 * step);
        lastGood = circuit->sourceFactor;
      }
      // The clamp makes the last value exactly 1.0, which the exit test above relies on.
      circuit->sourceFactor = std::min(1.0, lastGood + step);
      CKTcountSteppingStep(circuit);
    }
  }
  // Set on failure as well, so that a following stage does not load reduced sources.
  circuit->sourceFactor = 1.0;
  if (result == OK) {
    loadMode->initMode = 1;
    loadMode->initFix = false;
    NewtonControl control(maxIterations);
    result = NIiterate(circuit, *loadMode, control, nullptr);
  }
  circuit->statistics->sourceSteppingIterations += circuit->statistics->totalIterations - startIterations;
  return result;
}
