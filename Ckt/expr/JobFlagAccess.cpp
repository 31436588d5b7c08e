// The registered job flag access and the questions built on it.
#include "Ckt/expr/JobFlagAccess.h"

#include <atomic>

#include "Ckt/Circuit.h"

namespace {
std::atomic<const JobFlagAccess*> installedAccess{nullptr};
} // namespace

const JobFlagAccess* setJobFlagAccess(const JobFlagAccess* access) { return installedAccess.exchange(access); }

bool jobParamIsSet(JOB* job, const char* name) {
  const JobFlagAccess* access = installedAccess.load();
  return job && access && access->isSet(job, name);
}

void jobSetIntegerParam(JOB* job, const char* name, int value) {
  const JobFlagAccess* access = installedAccess.load();
  if (job && access)
    access->setInteger(job, name, value);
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
