// Analysis parameter queries through the current job's descriptor.
#include "devices/AnalysisParamQuery.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/YString.h"

namespace {

// Answers questions about the running analysis by going from the circuit to its current job, and
// from the job's analysisIndex to a descriptor. The descriptor's table turns a keyword into a
// parameter id, and its askQuest operation reads that id from the job. A null circuit, or a
// missing job or descriptor, makes the queries return false.
const AnalysisDescriptor* descriptorOf(const JOB* job) { return job ? analysisDescriptor(job->analysisIndex) : nullptr; }

} // namespace

bool CKTcurrentJob(Circuit* circuit, JOB** out) {
  *out = circuit ? circuit->currentJob : nullptr;
  return *out != nullptr;
}

bool CKTalternateJob(Circuit* circuit, JOB** out) {
  *out = circuit ? circuit->sweepJob : nullptr;
  return *out != nullptr;
}

bool CKTfindAnalysisParam(Circuit* circuit, int kind, const char* name, IFparamValue* value, int* typeFlags) {
  JOB* job = nullptr;
  if (!CKTcurrentJob(circuit, &job) || !name)
    return false;
  const AnalysisDescriptor* descriptor = descriptorOf(job);
  if (!descriptor || descriptor->kind != kind || !descriptor->askQuest || !descriptor->parms)
    return false;
  for (int i = descriptor->numParms - 1; i >= 0; --i) {
    const IFparamInfo& p = descriptor->parms[i];
    if (!p.keyword || !sp_EqualNoCase(p.keyword, name))
      continue;
    // A failed ask does not end the search: an earlier entry with the same keyword still gets its
    // turn. The type flags are written only on success.
    if (descriptor->askQuest(job, p.id, value, job->analysisIndex) == OK) {
      *typeFlags = p.type;
      return true;
    }
  }
  return false;
}

bool devif_GetAnalysisParam(Circuit* circuit, int kind, const char* name, double* out) {
  IFparamValue value;
  // A real vector carries the real bit too, but has no single value to give.
  IFparamInfo info{};
  // Only the type member of info is filled, so that isReal() can judge the flags. On false, `out`
  // keeps its old value.
  if (!CKTfindAnalysisParam(circuit, kind, name, &value, &info.type) || !info.isReal())
    return false;
  *out = value.payload.real;
  return true;
}

bool devif_GetAnalysisName(Circuit* circuit, const char** analysisName, const char** jobName) {
  JOB* job = nullptr;
  const AnalysisDescriptor* descriptor = CKTcurrentJob(circuit, &job) ? descriptorOf(job) : nullptr;
  if (!descriptor)
    return false;
  *analysisName = descriptor->name;
  *jobName = job->jobName;
  return true;
}
