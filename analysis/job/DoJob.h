// The job driver: prepares a job once (seeds, temperature, data objects,
// sweep iterator, parameters, circuit setup), then runs the analysis at every
// point of the job's sweep iterator.
#pragma once

#include <cstdint>

#include "analysis/multistep/SweepIterator.h"

class AnalysisOutput;
class Circuit;
class NewEvtDataHandler;
class RunContext;
class RunDesc;
class SeedList;
class Simulation;
struct JobRunRecord;

// Runs the circuit's current job. `freshStart` is false only when a paused job
// is resumed. 0, 1 (paused), 46 (aborted or not started), 34 (errors
// reported) or the failed point's code.
int doJob(Circuit* circuit, bool freshStart, RunContext* context, Simulation* simulation, RunDesc* runDesc);

// The point loop of doJob; the result code lives in *result.
void runSweepLoop(Circuit* circuit, YRef<SweepIterator> iterator, int* result, JobRunRecord* step,
                  RunContext* context, SeedList* seeds);

// "Job complete", "Job paused", "Job aborted" or "Job failed", timed.
void CKTlogJobEnd(Circuit* circuit, int code);

// Whether the current job, or the sweep job, is a Monte Carlo, sensitivity
// or worst-case run ("monte", "sens", "wc" set); CKTisStatisticalRun (kernel)
// answers any of the six.
bool CKTisMonteCarloJob(Circuit* circuit);
bool CKTisSensitivityJob(Circuit* circuit);
bool CKTisWorstCaseJob(Circuit* circuit);
bool CKTisMonteCarloSweep(Circuit* circuit);
bool CKTisSensitivitySweep(Circuit* circuit);
bool CKTisWorstCaseSweep(Circuit* circuit);

// The number of seeds of the job, and the first min(*count, held) of them
// when `out` is given.
void CKTgetSimulationSeeds(Circuit* circuit, std::uint64_t* out, int* count);
bool CKTgetCurrentStepValue(Circuit* circuit, double* out);
bool CKTgetSweepIterator(Circuit* circuit, YRef<SweepIterator>* out);

// Asks the co-simulators to write their event data; static points are all
// but the transient points after time 0.
void CKTwriteEventData(Circuit* circuit, NewEvtDataHandler* handler);

// Opens an analysis's result group and counts the time it took.
int CKTbeginAnalysisOutput(Circuit* circuit, AnalysisOutput* output, Simulation* simulation, RunDesc* runDesc);

// Appends values to a named output vector of the running analysis; 2 when
// there is no current job or it has no open output.
int devif_WriteVectorValues(Circuit* circuit, const char* vectorName, const double* x, const double* y, int count);
