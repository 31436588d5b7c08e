// The job flag questions of the expression engine.
#include "kernel/expr/JobFlagAccess.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"

// Reads a job's flags by name as integers, writes one through the id that the job's own lookup
// returns, and combines the reads to tell whether the current or the sweep job is statistical.
bool jobParamIsSet(JOB* job, const char* name) { return JOB::paramAsInteger(job, name) != 0; }

void jobSetIntegerParam(JOB* job, const char* name, int value) {
  const IFparamInfo* info = nullptr;
  // A null job or a name the lookup does not find changes nothing.
  if (!job || !job->findParam(name, &info))
    return;
  IFparamValue given;
  given.setInteger(value);
  job->setParam(info->id, &given);
}

bool CKTisStatisticalRun(const Circuit* circuit) {
  if (!circuit)
    return false;
  for (JOB* job : {circuit->currentJob, circuit->sweepJob})
    for (const char* flag : {"monte", "sens", "wc"})
      if (jobParamIsSet(job, flag))
        return true;
  return false;
}
