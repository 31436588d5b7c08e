// The two job slots of a circuit (current job and sweep specification): create
// by descriptor kind, find, destroy; and the job driver's record of one run.
#pragma once


#include "kernel/AnalysisJob.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

class RunContext;
class SavedSolutionState;
class Simulation;
class SweepIterator;

// 0, or E_NOTFOUND when no descriptor has the kind. Kind 7 fills the sweep
// specification slot, every other kind the current job; the job held there is
// destroyed.
int CKTcreateJob(Circuit* circuit, int kind, const char* jobName, JOB** out, const char* analysisLine);
// The current job when `kind` is 8 or its kind, else the sweep specification
// job of that kind; E_NOTFOUND otherwise.
int CKTfindJob(Circuit* circuit, JOB** out, int kind);
void CKTdestroyJob(JOB* job);
// The current job's isFinalStep; 0 without a current job.
int devif_IsFinalStep(Circuit* circuit);

// The record handed to an analysis for each point of its job.
struct JobRunRecord {
  JobRunRecord(RunContext* context, Simulation* simulation, RunDesc* runDesc)
      : simulation(simulation), runDesc(runDesc), runContext(context) {}

  bool newPoint = true;       // the coming point needs the per-point preparation
  bool multiStep = false;     // the run has several steps
  bool biasUnchanged = false; // the steps leave the DC bias point as it is
  SavedSolutionState* savedState = nullptr; // the previous point's solution, for runs of several points
  YRef<SweepIterator> iterator;
  YString text; // the description of the current step
  Simulation* simulation;
  RunDesc* runDesc;
  RunContext* runContext;
};
