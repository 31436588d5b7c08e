// GMIN stepping: from 0.01 the conductance falls by a factor that grows after
// each success (up to option "gminmult") and shrinks after each failure (to
// its eighth root); below 1e-12 a solve at zero ends the stage.
#include "analysis/oppoint/GminStepping.h"

#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/AnalysisJob.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/LoadMode.h"
#include "loadservices/SimEventLog.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/oppoint/SteppingSaveArea.h"

namespace {

// Finds a solution with an added conductance and carries it down to zero in adaptive steps. One
// loop serves both kinds of stepping: a GminStep object decides where the conductance goes, while
// the loop chooses its value, saves each converged solution and returns to it after a failure.
// Whatever ends the loop, the conductance is taken out again, and only a success is followed by a
// final ordinary solve.
constexpr int kEventGminStepStarted = 4;
constexpr int kEventIterationLimit = 25;
constexpr double kStartValue = 0.01;
constexpr double kZeroTryFloor = 1e-12;
constexpr double kLowestFloor = 1e-18;

// Restores option "enableIncrementalIteration", which the stage turns off.
class IncrementalIterationOff {
public:
  explicit IncrementalIterationOff(Circuit* circuit)
      : option_(circuit->optionValues->enableIncrementalIteration), saved_(option_) {
    option_ = 0;
  }
  ~IncrementalIterationOff() { option_ = saved_; }
  IncrementalIterationOff(const IncrementalIterationOff&) = delete;
  IncrementalIterationOff& operator=(const IncrementalIterationOff&) = delete;

private:
  // Must stay declared before saved_, which is initialised by reading the option through this
  // reference.
  std::int32_t& option_;
  std::int32_t saved_;
};

RunDesc* jobRunDesc(Circuit* circuit) { return circuit->currentJob ? circuit->currentJob->runDesc : nullptr; }

} // namespace

// Takes the baselines that applyGmin adds to, so it has to run before the first applyGmin; later
// it would take a raised conductance for the baseline.
void JuncGminStep::begin() {
  savedGmin_ = circuit_->gmin;
  savedMosGmin_ = circuit_->optionBlock->mosGmin;
}

void JuncGminStep::applyGmin(double value, NewtonControl&) {
  // Adding to the saved value rather than the current one keeps steps from accumulating, and a
  // value of 0 gives the circuit its own gmin back.
  circuit_->gmin = savedGmin_ + value;
  circuit_->optionValues->mosGmin = savedMosGmin_ + value;
}

void JuncGminStep::setIterationCount(int iterations) { circuit_->statistics->juncGminIterations = iterations; }

void DiagGminStep::applyGmin(double value, NewtonControl& control) {
  // No baseline here: the value is the whole added conductance, and 0 means none.
  control.diagGmin = value;
  circuit_->statistics->diagGminValue = value;
}

void DiagGminStep::setIterationCount(int iterations) { circuit_->statistics->diagGminIterations = iterations; }

int runGminStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations, GminStep* step) {
  const OptionBlock& options = *circuit->optionBlock;
  SimulatorStatusInterface* status = statusInterfaceOf(simulation);
  SteppingSaveArea saved(circuit);
  logSimEvent(circuit, kEventGminStepStarted, true, YString());
  saved.clearCircuitVectors();

  double value = kStartValue;
  double factor = options.gminmult;
  const double factorCeiling = options.gminmult;
  const double factorFloor = options.minGminMultiplier;
  double lastGood = 0.0;
  double floor = kZeroTryFloor;
  bool first = true;
  bool zeroTry = false;
  int limit = options.gminMaxIters;
  if (options.advancedGmin && limit <= 0)
    limit = 20000;
  const IterationBudget budget(circuit, limit);
  const int startIterations = circuit->statistics->totalIterations;

  status->setDcopMode(step->name());
  NewtonControl control(maxIterations);
  loadMode->initMode = 2;
  loadMode->initFix = false;
  IntermediateStepGuard stepping(*loadMode);
  // Runs even for a step that proves not applicable, because the applyGmin(0.0) after the loop
  // uses the baselines on that path too.
  step->begin();
  IncrementalIterationOff incrementalOff(circuit);

  int result = OK;
  if (!step->isApplicable(*loadMode, control, options.enableIncrementalIteration != 0)) {
    result = E_GMINNOCONV;
  } else {
    step->applyGmin(kStartValue, control);
    for (;;) {
      control.eventValue = value;
      circuit->nonConvergedCount = 1;
      status->setDcopValue(value);
      result = NIiterate(circuit, *loadMode, control, nullptr);
      saved.makeStateBuffer();
      // The caller's maxIterations governs the first solve only; the later ones, the final one
      // included, use this option.
      control.maxIterations = options.gminStepIterLimit;
      // Checked ahead of the solve's own result, so a solve that converges but exceeds the budget
      // still ends the stage with E_GMINITERLIMIT.
      if (budget.exceeded()) {
        result = E_GMINITERLIMIT;
        logSimEvent(circuit, kEventIterationLimit, false, YString(step->name()));
        break;
      }
      // These two codes end the stage at once; other failures, E_SINGULAR among them, are retried
      // with a smaller step.
      if (result == E_BADMATRIX || result == ER_GENERAL)
        break;
      // A pause could not be resumed inside the stage, so only an abort stops it.
      if (const int stop = stopPoll(jobRunDesc(circuit), simulation, 0, circuit->time)) {
        result = stop;
        break;
      }
      if (result == OK) {
        if (zeroTry)
          break;
        // Each try at zero lowers the floor tenfold: after a failed one, stepping resumes from
        // lastGood and must pass below 1e-13 before zero is tried again.
        if (value < floor) {
          floor /= 10;
          zeroTry = true;
        }
        saved.save();
        lastGood = value;
        // With gminmult 10, a failure after lastGood 0.001 cuts the factor from 10 to about 1.33,
        // so the next value is about 7.5e-4; success there squares the factor to about 1.78.
        factor = std::min(factorCeiling, factor * factor);
      } else {
        // A failed try at zero says nothing about the step size, so the factor is kept.
        if (!zeroTry)
          factor = std::pow(factor, 0.125);
        zeroTry = false;
        // A failure at the very first value ends the stage, as no converged solution exists to go
        // back to and lastGood is still 0.
        if (factor < factorFloor || first || floor <= kLowestFloor) {
          value = 0;
          result = result == E_SINGULAR && floor <= kLowestFloor ? E_SINGULAR : E_GMINNOCONV;
          break;
        }
        saved.restore();
      }
      // Steps from the last converged value, not from the one just tried, to match the solution
      // that restore brought back.
      value = zeroTry ? 0.0 : lastGood / factor;
      step->applyGmin(value, control);
      CKTcountSteppingStep(circuit);
      first = false;
    }
  }

  step->applyGmin(0.0, control);
  control.eventValue = 0.0;
  // The loop's solves were marked as intermediate steps, so the solution is solved once more
  // without that mark, and this result is the stage's.
  if (result == OK) {
    loadMode->initMode = 1;
    loadMode->initFix = false;
    loadMode->intermediateStep = false;
    result = NIiterate(circuit, *loadMode, control, nullptr);
  }
  // The count includes the final solve and is recorded for failed stages as well.
  step->setIterationCount(circuit->statistics->totalIterations - startIterations);
  return result;
}

int runJuncGminStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations) {
  JuncGminStep step(circuit);
  return runGminStepping(circuit, simulation, loadMode, maxIterations, &step);
}

int runDiagGminStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations) {
  DiagGminStep step(circuit);
  return runGminStepping(circuit, simulation, loadMode, maxIterations, &step);
}
