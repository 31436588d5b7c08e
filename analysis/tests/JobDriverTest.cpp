// Tests of the job driver: a real operating-point job, and a scripted
// analysis over scripted iterators for the seeds, not starting, the
// continuation after failures, pausing and resuming, and exceptions.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "kernel/CircuitJobs.h"
#include "kernel/CktErrorList.h"
#include "kernel/MonteCarloGenerator.h"
#include "kernel/OsException.h"
#include "kernel/QuorvaneException.h"
#include "analysis/oppoint/DcOpJob.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/DoJobState.h"
#include "analysis/job/RunContext.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/RecordingRunControl.h"
#include "analysis/tests/StatisticalServicesScope.h"

using namespace engine_test;

namespace {

// The analysis the driver runs in these tests: each point's run answers the
// next scripted code (0 when none is left) or calls the scripted action.
struct ScriptedAnalysis {
  std::vector<int> results;
  std::function<int()> action;
  std::vector<int> runIndices; // the iterator index at each run
  int prepares = 0;
  int finishes = 0;
};

ScriptedAnalysis& scripted() {
  static ScriptedAnalysis analysis;
  return analysis;
}

class ScriptedJob : public JOB {
public:
  using JOB::JOB;
  bool isFinalStep(Circuit*) override { return true; }
  int getAnalysisType() override { return AnalysisTran; }
};

int scriptedRun(Circuit*, JobRunRecord* step) {
  ScriptedAnalysis& s = scripted();
  s.runIndices.push_back(step->iterator->getIndex());
  if (s.action)
    return s.action();
  if (s.results.empty())
    return OK;
  const int result = s.results.front();
  s.results.erase(s.results.begin());
  return result;
}

int scriptedPrepare(Circuit*, JobRunRecord*, int, const AnalysisDescriptor*) {
  ++scripted().prepares;
  return OK;
}

void scriptedFinish(Circuit*, JobRunRecord*, int, const AnalysisDescriptor*) { ++scripted().finishes; }

JOB* scriptedCreate(Circuit* circuit, int, const AnalysisDescriptor*) { return new ScriptedJob(circuit); }
void scriptedDestroy(JOB* job) { delete job; }

// Put in the "AC" row while a job circuit lives.
const AnalysisDescriptor scriptedDescriptor = {
    DescriptorAC, "SCRIPT", "Transient", 0, nullptr, scriptedCreate, scriptedDestroy, nullptr, nullptr,
    scriptedRun,  scriptedPrepare, scriptedFinish, AnalysisTran,
};

// A run of `points` steps, answering as a Monte Carlo or sensitivity run.
class ScriptedIterator : public SweepIterator {
public:
  ScriptedIterator(int points, bool monteCarlo, bool sensitivity) : monteCarlo_(monteCarlo), sensitivity_(sensitivity) {
    pointCount = points;
  }
  void apply(Circuit*, RunContext*) override {}
  YString describeStep(Circuit*, RunContext*, int) override { return YString("Run " + std::to_string(index + 1)); }
  YString getTypeName() override { return YString(monteCarlo_ ? "Monte Carlo" : "sensitivity"); }
  DivisionData getDivisionData(Circuit*, RunContext*) override { return DivisionData(); }
  bool stepsValue(int) override { return false; }
  bool isMonteCarlo() override { return monteCarlo_; }
  bool isSensitivity() override { return sensitivity_; }

private:
  bool monteCarlo_;
  bool sensitivity_;
};

struct IteratorScript {
  int points = 1;
  bool monteCarlo = false;
  bool sensitivity = false;
};

IteratorScript& iteratorScript() {
  static IteratorScript script;
  return script;
}

YRef<SweepIterator> makeScripted(Circuit*, RunContext*, JOB*, int) {
  const IteratorScript& s = iteratorScript();
  return YRef<SweepIterator>(new ScriptedIterator(s.points, s.monteCarlo, s.sensitivity));
}

const SweepIteratorMaker scriptedMaker{makeScripted};

// Counts the job phases its circuit goes through and, as the iteration data
// does, takes a state slot in phase 0.
class PhaseCounter : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "PhaseCounter";
  explicit PhaseCounter(Circuit*) {}
  bool onJobPhase(Circuit* circuit, JOB*, int phase, MessageHandler*) override {
    ++phases[phase];
    if (phase == 0)
      stateSlots.push_back(circuit->numStates++);
    return true;
  }
  int phases[4] = {};
  std::vector<int> stateSlots;
};

