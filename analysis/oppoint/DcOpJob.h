// The DC operating-point analysis ("DCOP"): its job, its result group and
// its run.
#pragma once

#include "kernel/AnalysisJob.h"

class RunContext;
class RunDesc;
class Simulation;

class DcOp : public JOB {
public:
  using JOB::JOB;
  bool isFinalStep(Circuit*) override { return true; }
  int getAnalysisType() override { return AnalysisDCOP; }
};

// The descriptor's run: the operating point, its data point and its report.
int dcopRun(Circuit* circuit, JobRunRecord* step);

// Opens the operating point's result group for the current job; 0 or the
// output's failure code.
int CKTopenOpGroup(Circuit* circuit, RunContext* context, Simulation* simulation, RunDesc* runDesc);
