// Reading an analysis job's parameters by name, and the transient range that
// the printing of results and the viewers need.
#pragma once

class Circuit;
class IFparamValue;
class JOB;

// 0, or 7 when the job has no such parameter or it cannot be asked.
int askJobParamByName(JOB *job, const char *name, IFparamValue *out);
// True when the job has a parameter of that name and took the value.
bool setJobParamByName(JOB *job, const char *name, IFparamValue &value);

struct TranRange {
  double tstart = 0.0;
  double tstop = 0.0;
  double tstep = 0.0;
  double tmax = 0.0;
  double tstepReadback = 0.0;
  double tmaxReadback = 0.0;
  int uic = 0;
};

// The current job when it is a transient, else the circuit's transient job:
// 0; 5 without one; 3 when a parameter cannot be read (those before it are
// set).
int readTranRange(TranRange &range, Circuit *circuit);

// Sets a parameter of the circuit's transient job: 0; 5 without one; 6 when
// the job did not take it.
int setTransientParam(Circuit *circuit, const char *name, double value);