// A circuit with the scripted job and, for a multi-step run, a sweep job that
// makes the scripted iterator.
struct JobCircuit {
  explicit JobCircuit(IteratorScript script = {}) : maker(&scriptedMaker) {
    scripted() = ScriptedAnalysis();
    iteratorScript() = script;
    c.add("V", "v1", {"in", "0"}, 1.0);
    c.add("R", "r1", {"in", "0"}, 1.0);
    JOB* job = nullptr;
    CKTcreateJob(c, DescriptorAC, "scripted", &job, ".scripted");
    if (script.points > 1)
      c->sweepJob = new ScriptedJob(c);
    counter = CKTlocalData<PhaseCounter>(c);
  }
  int run(bool fresh = true) { return doJob(c, fresh, &context, nullptr, nullptr); }
  std::vector<std::uint64_t> seeds() {
    int count = 0;
    CKTgetSimulationSeeds(c, nullptr, &count);
    std::vector<std::uint64_t> out(static_cast<std::size_t>(count));
    CKTgetSimulationSeeds(c, out.data(), &count);
    return out;
  }
  int count(const char* eventName) {
    int n = 0;
    for (const std::string& e : eventNames(c))
      n += e == eventName;
    return n;
  }

  AnalysisDescriptorRegistration row{0, &scriptedDescriptor};
  EngineCircuit c;
  RunContext context;
  SweepIteratorMakerRegistration maker;
  PhaseCounter* counter;
};

} // namespace

TEST(JobDriver, WithoutAJobNothingRuns) {
  EngineCircuit c;
  RunContext context;
  EXPECT_EQ(doJob(c, true, &context, nullptr, nullptr), ER_GENERAL);
  EXPECT_EQ(errorTexts(c), std::vector<std::string>{"No analysis has been specified"});
}

// The DC operating-point job end to end: one point written to its own
// result group, which names itself in the run context.
TEST(JobDriver, OperatingPointJobWritesItsPoint) {
  RecordingRunControl control;
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 10.0);
  c.add("R", "r1", {"in", "mid"}, 1e-3);
  c.add("R", "r2", {"mid", "0"}, 1.0 / 3000);
  JOB* job = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorDCOP, "Operating point", &job, ".op"), OK);
  ASSERT_EQ(analysisDescriptor(job->analysisIndex)->run, dcopRun);
  RunContext context;
  ASSERT_EQ(doJob(c, true, &context, nullptr, nullptr), OK);
  ASSERT_EQ(control.points.size(), 1u);
  const std::vector<double>& values = control.points[0].values;
  ASSERT_EQ(values.size(), 3u); // in, mid, the source's branch current
  EXPECT_NEAR(values[0], 10.0, 1e-12);
  EXPECT_NEAR(values[1], 7.5, 1e-12);
  EXPECT_NEAR(values[2], -2.5e-3, 1e-15);
  EXPECT_EQ(control.groups, std::vector<std::string>{"Operating point"});
  EXPECT_EQ(control.endedGroups, 1);
  EXPECT_STREQ(context.groupName().c_str(), "group1");
  EXPECT_EQ(job->runDesc, nullptr);
  const std::vector<std::string> names = eventNames(c);
  EXPECT_EQ(names.front(), "Job started");
  EXPECT_EQ(names.back(), "Job complete");
}

TEST(JobDriver, SinglePointJobPreparesRunsAndFinishesOnce) {
  JobCircuit j;
  EXPECT_EQ(j.run(), OK);
  EXPECT_EQ(scripted().runIndices, std::vector<int>{0});
  EXPECT_EQ(scripted().prepares, 1);
  EXPECT_EQ(scripted().finishes, 1);
  EXPECT_EQ(j.counter->phases[0], 1);
  EXPECT_EQ(j.counter->phases[1], 1);
  EXPECT_EQ(j.counter->phases[2], 1);
  EXPECT_EQ(j.counter->phases[3], 1);
}

