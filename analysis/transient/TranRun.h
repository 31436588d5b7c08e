// One transient run of a sweep point: the operating point or the initial
// conditions, the result groups, the initial point at time 0 and the time
// loop.
#pragma once

#include "platform/support/YString.h"

struct AnalysisDescriptor;
class Circuit;
struct DivisionData;
class RunContext;
class RunDesc;
class SavedSolutionState;
class Simulation;
class TRANan;
struct JobRunRecord;

// The descriptor's run entry.
int tranRun(Circuit* circuit, JobRunRecord* step);
// The descriptor's end of the job: a group still open is ended and written,
// as a sweep leaves it that learns only after a step that it has ended (the
// optimiser's).
void tranFinish(Circuit* circuit, JobRunRecord* step, int descriptorIndex, const AnalysisDescriptor* descriptor);
// Starts the job's real-time noise when "rtnstep" enabled it; 0, or 34 after
// the error of an invalid definition.
int CKTstartRealTimeNoise(Circuit* circuit, const TRANan* job);
// The operating point at time 0, from the saved solution of the previous
// sweep point when there is one.
int CKTtranOperatingPoint(Circuit* circuit, RunContext* context, Simulation* simulation, const char* title,
                          const SavedSolutionState* saved);
// The operating point's own result group; its name, or "none".
int CKTtranOpenOpGroup(Circuit* circuit, RunContext* context, Simulation* simulation, YString* groupName,
                       RunDesc* runDesc);
int CKTtranOpenGroup(Circuit* circuit, RunContext* context, Simulation* simulation, const DivisionData* division,
                     const YString& opGroupName, bool sweptValue, int runKind, RunDesc* runDesc);
// The initial point at time 0 and the first step.
int CKTtranStart(Circuit* circuit, Simulation* simulation, TRANan* job, int stopPollArg, bool suppressOutput);
