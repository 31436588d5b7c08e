// The transient analysis's row of the descriptor table: its twenty
// parameters with their set and ask operations.
#include <cmath>
#include <strings.h>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "analysis/transient/TranJob.h"
#include "analysis/transient/TranRun.h"
#include "loadservices/Breakpoints.h"

namespace {

// Connects the transient job to the generic parameter interface. The descriptor carries the
// parameter table and thin adapters, which cast the generic job and pass the work to tranSetParam,
// tranAskParam and tranPrepare. The start, stop and step times are checked before they are stored,
// so a rejected value leaves the earlier one in place. tstart and tstop are checked against each
// other, which makes the order of setting them matter. The readback ids report the step settings
// the run works with, not the fields that were set.
enum TranParam {
  TranTstart = 1,
  TranTstop,
  TranTstep,
  TranTmax,
  TranUic,
  TranDelta,
  TranRtnStart,
  TranRtnStop,
  TranRtnStep,
  TranRtnEnabled,
  TranRtnMode,
  TranFast,
  TranStopTime,
  TranSnapshot,
  TranSnapStep,
  TranSnapMode,
  TranRunName,
  TranMinBreak,
  TranTmaxReadback,
  TranTstepReadback,
};

// Fills the columns that are the same for all the parameters here, so the table below states only
// keyword, id, access and type flags, and unit.
constexpr IFparamInfo row(const char* keyword, int id, int type, const char* physical) {
  return IFparamInfo{keyword, id, type, physical, IFparamDefault::ofReal(0.0), 0, 0.0, 0.0, ""};
}

constexpr int kSetAskReal = IF_SET | IF_ASK | IF_REAL;

const IFparamInfo tranParams[] = {
    row("tstart", TranTstart, kSetAskReal, "PT_SECOND"),
    row("tstop", TranTstop, kSetAskReal, "PT_SECOND"),
    row("tstep", TranTstep, kSetAskReal, "PT_SECOND"),
    row("tmax", TranTmax, kSetAskReal, "PT_SECOND"),
    row("uic", TranUic, IF_SET | IF_ASK | IF_FLAG, "PT_UNKNOWN"),
    row("delta", TranDelta, IF_ASK | IF_REAL, "PT_UNKNOWN"),
    row("rtnstart", TranRtnStart, kSetAskReal, "PT_SECOND"),
    row("rtnstop", TranRtnStop, kSetAskReal, "PT_SECOND"),
    row("rtnstep", TranRtnStep, kSetAskReal, "PT_SECOND"),
    row("rtnEnabled", TranRtnEnabled, IF_ASK | IF_FLAG, "PT_UNKNOWN"),
    row("rtnMode", TranRtnMode, IF_ASK | IF_INTEGER, "PT_UNKNOWN"),
    row("fast", TranFast, kSetAskReal, "PT_SECOND"),
    row("stopTime", TranStopTime, IF_SET | IF_REAL, "PT_SECOND"),
    row("snapshot", TranSnapshot, kSetAskReal | IF_VECTOR, "PT_SECOND"),
    row("snapstep", TranSnapStep, kSetAskReal | IF_VECTOR, "PT_SECOND"),
    row("snapmode", TranSnapMode, IF_SET | IF_ASK | IF_STRING, "PT_NONE"),
    row("runname", TranRunName, IF_SET | IF_ASK | IF_STRING, "PT_NONE"),
    row("minbreak", TranMinBreak, IF_ASK | IF_REAL, "PT_SECOND"),
    row("tmax_readback", TranTmaxReadback, IF_ASK | IF_REAL, "PT_SECOND"),
    row("tstep_readback", TranTstepReadback, IF_ASK | IF_REAL, "PT_SECOND"),
};

// Replaces the whole list. The break ids start at 0 and are filled in when the initial point sets
// the breakpoints; an empty vector clears the list.
int setSnapshotTimes(TRANan* job, const double* times, std::size_t count) {
  job->snapshotTimes.resize(count);
  for (std::size_t k = 0; k < count; ++k)
    job->snapshotTimes[k] = TranSnapshotTime{times[k], 0};
  return OK;
}

// Takes exactly three values, start, stop and step, and expands them into single snapshot times.
// The triple is stored only after it has been accepted, so a rejected one changes nothing in the
// job.
int setSnapStep(TRANan* job, const IFparamValue* value) {
  const RefArray<double>* vector = value->realVectorOrNull();
  if (!vector || vector->size() != 3)
    return E_BADTRANSNAPSHOT;
  const double start = vector->data()[0];
  const double stop = vector->data()[1];
  double step = vector->data()[2];
  if (start < stop && step > 0) {
    // The added 1 counts the start point, and the extra 0.000001 makes up for rounding in the
    // division: 0 to 0.3 by 0.1 gives 2.9999999999999996, which would otherwise floor to 3 points
    // instead of 4.
    const auto count = static_cast<std::size_t>(std::floor((stop - start) / step + 1.000001));
    job->snapshotTimes.resize(count);
    double t = start;
    for (std::size_t k = 0; k < count; ++k, t += step)
      job->snapshotTimes[k] = TranSnapshotTime{t, 0};
  } else if (start == stop) {
    setSnapshotTimes(job, &start, 1);
    // A single time needs no step, so whatever was given is stored as 0 and reads back as 0.
    step = 0.0;
  } else {
    return E_BADTRANSNAPSHOT;
  }
  job->snapStart = start;
  job->snapStop = stop;
  job->snapStep = step;
  return OK;
}

// Moves the stop time of a job whose circuit already has a present time, so the new stop must lie
// ahead of it.
int setStopTime(TRANan* job, double v) {
  Circuit* circuit = job->circuit;
  // Written as a negated comparison so that a NaN fails it too.
  if (!circuit || !(v > circuit->time) || !std::isfinite(v))
    return E_BADPARM;
  job->tstop = v;
  // The step settings hold their own copy of the stop time, so both are changed together; the
  // breakpoint below makes the steps land on the new time.
  job->stepParams.tstop = v;
  int id = 0;
  CKTsetBreak(circuit, v, &id, BreakSpec{});
  return OK;
}

const char* snapModeName(int mode) { return mode == 2 ? "all" : mode == 1 ? "savestate" : "dcop"; }

void askRealVector(IFparamValue* out, const double* values, std::size_t count) {
  RefArray<double> vector(count);
  for (std::size_t k = 0; k < count; ++k)
    vector.data()[k] = values[k];
  out->setRealVector(vector);
}

JOB* tranCreateJob(Circuit* circuit, int, const AnalysisDescriptor*) { return tranCreate(circuit); }
void tranDestroy(JOB* job) { delete job; }
// The cast is unchecked: the job must be one that tranCreateJob made, or at least a TRANan.
int tranSetParm(JOB* job, int id, IFparamValue* value, const AnalysisDescriptor*) {
  return tranSetParam(static_cast<TRANan*>(job), id, value);
}
int tranAsk(JOB* job, int id, IFparamValue* out, int) { return tranAskParam(static_cast<TRANan*>(job), id, out); }
int tranPrepareJob(Circuit* circuit, JobRunRecord*, int, const AnalysisDescriptor*) { return tranPrepare(circuit); }

constexpr int kTranDescriptorIndex = 3;

const AnalysisDescriptor tranDescriptor = {
    DescriptorTran, "TRAN",         "Transient", static_cast<std::int32_t>(std::size(tranParams)),
    tranParams,     tranCreateJob,  tranDestroy, tranSetParm,
    tranAsk,        tranRun,        tranPrepareJob,
    tranFinish,     AnalysisTran,
};

const AnalysisDescriptorRegistration registration(kTranDescriptorIndex, &tranDescriptor);

} // namespace

