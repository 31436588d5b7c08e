// The transient run entry: operating point or initial conditions, result
// groups, the initial point, the time loop, and the group's end.
#include "analysis/transient/TranRun.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SavedSolutionState.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/oppoint/CktOp.h"
#include "analysis/job/DoJob.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/job/JobOutput.h"
#include "analysis/reports/OpReport.h"
#include "analysis/job/RunContext.h"
#include "analysis/job/SimConvFailData.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/transient/TranAccept.h"
#include "analysis/transient/TranJob.h"
#include "analysis/transient/TranLoop.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/RealTimeNoise.h"
#include "loadservices/ShuntOptions.h"
#include "devices/batch/ShuntElements.h"
#include "devices/load/AuxiliaryLoads.h"

namespace {

// Carries a transient from its operating point to the closing of its result group. tranRun either
// begins a new point, with initial conditions, operating point, group and initial point, or goes
// on with an earlier run, and then enters the time loop. The job's runDesc is the shared mark of
// an open group: it is set when a group is begun and cleared when it is ended, and tranRun and
// tranFinish decide by it what is left to do. In a sweep the points share one group, which stays
// open between them.
bool localData(const RunContext* context) { return context && context->local; }

// The group's end: the shunt capacitors go, and the group is written.
void endTranGroup(Circuit* circuit, TRANan* job, Simulation* simulation, RunContext* context) {
  CKTremoveShuntCapacitors(circuit);
  // The 64-bit count is capped at the largest 32-bit value, since a plain cast could turn a huge
  // count negative.
  circuit->statistics->writeBufferFaults = static_cast<std::int32_t>(
      std::min<std::int64_t>(outputWriteBufferFaults(job->runDesc), std::numeric_limits<std::int32_t>::max()));
  outputEndGroup(job->runDesc, simulation, context);
  // The null marks the group as closed: tranFinish then does not end it twice, and a later tranRun
  // without a new point knows it must reopen it.
  job->runDesc = nullptr;
}

// Steps 1 to 10 of the initial point; the acceptance's result.
int initialPoint(Circuit* circuit, Simulation* simulation, TRANan* job, int stopPollArg, bool suppressOutput) {
  const TranStepParams& params = job->stepParams;
  circuit->nextEventTime = 1e30;
  circuit->integOrder = 1;
  job->stepState.stepLimit = params.maxStep;
  std::fill(circuit->previousSteps, circuit->previousSteps + 7, params.maxStep);
  // For a tstop of 1e-3 the first step is 2e-7 and the saved step 2e-5. CKTtranNextStep below may
  // shorten the first step further, using the saved step as if a step had just been fitted to time
  // 0.
  circuit->timeStep = 2e-4 * params.tstop;
  job->stepState.savedStep = 0.02 * params.tstop;
  circuit->integCoeffs[0] = circuit->integCoeffs[1] = 0;
  // There is no earlier point yet, so the history starts as a copy of the present states.
  std::copy_n(circuit->states[0], circuit->numStates, circuit->states[1]);
  circuit->lastAcceptedTime = 0;
  // The id is kept because isFinalStep recognises the last step by comparing the targeted
  // breakpoint with it.
  CKTsetBreak(circuit, params.tstop, &job->stepState.stopBreakId, BreakSpec{});
  bool final = false;
  const int result = CKTtranAcceptPoint(circuit, simulation, &final, job, stopPollArg, suppressOutput);
  // Time 0 is a breakpoint itself, so the first step is treated as leaving one.
  CKTsetBreak(circuit, 0.0, &job->stepState.targetBreakId, BreakSpec{});
  // A breakpoint at tstart makes a time point fall exactly where output is to begin. It has to be
  // set before the first step is chosen, or that step could pass it.
  if (params.tstart > 0) {
    int id = 0;
    CKTsetBreak(circuit, params.tstart, &id, BreakSpec{});
  }
  CKTtranNextStep(circuit, job);
  BreakSpec snapshotSpec;
  snapshotSpec.dropWhenClose = 1;
  // Snapshot times are added only after the first step has been fitted, so they do not influence
  // it; the ids are stored with the times in the job.
  for (TranSnapshotTime& snapshot : job->snapshotTimes)
    devif_SetBreak(circuit, snapshot.time, &snapshot.breakId, &snapshotSpec);
  // The breakpoints and first step are set up even if the acceptance failed; its code is only
  // handed on here.
  return result;
}

// Reopens the group of a transient that ran to its end, for the points by
// which it goes on to a later stop time; its vectors are those the group was
// opened with.
int continueGroup(Circuit* circuit, RunContext* context, Simulation* simulation, TRANan* job, RunDesc* runDesc) {
  AnalysisOutput output(circuit, localData(context), CKTnumOutputVectors(circuit), nullptr);
  CKTdescribeJobOutput(circuit, &output, DescriptorTran);
  output.independentName = "Time";
  output.dataTypes[0] = output.dataTypes[1] = output.dataTypes[2] = 4;
  output.integers[0] = 0;
  output.integers[1] = 4;
  // Naming the stored group is what asks for a continuation. Unlike CKTtranOpenGroup, this leaves
  // the job's group names as they were.
  output.continuedGroup = job->groupName;
  const int result = CKTbeginAnalysisOutput(circuit, &output, simulation, runDesc);
  job->runDesc = output.runDesc;
  return result;
}

// Adds nothing unless cshunt is positive. endTranGroup removes the capacitors with the group, so a
// run that reopens its group has to call this again.
int addShuntCapacitors(Circuit* circuit) {
  const OptionBlock& options = *circuit->optionBlock;
  if (options.cshunt <= 0)
    return OK;
  ShuntOptions shunt;
  shunt.includeInternalNodes = false;
  shunt.includeSubcircuitNodes = options.cshuntsub != 0;
  return CKTaddShuntCapacitors(circuit, options.cshunt, &shunt);
}

} // namespace

