// The parameter passes of a job that the job driver runs: the job's set-up
// before its first point and the re-evaluation at every step of a multi-step
// run. The expression engine installs them; without them nothing is evaluated.
#pragma once

#include "analysis/engine/SweepIterator.h"
#include "platform/kelvar/InstalledTable.h"

class Circuit;
class RunContext;

struct JobParameterPasses {
  int (*evaluateJobParameters)(Circuit* circuit, RunContext* context);
  int (*evaluateStepParameters)(Circuit* circuit, RunContext* context, YRef<SweepIterator> iterator);
};

// Installs the passes while the object lives.
using JobParameterPassesRegistration = InstalledTable<JobParameterPasses>::Registration;

// 0, or 34 when an evaluation failed (the error has been reported).
int CKTevaluateJobParameters(Circuit* circuit, RunContext* context);
int CKTevaluateStepParameters(Circuit* circuit, RunContext* context, YRef<SweepIterator> iterator);