int tranSetParam(TRANan* job, int id, const IFparamValue* value) {
  const double v = value->real();
  switch (id) {
  case TranTstart:
    if (!std::isfinite(v))
      return E_PARMVAL;
    if (v < 0)
      return E_NEGTIME;
    // tstop starts at 0, so any tstart, even 0, is refused until a positive tstop has been set. To
    // move a window from 0..10 to 20..30, tstop has to be set first.
    if (!(v < job->tstop))
      return E_BADSTARTTIME;
    job->tstart = v;
    return OK;
  case TranTstop:
    if (!std::isfinite(v))
      return E_PARMVAL;
    if (v < 0)
      return E_NEGTIME;
    // The mirror of the tstart check: to move a window from 20..30 down to 0..10, tstart has to be
    // lowered first.
    if (!(v > job->tstart))
      return E_BADSTARTTIME;
    job->tstop = v;
    return OK;
  case TranTstep:
  case TranTmax:
  case TranRtnStart:
  case TranRtnStop:
  case TranFast: {
    if (!std::isfinite(v))
      return E_PARMVAL;
    if (v < 0)
      return E_NEGTIME;
    // These five share the same checks and differ only in the field they write; the last branch is
    // rtnstop, so a new id added to the case labels needs its own branch here.
    double* field = id == TranTstep    ? &job->tstep
                    : id == TranTmax   ? &job->tmax
                    : id == TranFast   ? &job->fast
                    : id == TranRtnStart ? &job->rtnstart
                                         : &job->rtnstop;
    *field = v;
    return OK;
  }
  case TranUic:
    job->uic = static_cast<std::int16_t>(value->integer());
    return OK;
  case TranRtnStep:
    if (v < 0) {
      // A negative step is refused and the old one stays, so the enable flag is worked out again
      // from the old step.
      job->rtnEnabled = job->rtnstep > 0;
      return E_NEGTIME;
    }
    job->rtnstep = v;
    // The flag follows the step: a step of 0 turns the noise off, and there is no separate switch
    // to set.
    job->rtnEnabled = v > 0;
    return OK;
  case TranRtnMode:
    job->rtnMode = value->integer();
    return OK;
  case TranStopTime:
    return setStopTime(job, v);
  case TranSnapshot: {
    const RefArray<double>* vector = value->realVectorOrNull();
    if (!vector)
      return E_BADPARM;
    return setSnapshotTimes(job, vector->data(), vector->size());
  }
  case TranSnapStep:
    return setSnapStep(job, value);
  case TranSnapMode: {
    const char* text = value->string();
    // Case does not matter. A null or unknown text is not an error but selects mode 0, which reads
    // back as "dcop".
    job->snapMode = text && strcasecmp(text, "all") == 0 ? 2 : text && strcasecmp(text, "savestate") == 0 ? 1 : 0;
    return OK;
  }
  case TranRunName:
    // A null string is stored as an empty name.
    job->runName = CKTinternName(job->circuit, value->string() ? value->string() : "");
    return OK;
  default:
    return E_BADPARM;
  }
}