// Does nothing unless a positive rtnstep has switched the noise on. tstop is passed along with the
// noise's own window, which is handed over as it was set, including an rtnstop of 0.
int CKTstartRealTimeNoise(Circuit* circuit, const TRANan* job) {
  if (!job->rtnEnabled)
    return OK;
  RealTimeNoiseSettings settings;
  settings.start = job->rtnstart;
  settings.stop = job->rtnstop;
  settings.interval = job->rtnstep;
  settings.tstop = job->tstop;
  settings.mode = job->rtnMode;
  return CKTlocalData<RealTimeNoiseData>(circuit)->start(circuit, settings);
}

int CKTtranOperatingPoint(Circuit* circuit, RunContext* context, Simulation* simulation, const char* title,
                          const SavedSolutionState* saved) {
  circuit->resetTime();
  circuit->timeStep = 0;
  // A negative numStates marks a saved state that holds nothing, which is treated like having
  // none.
  const bool fromSaved = saved && saved->numStates >= 0;
  if (fromSaved)
    saved->restore(circuit);
  const int itl1 = circuit->optionBlock->itl1;
  // The seventh argument is false after a restore, so the solver is told whether a saved solution
  // was put in place.
  int result = CKTop(circuit, context, simulation, 4, itl1, true, !fromSaved, false, 0.0);
  // The operating point counts as a transient point whether or not it converged.
  circuit->statistics->transientPoints += 1;
  if (circuit->optionBlock->opInfo && (!context || context->groupName().isEmpty())) {
    const int report = CKTwriteOpInfo(circuit, context, title, false);
    // A solver error takes precedence over a report error, so the report's code is used only when
    // the solve went well.
    if (result == OK)
      result = report;
  }
  return result;
}

