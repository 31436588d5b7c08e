// How the expression engine asks a job about its flag parameters ("temp",
// "freq", "monte", "sens", "wc") and sets "updatefreq": through the job's own
// parameter lookups (its analysis descriptor).
#pragma once

class Circuit;
class JOB;

// True when the job's analysis offers a parameter of that name and asking it
// gives a non-zero value.
bool jobParamIsSet(JOB* job, const char* name);
// Sets an integer parameter of the job when its analysis offers it.
void jobSetIntegerParam(JOB* job, const char* name, int value);

// True when the current job or the sweep job is a Monte Carlo, sensitivity or
// worst-case run.
bool CKTisStatisticalRun(const Circuit* circuit);