int tranAskParam(TRANan* job, int id, IFparamValue* out) {
  switch (id) {
  case TranTstart:
    out->setReal(job->tstart);
    return OK;
  case TranTstop:
    out->setReal(job->tstop);
    return OK;
  case TranTstep:
    out->setReal(job->tstep);
    return OK;
  case TranTmax:
    out->setReal(job->tmax);
    return OK;
  case TranUic:
    out->setInteger(job->uic);
    return OK;
  case TranDelta:
    out->setReal(job->circuit ? job->circuit->timeStep : 0.0);
    return OK;
  case TranRtnStart:
    out->setReal(job->rtnstart);
    return OK;
  case TranRtnStop:
    // An rtnstop of 0 counts as not given and reads back as the stop time of the run.
    out->setReal(job->rtnstop != 0 ? job->rtnstop : job->tstop);
    return OK;
  case TranRtnStep:
    out->setReal(job->rtnstep);
    return OK;
  case TranRtnEnabled:
    out->setInteger(job->rtnEnabled);
    return OK;
  case TranRtnMode:
    out->setInteger(job->rtnMode);
    return OK;
  case TranFast:
    out->setReal(job->fast);
    return OK;
  case TranSnapshot: {
    // With no snapshots the call still succeeds but leaves the output value as the caller passed
    // it.
    if (!job->snapshotTimes.empty()) {
      RefArray<double> vector(job->snapshotTimes.size());
      for (std::size_t k = 0; k < job->snapshotTimes.size(); ++k)
        vector.data()[k] = job->snapshotTimes[k].time;
      out->setRealVector(vector);
    }
    return OK;
  }
  case TranSnapStep:
    // The triple is reported only if one of its values is nonzero, so a list given directly as
    // snapshot times, with no snapstep before it, has none to show.
    if (!job->snapshotTimes.empty() && (job->snapStart != 0 || job->snapStop != 0 || job->snapStep != 0)) {
      const double triple[3] = {job->snapStart, job->snapStop, job->snapStep};
      askRealVector(out, triple, 3);
    }
    return OK;
  case TranSnapMode:
    out->setString(CKTinternName(job->circuit, snapModeName(job->snapMode)));
    return OK;
  case TranMinBreak:
    // This and the two readbacks below come from stepParams, which tranPrepare fills for the run,
    // so they can differ from the tmax and tstep fields.
    out->setReal(job->stepParams.minStep);
    return OK;
  case TranTmaxReadback:
    out->setReal(job->stepParams.maxStep);
    return OK;
  case TranTstepReadback:
    out->setReal(job->stepParams.tstep);
    return OK;
  default:
    return E_BADPARM;
  }
}