// Opens the separate group for the operating point and leaves its descriptor in the job, where the
// caller must end it before the transient's own group is opened, because that overwrites the same
// field.
int CKTtranOpenOpGroup(Circuit* circuit, RunContext* context, Simulation* simulation, YString* groupName,
                       RunDesc* runDesc) {
  JOB* job = circuit->currentJob;
  AnalysisOutput output(circuit, localData(context), CKTnumOutputVectors(circuit), nullptr);
  CKTdescribeJobOutput(circuit, &output, DescriptorTran);
  output.dataTypes[0] = 4;
  output.dataTypes[1] = 4;
  output.dataTypes[2] = 0;
  output.flags[0] = output.flags[1] = output.flags[2] = true;
  output.integers[0] = 0;
  output.integers[1] = 1;
  const int result = CKTbeginAnalysisOutput(circuit, &output, simulation, runDesc);
  job->runDesc = output.runDesc;
  *groupName = output.groupName.isEmpty() ? YString("none") : output.groupName;
  return result;
}

// Opens the main time group and records its name in the job. continueGroup needs that name later
// to reopen the group after a run has reached its end.
int CKTtranOpenGroup(Circuit* circuit, RunContext* context, Simulation* simulation, const DivisionData* division,
                     const YString& opGroupName, bool sweptValue, int runKind, RunDesc* runDesc) {
  JOB* job = circuit->currentJob;
  AnalysisOutput output(circuit, localData(context), CKTnumOutputVectors(circuit), division);
  CKTdescribeJobOutput(circuit, &output, DescriptorTran);
  output.independentName = "Time";
  output.dataTypes[0] = output.dataTypes[1] = output.dataTypes[2] = 4;
  output.sweptValue = sweptValue;
  output.userRunName = job->runName ? job->runName : "";
  output.runKind = runKind;
  output.integers[0] = 0;
  output.integers[1] = 4;
  if (!opGroupName.isEmpty())
    output.dcOpGroupName = opGroupName;
  const int result = CKTbeginAnalysisOutput(circuit, &output, simulation, runDesc);
  job->runDesc = output.runDesc;
  job->groupName = CKTinternName(circuit, output.groupName.c_str());
  // An empty name becomes null, but "none" is a name like any other and is stored.
  job->dcOpGroupName = opGroupName.isEmpty() ? nullptr : CKTinternName(circuit, opGroupName.c_str());
  job->resultGroupType = output.integers[1];
  // Only a labelled job tells the context its group names, since they are looked up by that label.
  if (job->label && context)
    context->setAnalysisGroups(YString(job->label), output.groupName, opGroupName);
  return result;
}

int CKTtranStart(Circuit* circuit, Simulation* simulation, TRANan* job, int stopPollArg, bool suppressOutput) {
  const int result = initialPoint(circuit, simulation, job, stopPollArg, suppressOutput);
  // The snapshot file is emptied, not deleted: the snapshot writer may hold it open.
  if (const char* file = circuit->optionBlock->snapshotFile; file && *file) {
    std::error_code ignored;
    // The error-code overloads keep a missing or locked file from throwing, and a failure here
    // does not affect the run's result.
    if (std::filesystem::exists(file, ignored))
      std::filesystem::resize_file(file, 0, ignored);
  }
  return result;
}

