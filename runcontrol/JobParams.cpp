// Job parameters by name.
#include "runcontrol/JobParams.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/YString.h"

// Finds an analysis job's parameters by keyword and reads or sets them, so that callers need no
// parameter ids. Reading goes through the table and askQuest of the job's analysis descriptor,
// setting through the job's own findParam and setParam. The two transient functions first settle
// on a job, then use these by-name calls and turn a failure into a result code of their own.
int askJobParamByName(JOB *job, const char *name, IFparamValue *out) {
  const AnalysisDescriptor *descriptor =
      job ? analysisDescriptor(job->analysisIndex) : nullptr;
  if (!descriptor || !descriptor->askQuest)
    return E_BADPARM;
  for (int i = 0; i < descriptor->numParms; ++i) {
    const IFparamInfo &parameter = descriptor->parms[i];
    // Case is ignored, and the first keyword that matches decides: when askQuest refuses it, no
    // later entry is tried.
    if (parameter.keyword && sp_EqualNoCase(parameter.keyword, name))
      return descriptor->askQuest(job, parameter.id, out, job->analysisIndex) ==
                     OK
                 ? OK
                 : E_BADPARM;
  }
  return E_BADPARM;
}

bool setJobParamByName(JOB *job, const char *name, IFparamValue &value) {
  const IFparamInfo *parameter = nullptr;
  // The order matters: parameter stays null until findParam succeeds, and only then may its id be
  // read.
  return job && job->findParam(name, &parameter) &&
         job->setParam(parameter->id, &value) == OK;
}

namespace {

// The result of the readers when the circuit has no job of the kind asked for.
constexpr int kNoJob = 5;
// The result when a parameter of the job cannot be read.
constexpr int kUnreadable = 3;
// The result when the job did not take a parameter.
constexpr int kNotSet = 6;

} // namespace

int readTranRange(TranRange &range, Circuit *circuit) {
  JOB *job = circuit->currentJob;
  const AnalysisDescriptor *descriptor =
      job ? analysisDescriptor(job->analysisIndex) : nullptr;
  if (!descriptor || descriptor->kind != DescriptorTran) {
    // A current job of another kind must not be read by mistake, so it is dropped before the
    // search.
    job = nullptr;
    if (CKTfindJob(circuit, &job, DescriptorTran) != OK || !job)
      return kNoJob;
  }
  double *const fields[] = {&range.tstart,       &range.tstop,
                            &range.tstep,        &range.tmax,
                            &range.tmaxReadback, &range.tstepReadback};
  // Runs parallel to fields, so an addition needs the same place in both and a higher loop count.
  const char *const names[] = {"tstart", "tstop",         "tstep",
                               "tmax",   "tmax_readback", "tstep_readback"};
  IFparamValue value;
  for (int i = 0; i < 6; ++i) {
    if (askJobParamByName(job, names[i], &value) != OK)
      return kUnreadable;
    *fields[i] = value.real();
  }
  if (askJobParamByName(job, "uic", &value) != OK)
    return kUnreadable;
  range.uic = value.integer();
  return OK;
}

int setTransientParam(Circuit *circuit, const char *name, double value) {
  JOB *job = nullptr;
  // The current job is not preferred here, unlike in readTranRange.
  if (CKTfindJob(circuit, &job, DescriptorTran) != OK || !job)
    return kNoJob;
  IFparamValue parameter;
  parameter.setReal(value);
  return setJobParamByName(job, name, parameter) ? OK : kNotSet;
}
