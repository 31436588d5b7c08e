// Acceptance of transient time points and the snapshot actions.
#include "analysis/transient/TranAccept.h"

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/reports/OpReport.h"
#include "analysis/multistep/Snapshots.h"
#include "analysis/transient/TranJob.h"
#include "loadservices/Breakpoints.h"
#include "devices/load/AcceptancePasses.h"
#include "platform/support/EngFormat.h"
#include "platform/support/Seconds.h"

namespace {

// Moves the print-step grid on; true when this point is a print point.
bool advancePrintGrid(Circuit* circuit, TRANan* job) {
  TranStepState& state = job->stepState;
  const TranStepParams& params = job->stepParams;
  const double time = circuit->time;
  double nextPrint = 0.0;
  // A target id of 0 means the step was not fitted to a breakpoint, so it must not match a print
  // id of 0. On a match the next print time counts from the actual time.
  if (time == 0 || (job->stepState.targetBreakId != 0 && job->stepState.targetBreakId == state.printBreakId)) {
    state.nextPrintTime = time + params.tstep;
    nextPrint = state.nextPrintTime;
  } else if (state.nextPrintTime != 0 && time > state.nextPrintTime + params.minStep) {
    int firstId = 0;
    CKTgetBreak(circuit, 0, &firstId, nullptr, nullptr, nullptr);
    // Identifiers only grow: a higher first one means the print breakpoint went unhit.
    if (firstId > state.printBreakId) {
      CKTwriteWarning(circuit, ".PRINT step output skewed. Required time %.10g, actual time %.10g\n",
                      state.nextPrintTime, time);
      // After a miss the grid moves on from the required time, not the actual one, which keeps it
      // aligned: required 2e-6, reached 2.3e-6 and tstep 1e-6 give 3e-6.
      state.nextPrintTime += params.tstep;
      nextPrint = state.nextPrintTime;
    }
  }
  if (nextPrint <= 0)
    return false;
  BreakSpec spec;
  spec.flag = 1;
  spec.dropWhenClose = 1;
  // Stores the new breakpoint's id in printBreakId, which later calls compare with the target to
  // recognise a print point.
  CKTsetBreak(circuit, nextPrint, &state.printBreakId, spec);
  return true;
}

} // namespace

int CKTtranAcceptPoint(Circuit* circuit, Simulation* simulation, bool* final, TRANan* job, int stopPollArg,
                       bool suppressOutput) {
  const bool timed = circuit->optionBlock->acct != 0;
  const double started = timed ? seconds() : 0.0;
  const double time = circuit->time;
  const TranStepParams& params = job->stepParams;
  circuit->lastAcceptedTime = time;
  job->stepState.lastAttemptFailed = 0;
  job->stepState.stepLimit = params.maxStep;
  *final = params.tstop - time < params.minStep;

  int result = OK;
  const int accepted = CKTaccept(circuit, *final);
  // Pause and finish requests are not failures: they are kept out of result here so that the point
  // is still written before the request is returned.
  const bool request = accepted == E_PAUSE || accepted == E_FINISH || accepted == E_FINISH_ANAL;
  if (!request)
    result = accepted;
  job->checkFastDone(time);
  circuit->statistics->acceptedPoints += 1;

  if (result != OK) {
    job->timing.stop(circuit);
  } else {
    // Evaluated apart from the output condition below, so the grid also moves on while output is
    // suppressed or tstart has not been reached.
    const bool printPoint = params.outputAtStepsOnly && advancePrintGrid(circuit, job);
    if (!suppressOutput && time >= params.tstart && (time != 0 || !params.uic))
      result = CKTdumpRealPoint(circuit, time, job->runDesc, 2, *final, params.outputAtStepsOnly && !printPoint);
    if (!circuit->inPseudoTransient)
      CKTextSimAcceptTimePoint(circuit, time);
    // A device's request comes before the stop poll, which is then not called, and both come
    // before the normal end of the run.
    if (accepted == E_PAUSE) {
      job->timing.stop(circuit);
      outputUpdateProbes(job->runDesc, circuit);
      result = E_PAUSE;
    } else if (request) {
      job->timing.stop(circuit);
      result = accepted;
    } else if (const int stop = stopPoll(job->runDesc, simulation, stopPollArg, time)) {
      job->timing.stop(circuit);
      result = stop;
    } else if (*final) {
      job->timing.stop(circuit);
    }
  }
  // The time added covers the whole call, including the devices' acceptance and the stop poll, not
  // just the writing.
  if (timed)
    circuit->statistics->dataWriteTime += seconds() - started;
  return result;
}

void CKTtranSnapshotPoint(Circuit* circuit, RunContext* context, TRANan* job) {
  if (job->stepState.targetBreakId == 0)
    return;
  // Snapshots are matched by breakpoint id, which avoids comparing rounded times. The loop runs on
  // after a match, so entries sharing an id are each served.
  for (const TranSnapshotTime& snapshot : job->snapshotTimes) {
    if (snapshot.breakId != job->stepState.targetBreakId)
      continue;
    // Mode 2 writes the snapshot and then the report, mode 1 only the snapshot, mode 0 only the
    // report.
    if (job->snapMode == 1 || job->snapMode == 2)
      CKTwriteSnapshot(circuit, context);
    if (job->snapMode == 0 || job->snapMode == 2) {
      YString title("Time=");
      title += sp_ConvertRealToJSEng(circuit->time, 15, false).view();
      CKTwriteOpInfo(circuit, context, title.c_str(), false);
    }
  }
}
