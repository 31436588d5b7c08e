// One transient time point: the Newton solve at time + delta, retried with
// a shorter step after a failure, a truncation rejection, a co-simulator
// event or a device time limit, down to the floor step.
#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "analysis/transient/IntegrationCoefficients.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/job/SimConvFailData.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/transient/TranJob.h"
#include "analysis/transient/TranLoop.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/LoadMode.h"
#include "loadservices/SimEventLog.h"

namespace {

// Device time-limit retries that do not shorten the step before it is cut
// as after a failed solve, so that a device that keeps refusing cannot hang
// the run.
constexpr int kUnchangedRetryLimit = 8;

// Carried from one try to the next within a single time point. The loop clears reject, keepTarget
// and deviceName before each try, while mustExplain and unchangedRetries survive until a later
// outcome changes them.
struct Attempt {
  bool reject = true;
  bool keepTarget = false;
  bool mustExplain = false;
  const char* deviceName = nullptr;
  int unchangedRetries = 0;
};

// A target breakpoint that is no longer the first pending one, or lies
// beyond the step, is not aimed at any more.
void dropStaleTarget(Circuit* circuit, TRANan* job) {
  if (job->stepState.targetBreakId <= 0)
    return;
  int id = 0;
  const double first = CKTgetBreak(circuit, 0, &id, nullptr, nullptr, nullptr);
  if (id != job->stepState.targetBreakId || first > circuit->time + circuit->timeStep)
    job->stepState.targetBreakId = 0;
}

// The device time limit of a converged point: a step past what some device
// accepts is taken back and shortened, or retried unchanged near a target.
int applyDeviceTimeLimit(Circuit* circuit, TRANan* job, Attempt& attempt) {
  // CKTmaxTimeStep starts the limit at the time passed in and only lowers it, so with no objection
  // the limit equals the present time and the point stands unless a device sets force.
  double limit = 0.0;
  bool force = false;
  const int result = CKTmaxTimeStep(circuit, circuit->time, &limit, &force);
  if (result != OK || !(force || circuit->time > limit))
    return result;
  const OptionBlock& options = *circuit->optionBlock;
  const double ms = options.extsimMinBreak > 0 ? options.extsimMinBreak : job->stepParams.minStep;
  const bool closeToTarget = job->stepState.targetBreakId != 0 && circuit->time - limit < ms;
  double& delta = circuit->timeStep;
  const double tried = delta;
  // Time goes back first because the new step is measured from the last accepted point. From 10 ns
  // with a step of 4 ns, a limit of 12 ns and ms of 1 ns, the retry takes 2 ns; a limit of 10.2 ns
  // would give ms instead.
  circuit->advanceTime(-delta);
  if (delta > ms && !closeToTarget) {
    delta = std::max(limit - circuit->time, ms);
    if (CKTeventReportEnabled(circuit))
      logSimEvent(circuit, EventCutTimeStep, false, YString("EDS"));
  } else {
    attempt.keepTarget = true;
  }
  // A forced retry can leave the step as it was even in the first branch, so the count depends on
  // the step itself. The ninth unchanged retry in a row scales it by ft and lets the target be
  // checked again.
  if (delta < tried) {
    attempt.unchangedRetries = 0;
  } else if (++attempt.unchangedRetries > kUnchangedRetryLimit) {
    delta = tried * options.ft;
    attempt.unchangedRetries = 0;
    attempt.keepTarget = false;
  }
  attempt.mustExplain = true;
  attempt.reject = true;
  return OK;
}

// The run cannot go on below the floor step.
int failAtFloorStep(Circuit* circuit, TRANan* job, const Attempt& attempt, double deviceStep) {
  // Stopping the timing here books the run's share before the error leaves the loop. A failed
  // Newton solve returns its own code without a message; the other causes are logged and written
  // out first.
  job->timing.stop(circuit);
  if (!attempt.mustExplain)
    return E_TRANNOCONV;
  YString text;
  if (attempt.deviceName) {
    text = attempt.deviceName;
    text += ",";
    text += YString(deviceStep).view();
    logSimEvent(circuit, 30, true, text);
    CKTwriteError(circuit, "Timestep too small. Device '%s' set timestep to '%g'", attempt.deviceName, deviceStep);
  } else {
    logSimEvent(circuit, 30, true, text);
    CKTwriteError(circuit, "Timestep too small");
  }
  return ER_GENERAL;
}

// Tells co-simulators and then devices where the retry will land. It relies on time being back at
// the start of the step and on the step having its final length.
void announceNewTimePoint(Circuit* circuit) {
  const double next = circuit->time + circuit->timeStep;
  CKTextSimBeginTimePoint(circuit, next);
  for (int type = circuit->numDeviceTypes - 1; type >= 0; --type) {
    if (!circuit->modelLists[type])
      continue;
    const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
    if (device && device->DEVnewTimePoint)
      device->DEVnewTimePoint(circuit, circuit->modelLists[type], next, type);
  }
}

} // namespace

