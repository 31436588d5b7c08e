// How the expression engine asks a job about its flag parameters ("temp",
// "freq", "monte", "sens", "wc") and sets "updatefreq". The analyses register
// the access when they are linked in; without it no job has any flag set.
#pragma once

class Circuit;
class JOB;

struct JobFlagAccess {
  // True when the job's analysis offers a flag parameter of that name and
  // asking it gives a non-zero value.
  bool (*isSet)(JOB* job, const char* name);
  // Sets an integer parameter of the job when its analysis offers it.
  void (*setInteger)(JOB* job, const char* name, int value);
};

// Installs the access (null removes it); returns the previous one.
const JobFlagAccess* setJobFlagAccess(const JobFlagAccess* access);

bool jobParamIsSet(JOB* job, const char* name);
void jobSetIntegerParam(JOB* job, const char* name, int value);

// True when the current job or the sweep job is a Monte Carlo, sensitivity or
// worst-case run.
bool CKTisStatisticalRun(const Circuit* circuit);