int tranRun(Circuit* circuit, JobRunRecord* step) {
  TRANan* job = CKTcurrentTranJob(circuit);
  if (!job)
    return ER_GENERAL;
  Simulation* simulation = step->simulation;
  RunContext* context = step->runContext;
  const OptionBlock& options = *circuit->optionBlock;
  SweepIterator* iterator = step->iterator.get();
  // The transient starts from its own operating point: stepping it over
  // stored snapshots would run it again and again from the same one.
  if (iterator && iterator->isSnapshot()) {
    CKTwriteError(circuit, "A snapshot sweep cannot be applied to a transient analysis");
    return ER_GENERAL;
  }
  int result = OK;
  if (options.simulateConvFail) {
    SimConvFailData* convFail = CKTlocalData<SimConvFailData>(circuit);
    // Points are counted from 1 here, so the sweep index 2 becomes target point 3; without a sweep
    // the target is 1.
    convFail->targetPoint = (iterator ? iterator->getIndex() : 0) + 1;
    convFail->attemptCount = 0;
  }
  if (step->newPoint) {
    const bool uic = job->stepParams.uic != 0;
    result = CKTcheckInitialConditions(circuit);
    // Initial conditions must be in place before the operating point is solved, and they are
    // applied only after the check has passed.
    if (uic && result == OK)
      result = CKTsetInitialConditions(circuit);
    YString opGroup;
    if (result == OK)
      result = CKTtranOperatingPoint(circuit, context, simulation, step->text.c_str(), step->savedState);
    // With simulateConvFail at 3 and simulateConvFailTPCount at 0, the third point is reported as
    // not converged whatever the solver returned.
    if (options.simulateConvFail && options.simulateConvFail == CKTlocalData<SimConvFailData>(circuit)->targetPoint &&
        options.simulateConvFailTPCount == 0)
      result = E_DCNOCONV;
    const bool atStart = !iterator || iterator->isAtStartPoint();
    // When output begins after time 0 the operating point would not appear in the time group, so
    // it gets its own. This is done once per sweep, and not with uic.
    if (atStart && (job->stepParams.tstart > 0 || options.forceTranOpGroup) && !uic && result == OK) {
      LazyRunDesc opRunDesc(localData(context));
      result = CKTtranOpenOpGroup(circuit, context, simulation, &opGroup, opRunDesc.get());
      if (result == OK)
        result = CKTdumpRealPoint(circuit, 0.0, job->runDesc, 1, false, false);
      // The group is ended even if opening or writing it failed, and the descriptor is cleared so
      // that the time group starts fresh.
      outputEndGroup(job->runDesc, simulation, context);
      job->runDesc = nullptr;
    }
    if (uic)
      opGroup = "none";
    if (result == OK)
      result = CKTstartRealTimeNoise(circuit, job);
    job->timing.start(circuit);
    if (result == OK) {
      const DivisionData division = iterator ? iterator->getDivisionData(circuit, context) : DivisionData();
      // The first sweep point opens the group; later ones only add a division to it, relying on
      // the return further down that leaves it open.
      if (atStart)
        result = CKTtranOpenGroup(circuit, context, simulation, &division, opGroup,
                                  iterator && iterator->stepsValue(iterator->getPointCount()),
                                  iterator ? iterator->getRunKind() : 0, step->runDesc);
      else
        outputAddDivision(circuit, job->runDesc, &division);
    }
    if (result == OK)
      result = CKTtranStart(circuit, simulation, job, 1, false);
    if (result == OK)
      result = addShuntCapacitors(circuit);
  } else if (!job->runDesc && job->groupName && step->runDesc) {
    // The transient ran to its end, which closed its group and took its
    // shunt capacitors away: it goes on as it ran.
    result = continueGroup(circuit, context, simulation, job, step->runDesc);
    if (result == OK)
      result = addShuntCapacitors(circuit);
    job->timing.start(circuit);
  } else {
    // Reached after a pause, or when there is no group to reopen: only the timing marks are taken
    // again.
    job->timing.start(circuit);
  }
  statusInterfaceOf(simulation)->beginAnalysisTimed("Transient", "Time", job->stepParams.tstop);
  if (result == OK)
    result = CKTtranTimeLoop(circuit, context, simulation, 0, job, true);
  // A finish request is a normal end, so from here on it is handled like reaching the stop time.
  if (result == E_FINISH)
    result = OK;
  // A pause leaves the group and the shunt capacitors in place, so that the next call can go
  // straight back into the time loop.
  if (result == E_PAUSE)
    return result;
  // Between sweep points the group stays open for the next division. An error, the last point or a
  // run without a sweep falls through and closes it.
  if (result == OK && iterator && !iterator->isLastPoint())
    return OK;
  endTranGroup(circuit, job, simulation, context);
  return result;
}

// Closes a group that tranRun left open, as after a pause or a sweep stopped between points. If
// tranRun has already ended it, runDesc is null and nothing happens.
void tranFinish(Circuit* circuit, JobRunRecord* step, int, const AnalysisDescriptor*) {
  if (TRANan* job = CKTcurrentTranJob(circuit); job && job->runDesc)
    endTranGroup(circuit, job, step->simulation, step->runContext);
}