// The state count restarts at every job before the phase-0 slots are taken,
// and setup counts the device states on from there: a second job neither
// grows the state vectors nor moves the slot.
TEST(JobDriver, StateCountRestartsAtEveryJob) {
  JobCircuit j;
  ASSERT_EQ(j.run(), OK);
  const int states = j.c->numStates;
  ASSERT_EQ(j.run(), OK);
  EXPECT_EQ(j.c->numStates, states);
  ASSERT_EQ(j.counter->stateSlots.size(), 2u);
  EXPECT_EQ(j.counter->stateSlots[0], j.counter->stateSlots[1]);
  EXPECT_LT(j.counter->stateSlots[0], states);
}

TEST(JobDriver, NoStartPreparesButRunsNothing) {
  JobCircuit j;
  j.context.noStart = true;
  EXPECT_EQ(j.run(), E_USERABORT);
  EXPECT_TRUE(scripted().runIndices.empty());
  EXPECT_EQ(eventNames(j.c).back(), "Job aborted");
}

TEST(JobDriver, SeedsFromTheSeedOption) {
  struct Case {
    double seed;
    int coreNum;
    bool noReseed;
    std::vector<std::uint64_t> expected;
  } cases[] = {
      {12345, -1, false, {12344, 12344, 12344}}, // seed + mpCoreNum, then the state after each step
      {12345, 2, false, {12347, 12347, 12347}},
      {12345, 0, false, {12345, 12345, 12345}},
      {12345, 0, true, {12345}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.coreNum) + (k.noReseed ? " noReseed" : ""));
    JobCircuit j({3, false, false});
    j.c.options().seed = k.seed;
    j.c.options().mpCoreNum = k.coreNum;
    j.c.options().noReseed = k.noReseed;
    EXPECT_EQ(j.run(), OK);
    EXPECT_EQ(j.seeds(), k.expected);
    EXPECT_EQ(CKTmcGetSeed(), k.expected.front());
  }
  // Without a seed and with mpCoreNum 0 the generator's present state is the seed.
  CKTmcSetSeed(777);
  JobCircuit j;
  j.c.options().mpCoreNum = 0;
  EXPECT_EQ(j.run(), OK);
  EXPECT_EQ(j.seeds(), std::vector<std::uint64_t>{777});
}

// A divisor of 0 from the support library's generator must not divide.
TEST(JobDriver, RandomSeedWithAZeroDivisor) {
  EXPECT_EQ(CKTcomposeRandomSeed(5, 7, 0), (std::uint64_t{7} << 32) | 5);
  EXPECT_EQ(CKTcomposeRandomSeed(5, 7, 4), (std::uint64_t{3} << 32) | 5);
}

