// The job driver: the one-time preparation of a job, the sweep loop and the
// end-of-job statistics.
#include "analysis/job/DoJob.h"

#include <cmath>
#include <cstdio>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/ConvOptionDecoding.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/MonteCarloGenerator.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/DoJobState.h"
#include "analysis/job/JobParameterPasses.h"
#include "analysis/reports/ParameterLog.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/RunReports.h"
#include "analysis/multistep/Snapshots.h"
#include "analysis/swept/SweptRunner.h"
#include "devices/DevicePasses.h"
#include "platform/support/Random.h"
#include "platform/support/Seconds.h"
#include "platform/support/ThreadPlacement.h"
#include "platform/support/Timers.h"
#include "devices/setup/CircuitSetup.h"

namespace {

// Pins the job's thread to option "mpCoreNum" when one load thread is used,
// and always releases the thread to every core at the end of the job.
class ThreadCoreScope {
public:
  explicit ThreadCoreScope(const OptionBlock& options) {
    if (options.mpNumThreads == 1)
      sp_SetThreadCore(options.mpCoreNum);
  }
  ~ThreadCoreScope() { sp_SetThreadAll(); }
  ThreadCoreScope(const ThreadCoreScope&) = delete;
  ThreadCoreScope& operator=(const ThreadCoreScope&) = delete;
};

QzTimer& analysisTimer() {
  static QzTimer timer("Analysis");
  return timer;
}

// The support library's generator, which supplies the divisor of the upper
// seed half when no seed is set.
thread_local std::uint32_t seedDivisorState[2] = {1, 0};

std::uint64_t randomSeed() {
  const std::uint32_t r1 = sp_SecureRandom32();
  const std::uint32_t r2 = sp_SecureRandom32();
  return CKTcomposeRandomSeed(r1, r2, static_cast<std::uint32_t>(sp_Random(seedDivisorState)));
}

void seedJob(const OptionBlock& options, SeedList& seeds) {
  if (options.seed != 0) {
    const auto seed = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::trunc(options.seed + options.mpCoreNum)));
    CKTmcSetSeed(seed);
    seeds.setSeed(seed);
  } else if (options.mpCoreNum == 0) {
    seeds.setSeed(CKTmcGetSeed());
  } else {
    const std::uint64_t seed = randomSeed();
    CKTmcSetSeed(seed);
    seeds.setSeed(seed);
  }
}

// Incremental iteration needs every active device to support it; otherwise
// the standard iteration is used, with a warning naming the devices.
void checkIncrementalIteration(Circuit* circuit) {
  OptionBlock& options = *circuit->optionValues;
  if (!options.enableIncrementalIteration)
    return;
  YList<YString> names;
  if (CKTadvancedIterationSupport(circuit, &names))
    return;
  YString list;
  for (const YString& name : names) {
    list += name.view();
    list += "\n";
  }
  CKTwriteWarning(circuit,
                  "Cannot use advanced iteration, as the devices below do not support this mode; reverting to "
                  "standard iteration:\n%s",
                  list);
  options.enableIncrementalIteration = 0;
  options.conv = CKTconvWithoutAdvancedIteration(options.conv);
}

bool wantsParameterLog(SweepIterator& iterator) {
  return (iterator.isMonteCarlo() && iterator.logMonteCarlo) || iterator.isSensitivity() || iterator.isWorstCase();
}

// The one-time preparation of a fresh job, up to the options report.
int prepareJob(Circuit* circuit, RunContext* context, DoJobState& state) {
  const double setupStart = seconds();
  OptionBlock& options = *circuit->optionValues;
  JOB* job = circuit->currentJob;
  const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex);
  circuit->analysisMode = descriptor ? descriptor->jobType : 0;
  circuit->realTimeNoise = JOB::paramAsInteger(job, "rtnEnabled") != 0;
  seedJob(options, state.seeds);
  circuit->timeStep = 0.0;
  circuit->resetTime();
  circuit->temperature = options.temp + 273.15;
  if (options.mosGmin == 0 && options.oldMosGmin == 0)
    options.mosGmin = options.gmin;

  // Data objects reserve their state entries in phase 0; setup counts the
  // device states on from there.
  circuit->numStates = 0;
  int result = runLocalDataPhase(circuit, job, 0, nullptr) ? OK : ER_GENERAL;
  CKTsetSnapshotFile(circuit, context);
  if (result == OK)
    result = state.createIterator(circuit, context);
  // The analysis's own sweep puts its first point in before set-up too; made
  // after the outer one, it wins where both set a quantity, as at every point.
  if (result == OK)
    result = CKTmakeInnerSweepBeforeSetup(circuit, context);
  if (result == OK)
    result = CKTsetupStepParameters(circuit, context);
  if (result == OK)
    state.prepareIterator(circuit, context);
  if (result == OK && !CKTextSimBeginJob(circuit))
    result = ER_GENERAL;
  if (result == OK)
    result = setupCircuit(circuit);
  if (result == OK && !runLocalDataPhase(circuit, job, 1, nullptr))
    result = ER_GENERAL;
  YRef<SweepIterator> iterator = state.iterator();
  if (wantsParameterLog(*iterator))
    CKTparamLogBegin(circuit, context, iterator.get());
  if (result == OK && context) {
    CKTwriteOptionsBox(circuit, context->listFile);
    CKTwriteParameterReport(circuit, context->listFile);
  }
  circuit->statistics->initialiseTime = seconds() - setupStart;
  checkIncrementalIteration(circuit);
  return result;
}

void collectSolverStatistics(Circuit* circuit) {
  CircuitStatistics& statistics = *circuit->statistics;
  if (!circuit->matrix)
    return;
  statistics.fillIns = circuit->solver->getFillinCount(circuit->matrix);
  statistics.initialElements = circuit->solver->getElementCount(circuit->matrix) - statistics.fillIns;
  statistics.flopCount = circuit->solver->getFlopCount(circuit->matrix);
}

} // namespace

int doJob(Circuit* circuit, bool freshStart, RunContext* context, Simulation* simulation, RunDesc* runDesc) {
  DoJobState& state = *CKTlocalData<DoJobState>(circuit);
  JobRunRecord step(context, simulation, runDesc);
  step.newPoint = freshStart;
  if (!circuit->currentJob) {
    CKTwriteError(circuit, "No analysis has been specified");
    return ER_GENERAL;
  }

  const double start = seconds();
  ThreadCoreScope placement(*circuit->optionBlock);
  int result = freshStart ? prepareJob(circuit, context, state) : OK;
  YRef<SweepIterator> iterator = state.iterator();
  if (iterator->getPointCount() >= 2) {
    step.savedState = &state.savedSolution;
    state.savedSolution.stepSize = iterator->getStepSize();
  }
  {
    QzTimerScope timed(analysisTimer());
    runSweepLoop(circuit, iterator, &result, &step, context, &state.seeds);
    JOB* job = circuit->currentJob;
    if (job->label && context)
      context->setAnalysisGroups(job->label, job->groupName, job->dcOpGroupName);
    if (result != E_PAUSE)
      iterator->writeAnalysisDataFile(circuit, context);
    CKTparamLogEnd(circuit, context);
    circuit->statistics->analysisTime += seconds() - start;
    collectSolverStatistics(circuit);
    if ((result == OK || result == E_PAUSE) && CKThasErrors(circuit))
      result = ER_GENERAL;
    if (result != E_PAUSE && !runLocalDataPhase(circuit, circuit->currentJob, 3, nullptr) && result == OK)
      result = ER_GENERAL;
    std::fflush(stdout);
    std::fflush(stderr);
  }
  return result;
}
