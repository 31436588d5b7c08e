// The job flag questions of the expression engine.
#include "Ckt/expr/JobFlagAccess.h"

#include "Ckt/AnalysisJob.h"
#include "Ckt/Circuit.h"
#include "Ckt/device/IFparamInfo.h"
#include "Ckt/device/IFparamValue.h"

// Each flag question comes down to one integer read: a flag counts as set when JOB::paramAsInteger
// gives non-zero, and CKTisStatisticalRun asks this of the current job and then the sweep job.
bool jobParamIsSet(JOB* job, const char* name) { return JOB::paramAsInteger(job, name) != 0; }

void jobSetIntegerParam(JOB* job, const char* name, int value) {
  const IFparamInfo* info = nullptr;
  // A null job, or one that does not offer the parameter, is passed over silently.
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