// Returns OK with time advanced and the solution saved as the new restart point. Each rejected try
// restores the previous save, so the next Newton solve starts from the last accepted point.
int CKTtranSolveStep(Circuit* circuit, bool firstPoint, TranSolutionSave* save, TRANan* job, double* newStep,
                     SimulatorStatusInterface* status) {
  const OptionBlock& options = *circuit->optionBlock;
  CircuitStatistics& statistics = *circuit->statistics;
  // The attempt count rises once per call, not once per retry, because it stands outside the loop.
  SimConvFailData* convFail = options.simulateConvFail ? CKTlocalData<SimConvFailData>(circuit) : nullptr;
  if (convFail)
    convFail->attemptCount += 1;
  double& delta = circuit->timeStep;
  Attempt attempt;
  bool firstAttempt = true;
  int result = OK;
  while (result == OK) {
    if (!firstAttempt && !attempt.keepTarget)
      dropStaleTarget(circuit, job);
    attempt.reject = false;
    attempt.keepTarget = false;
    attempt.deviceName = nullptr;

    LoadMode loadMode(2, firstPoint ? 4 : options.noPred ? 1 : 5);
    loadMode.initFix = job->stepParams.initFix != 0;
    int iterationLimit = static_cast<int>(options.itl4);
    const double stepAtStart = delta;
    // Time and the newest history entry must both reflect this try's step before the integration
    // coefficients are computed. Retries overwrite entry 0, since the history is shifted only once
    // per point.
    circuit->advanceTime(delta);
    if (job->stepParams.dcProgress)
      status->setDcopValue(circuit->time);
    else
      status->setProgress(circuit->time, delta, job->stepParams.tstop);
    circuit->previousSteps[0] = delta;
    CKTcomputeIntegCoeffs(circuit);
    // Reset so that an event left from an earlier try cannot reject this one.
    circuit->nextEventTime = 1e30;
    job->rampFastTolerances(circuit->time);
    circuit->attemptTime = circuit->time;
    const int iterationsBefore = statistics.totalIterations;
    // Steps under a tenth of the largest get the higher of the two iteration limits: with a
    // largest step of 1 us, this applies below 100 ns.
    if (delta < 0.1 * job->stepParams.maxStep && iterationLimit < options.itl7)
      iterationLimit = options.itl7;

    NewtonControl control(iterationLimit);
    int iterations = 0;
    int newton = NIiterate(circuit, loadMode, control, &iterations);
    if (newton == OK)
      job->stepState.atFloorStep = false;
    // A simulated failure replaces the result after the real solve, so it takes the same recovery
    // path as a genuine one.
    if (convFail && options.simulateConvFail == convFail->targetPoint &&
        convFail->attemptCount >= options.simulateConvFailTPCount)
      newton = E_ITERLIM;
    // These two errors are not retried with a shorter step; they end the call at once, before the
    // point is counted.
    if (newton == E_BADMATRIX || newton == ER_GENERAL)
      return newton;
    statistics.transientPoints += 1;
    // The first point has no older history, so the two older state vectors are filled from the
    // previous one.
    if (firstPoint) {
      std::copy_n(circuit->states[1], circuit->numStates, circuit->states[2]);
      std::copy_n(circuit->states[1], circuit->numStates, circuit->states[3]);
    }

    double deviceStep = 0.0;
    // The step is subtracted from time before it is scaled, or time would not return to its
    // starting value. With ft at 0.25, a step of 8 ns is retried at 2 ns, with integration order
    // 1.
    if (newton != OK) {
      attempt.mustExplain = false;
      circuit->advanceTime(-delta);
      statistics.rejectedPoints += 1;
      delta *= options.ft;
      job->stepState.lastAttemptFailed = 1;
      CKTtranRestoreSolution(circuit, save);
      circuit->integOrder = 1;
      // The solve passed an event, so the retry ends exactly on it: from 10 ns with an event at 11
      // ns, a 4 ns step becomes 1 ns. The original length is kept in savedStep.
      attempt.reject = true;
    } else if (circuit->time > circuit->nextEventTime) {
      job->stepState.savedStep = delta;
      circuit->advanceTime(-delta);
      delta = circuit->nextEventTime - circuit->time;
      CKTtranRestoreSolution(circuit, save);
      attempt.mustExplain = true;
      circuit->integOrder = 1;
      attempt.reject = true;
    } else {
      // The first point skips the truncation check and proposes its own step again. Device time
      // limits are consulted only for a point that passed truncation.
      if (!firstPoint) {
        attempt.mustExplain = true;
        result = CKTtranCheckStep(circuit, job, statistics.totalIterations - iterationsBefore, newStep,
                                  &attempt.reject, &attempt.deviceName);
        deviceStep = *newStep;
      } else {
        *newStep = delta;
      }
      if (!attempt.reject && result == OK)
        result = applyDeviceTimeLimit(circuit, job, attempt);
      if (result == OK) {
        if (attempt.reject)
          CKTtranRestoreSolution(circuit, save);
        else
          CKTtranSaveSolution(circuit, save);
      }
    }

    // A retry at or below the floor is raised to it and gets one try there if this try began above
    // it. With a floor of 1e-18, going from 4e-18 to 5e-19 retries at 1e-18; a rejection from
    // there ends the run.
    if (attempt.reject && result == OK && job->stepParams.floorStep >= delta) {
      delta = job->stepParams.floorStep;
      if (stepAtStart > job->stepParams.floorStep)
        job->stepState.atFloorStep = true;
      else
        return failAtFloorStep(circuit, job, attempt, deviceStep);
    }
    if (attempt.reject && result == OK && !circuit->inPseudoTransient)
      announceNewTimePoint(circuit);
    firstAttempt = false;
    if (!attempt.reject)
      break;
  }
  return result;
}
