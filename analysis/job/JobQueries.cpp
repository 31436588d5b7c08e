// What the job driver answers about the running job: its end event, the kind
// of run, its seeds and current step, and the output services it wraps.
#include <algorithm>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/JobFlagAccess.h"
#include "loadservices/SimEventLog.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/DoJobState.h"
#include "platform/support/Seconds.h"

namespace {

constexpr int kEventJobComplete = 8;
constexpr int kEventJobFailed = 9;
constexpr int kEventJobPaused = 10;
constexpr int kEventJobAborted = 12;

} // namespace

// OK gives event 8, a pause 10 and a user abort 12. Every other code, convergence failures
// included, gives 9.
void CKTlogJobEnd(Circuit* circuit, int code) {
  const int event = code == OK            ? kEventJobComplete
                    : code == E_PAUSE     ? kEventJobPaused
                    : code == E_USERABORT ? kEventJobAborted
                                          : kEventJobFailed;
  logSimEvent(circuit, event, true, YString());
}

// These three ask the job now running, the three after them the sweep job. The answers can differ
// when the two are not the same job. A parameter counts by being set, whatever its value.
bool CKTisMonteCarloJob(Circuit* circuit) { return jobParamIsSet(circuit->currentJob, "monte"); }
bool CKTisSensitivityJob(Circuit* circuit) { return jobParamIsSet(circuit->currentJob, "sens"); }
bool CKTisWorstCaseJob(Circuit* circuit) { return jobParamIsSet(circuit->currentJob, "wc"); }
bool CKTisMonteCarloSweep(Circuit* circuit) { return jobParamIsSet(circuit->sweepJob, "monte"); }
bool CKTisSensitivitySweep(Circuit* circuit) { return jobParamIsSet(circuit->sweepJob, "sens"); }
bool CKTisWorstCaseSweep(Circuit* circuit) { return jobParamIsSet(circuit->sweepJob, "wc"); }

// A null `out` asks only for the number of seeds. Otherwise `*count` gives the room in `out` on
// entry, a negative one counting as 0, and on return holds the number of seeds there are, not the
// number copied. With 5 seeds and room for 3, three are copied and `*count` becomes 5.
void CKTgetSimulationSeeds(Circuit* circuit, std::uint64_t* out, int* count) {
  const YVector<std::uint64_t>& seeds = CKTlocalData<DoJobState>(circuit)->seeds.seeds();
  if (out)
    std::copy_n(seeds.data(), std::min(static_cast<std::size_t>(std::max(*count, 0)), seeds.size()), out);
  *count = static_cast<int>(seeds.size());
}

// The iterator is dereferenced at once, so the job must already have one; CKTgetSweepIterator is
// the query that answers false without one.
bool CKTgetCurrentStepValue(Circuit* circuit, double* out) {
  *out = CKTlocalData<DoJobState>(circuit)->iterator()->getValue();
  return true;
}

bool CKTgetSweepIterator(Circuit* circuit, YRef<SweepIterator>* out) {
  *out = CKTlocalData<DoJobState>(circuit)->iterator();
  return static_cast<bool>(*out);
}

void CKTwriteEventData(Circuit* circuit, NewEvtDataHandler* handler) {
  // Only a transient sweep away from time 0 is not static; its point at time 0 still counts as
  // one.
  const bool staticPoint = !(circuit->sweepAnalysisType == AnalysisTran && circuit->time != 0.0);
  CKTextSimWriteEventData(circuit, handler, staticPoint);
}

int CKTbeginAnalysisOutput(Circuit* circuit, AnalysisOutput* output, Simulation* simulation, RunDesc* runDesc) {
  const double started = seconds();
  const int result = output->begin(simulation, runDesc);
  // The time adds up over all groups opened, and a begin that returns a failure code is counted
  // too.
  circuit->statistics->outputOpenTime += seconds() - started;
  return result;
}

int devif_WriteVectorValues(Circuit* circuit, const char* vectorName, const double* x, const double* y, int count) {
  JOB* job = circuit ? circuit->currentJob : nullptr;
  // The run descriptor comes from opening the job's result group, so a call before that gets 2 and
  // writes nothing.
  if (!job || !job->runDesc)
    return 2;
  return outputWriteVectorValues(circuit, job->runDesc, vectorName, x, y, count);
}
