// The transient time loop, the saved solution of the last accepted point,
// and the devices' time limits.
#include "analysis/transient/TranLoop.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/transient/TranAccept.h"
#include "analysis/transient/TranJob.h"
#include "loadservices/Breakpoints.h"
#include "platform/support/Seconds.h"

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

int CKTmaxTimeStep(Circuit* circuit, double time, double* limit, bool* force) {
  *limit = time;
  for (int type = circuit->numDeviceTypes - 1; type >= 0; --type) {
    if (!circuit->modelLists[type])
      continue;
    const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
    if (!device || !device->DEVmaxTimeStep)
      continue;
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
  while (CKTextSimNextEventTime(circuit, &event, &index) && event <= circuit->time + circuit->timeStep) {
    circuit->nextEventTime = 1e30;
    CKTextSimAdvanceTo(circuit, event, index);
    int id = 0;
    const double breakTime = CKTgetBreak(circuit, 0, &id, nullptr, nullptr, nullptr);
    double fitted = 0.0;
    if (breakTime >= event &&
        CKTfitStepToBreak(breakTime, circuit->time, circuit->timeStep, job->stepParams.minStep, &fitted)) {
      job->stepState.savedStep = circuit->timeStep;
      circuit->timeStep = fitted;
      job->stepState.targetBreakId = id;
    }
  }
  if (timed)
    circuit->statistics->eventTime += seconds() - started;
}

// A step limit below the floor step (a sine source of a frequency beyond
// any step the run may take) would have the run crawl on without end.
int refuseStepLimit(Circuit* circuit, TRANan* job) {
  job->timing.stop(circuit);
  CKTwriteError(circuit, "Timestep too small: the step is held to %g s, below the least step %g s",
                job->stepState.stepLimit, job->stepParams.floorStep);
  return ER_GENERAL;
}

// A run whose step keeps collapsing far below its largest step (a negative
// multiplier or junction grading, say) crawls on for billions of points. It
// is stopped when a window of points averages less than a billionth of the
// span and a millionth of the largest step; an event that the step has to
// resolve passes in far fewer points.
constexpr int kCrawlWindow = 10000;

bool crawling(const TRANan* job, double windowSpan) {
  const double average = windowSpan / kCrawlWindow;
  const TranStepParams& params = job->stepParams;
  return average < 1e-9 * (params.tstop - params.tstart) && average < 1e-6 * params.maxStep;
}

int refuseCrawl(Circuit* circuit, TRANan* job, double windowSpan) {
  job->timing.stop(circuit);
  CKTwriteError(circuit, "Timestep too small: the last %d points advanced %g s on average, up to %g s", kCrawlWindow,
                windowSpan / kCrawlWindow, circuit->time);
  return ER_GENERAL;
}

// The step history moves back by one and the state vectors rotate: the
// oldest becomes the present one.
void shiftHistory(Circuit* circuit) {
  std::copy_backward(circuit->previousSteps, circuit->previousSteps + 6, circuit->previousSteps + 7);
  const int count = CKTstateVectorCount(circuit);
  std::rotate(circuit->states, circuit->states + count - 1, circuit->states + count);
}

} // namespace

int CKTtranTimeLoop(Circuit* circuit, RunContext* context, Simulation* simulation, int iterationBudget, TRANan* job,
                    bool stopPollFlag) {
  const std::size_t cells = static_cast<std::size_t>(circuit->solver->getSize(circuit->matrix)) + 1;
  TranSolutionSave& save = job->savedSolution;
  if (save.values.size() < cells) {
    save.values.resize(cells);
    save.quadValues.resize(cells);
  }
  CKTtranSaveSolution(circuit, &save);

  circuit->integMethod = job->stepParams.method;
  bool firstPoint = circuit->time == 0;
  const int iterationStart = circuit->statistics->totalIterations;
  SimulatorStatusInterface* status = statusInterfaceOf(simulation);
  int result = OK;
  bool final = false;
  double windowStart = circuit->time;
  int windowPoints = 0;
  do {
    if (!circuit->inPseudoTransient)
      advanceCoSimulators(circuit, job);
    shiftHistory(circuit);
    double newStep = circuit->timeStep;
    result = CKTtranSolveStep(circuit, firstPoint, &save, job, &newStep, status);
    if (result == OK) {
      result = CKTtranAcceptPoint(circuit, simulation, &final, job, stopPollFlag, false);
      circuit->timeStep = newStep;
    }
    if (result == OK && !final && job->stepState.stepLimit < job->stepParams.floorStep)
      result = refuseStepLimit(circuit, job);
    if (result == OK && ++windowPoints == kCrawlWindow) {
      if (!final && !circuit->inPseudoTransient && crawling(job, circuit->time - windowStart))
        result = refuseCrawl(circuit, job, circuit->time - windowStart);
      windowStart = circuit->time;
      windowPoints = 0;
    }
    CKTtranSnapshotPoint(circuit, context, job);
    if (iterationBudget > 0 && circuit->statistics->totalIterations - iterationStart > iterationBudget)
      result = E_ITERLIM;
    CKTtranNextStep(circuit, job);
    firstPoint = false;
  } while (result == OK && !final);
  return result;
}