// A later Monte Carlo step that fails to converge is reported and skipped;
// the nominal first step must succeed, and other failures end the run.
TEST(JobDriver, MonteCarloRunContinuesAfterConvergenceFailures) {
  const StatisticalServicesScope statistics;
  {
    JobCircuit j({4, true, false});
    j.context.listFile = std::tmpfile();
    scripted().results = {OK, OK, E_TRANNOCONV, OK};
    EXPECT_EQ(j.run(), OK);
    EXPECT_EQ(scripted().runIndices, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(warningTexts(j.c),
              std::vector<std::string>{
                  "Failure at step 'Run 3' in Monte Carlo run:\nNo convergence in transient analysis\nRun is continuing"});
    EXPECT_EQ(j.count("Job failed"), 1);
    EXPECT_EQ(j.count("Job complete"), 3);
    std::rewind(j.context.listFile);
    char text[2000] = {};
    std::fread(text, 1, sizeof text - 1, j.context.listFile);
    EXPECT_NE(std::string(text).find("Convergence info"), std::string::npos);
  }
  {
    JobCircuit j({4, true, false});
    scripted().results = {E_TRANNOCONV};
    EXPECT_EQ(j.run(), E_TRANNOCONV);
    EXPECT_EQ(scripted().runIndices, std::vector<int>{0});
  }
  {
    JobCircuit j({4, true, false});
    scripted().results = {OK, OK, ER_GENERAL};
    EXPECT_EQ(j.run(), ER_GENERAL);
    EXPECT_EQ(scripted().runIndices, (std::vector<int>{0, 1, 2}));
  }
  {
    // A sensitivity run goes on even after its first step.
    JobCircuit j({3, false, true});
    scripted().results = {E_DCNOCONV};
    EXPECT_EQ(j.run(), OK);
    EXPECT_EQ(scripted().runIndices, (std::vector<int>{0, 1, 2}));
  }
}

// A paused job resumes at the paused point without new preparation: no
// reseeding, no setup, no "Job started" for that point.
TEST(JobDriver, ResumedJobContinuesWhereItPaused) {
  JobCircuit j({3, false, false});
  j.c.options().seed = 12345;
  scripted().results = {OK, E_PAUSE};
  EXPECT_EQ(j.run(), E_PAUSE);
  EXPECT_EQ(scripted().finishes, 0);
  EXPECT_EQ(j.counter->phases[3], 0);
  const std::vector<std::uint64_t> seedsAtPause = j.seeds();
  EXPECT_EQ(j.count("Job started"), 2);
  EXPECT_EQ(j.count("Job paused"), 1);

  j.c.options().seed = 999; // a reseed would show
  EXPECT_EQ(j.run(false), OK);
  EXPECT_EQ(scripted().runIndices, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(j.count("Job started"), 3);
  EXPECT_EQ(j.counter->phases[0], 1);
  EXPECT_EQ(j.counter->phases[1], 1);
  EXPECT_EQ(j.counter->phases[2], 3);
  EXPECT_EQ(j.counter->phases[3], 1);
  EXPECT_EQ(scripted().prepares, 3);
  EXPECT_EQ(scripted().finishes, 1);
  EXPECT_EQ(j.seeds().front(), seedsAtPause.front());
}

// An analysis asking to finish early ends the job successfully after its point.
TEST(JobDriver, FinishRequestEndsTheJobSuccessfully) {
  JobCircuit j({3, false, false});
  scripted().results = {E_FINISH_ANAL};
  EXPECT_EQ(j.run(), OK);
  EXPECT_EQ(scripted().runIndices, std::vector<int>{0});
}

TEST(JobDriver, ExceptionsOfTheAnalysisBecomeMessages) {
  struct Case {
    std::function<int()> action;
    const char* message;
  } cases[] = {
      {[]() -> int { throw std::bad_alloc(); }, "Memory allocation failure during Transient analysis"},
      {[]() -> int { throw QuorvaneException(5, "Bad thing"); }, "Bad thing\nException occurred during Transient analysis"},
      {[]() -> int {
         OsException fault;
         std::snprintf(fault.message, sizeof fault.message, "%s", "Access violation");
         throw fault;
       },
       "OsException occurred during Transient analysis\nmsg: Access violation"},
  };
  for (const Case& k : cases) {
    JobCircuit j;
    scripted().action = k.action;
    EXPECT_EQ(j.run(), ER_GENERAL);
    EXPECT_EQ(errorTexts(j.c), std::vector<std::string>{k.message});
    EXPECT_EQ(eventNames(j.c).back(), "Job failed");
  }
}

// An error on the list ends the job with 34 even when every step succeeded.
TEST(JobDriver, PendingErrorFailsTheJob) {
  JobCircuit j;
  scripted().action = [&]() {
    CKTwriteError(j.c, "something went wrong");
    return OK;
  };
  EXPECT_EQ(j.run(), ER_GENERAL);
}

// The iterator lives while anyone holds it.
TEST(JobDriver, IteratorOutlivesTheJobWhileReferenced) {
  JobCircuit j({3, false, false});
  EXPECT_EQ(j.run(), OK);
  YRef<SweepIterator> held;
  ASSERT_TRUE(CKTgetSweepIterator(j.c, &held));
  EXPECT_EQ(held->getIndex(), 2);
  EXPECT_EQ(held.refCount(), 2);
  JobCircuit next;
  EXPECT_EQ(next.run(), OK);
  double value = -1;
  EXPECT_TRUE(CKTgetCurrentStepValue(j.c, &value));
  EXPECT_EQ(value, 0.0);
}

// Device output vectors need a running job with an open result group.
TEST(JobDriver, VectorValuesNeedAnOpenResultGroup) {
  EngineCircuit c;
  const double x[1] = {0.0};
  const double y[1] = {1.0};
  EXPECT_EQ(devif_WriteVectorValues(c, "probe", x, y, 1), 2);
  JOB* job = nullptr;
  ASSERT_EQ(CKTcreateJob(c, DescriptorDCOP, "op", &job, ".op"), OK);
  EXPECT_EQ(devif_WriteVectorValues(c, "probe", x, y, 1), 2);
}
