// The transient time loop, the saved solution of the last accepted point,
// and the devices' time limits.
#include "analysis/TranLoop.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "analysis/AnalysisOutput.h"
#include "analysis/TranAccept.h"
#include "analysis/TranJob.h"
#include "loadservices/Breakpoints.h"
#include "platform/kelvar/Seconds.h"

// Copies as many values as the save holds, so the caller must size it first, as CKTtranTimeLoop
// does, and to no more than the circuit's arrays hold. The source depends on the iteration: the
// right-hand side holds the solution itself in the standard form but only an increment in the
// incremental one.
void CKTtranSaveSolution(Circuit* circuit, TranSolutionSave* save) {
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const Real80* source = incremental ? circuit->solution : circuit->rhs;
  const Quad* quadSource = incremental ? circuit->solutionQuad : circuit->rhsQuad;
  std::copy_n(source, save->values.size(), save->values.data());
  if (quadSource)
    std::copy_n(quadSource, save->quadValues.size(), save->quadValues.data());
}

void CKTtranRestoreSolution(Circuit* circuit, const TranSolutionSave* save) {
  std::copy_n(save->values.data(), save->values.size(), circuit->solution);
  if (circuit->solutionQuad)
    std::copy_n(save->quadValues.data(), save->quadValues.size(), circuit->solutionQuad);
}

// Lowers the limit to the earliest time that a device type with models asks for; it never rises
// above the time passed in. The first failing type ends the search and its code is returned, with
// the limit as lowered so far.
int CKTmaxTimeStep(Circuit* circuit, double time, double* limit, bool* force) {
  *limit = time;
  for (int type = circuit->numDeviceTypes - 1; type >= 0; --type) {
    if (!circuit->modelLists[type])
      continue;
    const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
    if (!device || !device->DEVmaxTimeStep)
      continue;
    // Starts at the given time, so a device that leaves it alone does not tighten the limit.
    double latest = time;
    if (const int result = device->DEVmaxTimeStep(circuit, circuit->modelLists[type], time, &latest, force))
      return result;
    *limit = std::min(*limit, latest);
  }
  return OK;
}

namespace {

// Co-simulator events due within the coming step: each is run up to, and the
// step is fitted to the first breakpoint when that lies at or after it.
void advanceCoSimulators(Circuit* circuit, TRANan* job) {
  const bool timed = circuit->optionBlock->acct != 0;
  const double started = timed ? seconds() : 0.0;
  double event = 0.0;
  int index = 0;
  // The next event and the end of the step are read anew on each turn, because a turn may shorten
  // the step and so put later events out of reach. At time 1.0 with a step of 0.5, events up to
  // 1.5 are taken.
  while (CKTextSimNextEventTime(circuit, &event, &index) && event <= circuit->time + circuit->timeStep) {
    circuit->nextEventTime = 1e30;
    CKTextSimAdvanceTo(circuit, event, index);
    int id = 0;
    const double breakTime = CKTgetBreak(circuit, 0, &id, nullptr, nullptr, nullptr);
    double fitted = 0.0;
    if (breakTime >= event &&
        CKTfitStepToBreak(breakTime, circuit->time, circuit->timeStep, job->stepParams.minStep, &fitted)) {
      // The unfitted step is kept before it is overwritten.
      job->stepState.savedStep = circuit->timeStep;
      circuit->timeStep = fitted;
      job->stepState.targetBreakId = id;
    }
  }
  if (timed)
    circuit->statistics->eventTime += seconds() - started;
}

// The step history moves back by one and the state vectors rotate: the
// oldest becomes the present one.
void shiftHistory(Circuit* circuit) {
  // Copied from the back because the ranges overlap; a forward copy could spread the first entry
  // over all of them. Steps a, b, c become a, a, b, so entry 0 keeps its old value until it is
  // next written.
  std::copy_backward(circuit->previousSteps, circuit->previousSteps + 6, circuit->previousSteps + 7);
  const int count = CKTstateVectorCount(circuit);
  // Three vectors s0, s1, s2 become s2, s0, s1. The present one therefore starts with the oldest
  // contents.
  std::rotate(circuit->states, circuit->states + count - 1, circuit->states + count);
}

} // namespace

// Each turn takes in co-simulator events, shifts the history, solves one step, accepts the point
// and prepares the next step. It ends at the final point or on the first result other than OK.
int CKTtranTimeLoop(Circuit* circuit, RunContext* context, Simulation* simulation, int iterationBudget, TRANan* job,
                    bool stopPollFlag) {
  // One cell more than the matrix size, because the solution is indexed by node numbers that start
  // at 1.
  const std::size_t cells = static_cast<std::size_t>(circuit->solver->getSize(circuit->matrix)) + 1;
  TranSolutionSave& save = job->savedSolution;
  // Only grows, and both arrays together, so a save kept in the job is reused by a later call.
  if (save.values.size() < cells) {
    save.values.resize(cells);
    save.quadValues.resize(cells);
  }
  // Taken before the first step, so that the solver already has a last accepted solution in the
  // save.
  CKTtranSaveSolution(circuit, &save);

  circuit->integMethod = job->stepParams.method;
  bool firstPoint = circuit->time == 0;
  // The budget counts only the iterations made in this call.
  const int iterationStart = circuit->statistics->totalIterations;
  SimulatorStatusInterface* status = statusInterfaceOf(simulation);
  int result = OK;
  bool final = false;
  do {
    if (!circuit->inPseudoTransient)
      advanceCoSimulators(circuit, job);
    shiftHistory(circuit);
    double newStep = circuit->timeStep;
    result = CKTtranSolveStep(circuit, firstPoint, &save, job, &newStep, status);
    if (result == OK) {
      result = CKTtranAcceptPoint(circuit, simulation, &final, job, stopPollFlag, false);
      // Stored only after the point is accepted, so that the acceptance still sees the step just
      // solved.
      circuit->timeStep = newStep;
    }
    CKTtranSnapshotPoint(circuit, context, job);
    // A budget of 0 or less sets no limit. Going over it ends the loop even when the point was
    // accepted, and replaces an earlier failure code.
    if (iterationBudget > 0 && circuit->statistics->totalIterations - iterationStart > iterationBudget)
      result = E_ITERLIM;
    CKTtranNextStep(circuit, job);
    firstPoint = false;
  } while (result == OK && !final);
  return result;
}
