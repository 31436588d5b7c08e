// Tests of the pseudo-transient operating point over a scripted time loop: the
// DC solves after each stretch, the doubling of the stop time, acceptance,
// the iteration budget and the bound on doublings, the failure codes and
// texts, and what the method puts back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/SimErrorCode.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/oppoint/OperatingPoint.h"
#include "analysis/oppoint/PseudoTransient.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/RecordingRunControl.h"
#include "loadservices/LoadMode.h"
#include "devices/setup/CircuitSetup.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace pseudo_transient_test {

using namespace engine_test;

namespace {

// What the scripted time loop does and what it saw at each call.
struct Script {
  int solveFromCall = 1000;      // from this call on a stretch ends at the DC point
  int failCode = OK;             // returned by every stretch
  int iterationsPerStretch = 0;  // Newton iterations a stretch counts
  std::vector<Real80> dcPoint;   // the solution a settled stretch ends at
  struct Call {
    double tstop, maxStep;
    bool initFix, firstCall;
    int budget;
    bool inPseudoTransient, ptaTolerances, temporaryJobCurrent;
  };
  std::vector<Call> calls;
};
Script* gScript = nullptr;

class StretchJob : public JOB {
public:
  using JOB::JOB;
  bool isFinalStep(Circuit*) override { return true; }
  int getAnalysisType() override { return 2; }
};

class ScriptedTimeLoop : public PseudoTransientTimeLoop {
public:
  explicit ScriptedTimeLoop(Circuit* circuit) : job_(circuit) { job_.jobName = "Transient"; }
  JOB* job() override { return &job_; }
  int run(Circuit* circuit, RunContext*, Simulation*, const PseudoTransientSteps& steps, bool firstCall,
          int budget) override {
    Script& s = *gScript;
    const OptionBlock& options = *circuit->optionBlock;
    s.calls.push_back({steps.tstop, steps.maxStep, steps.initFix, firstCall, budget, circuit->inPseudoTransient,
                       *circuit->reltol == options.ptareltol, circuit->currentJob == &job_});
    circuit->statistics->totalIterations += s.iterationsPerStretch;
    circuit->statistics->transientPoints += 5;
    const int n = static_cast<int>(s.calls.size()) - 1;
    if (n >= s.solveFromCall) {
      // A ramp that has settled: the state is the DC point.
      for (int i = 0; i < circuit->nodeCount; ++i)
        circuit->solution[i] = s.dcPoint[static_cast<std::size_t>(i)];
    } else {
      for (int i = 0; i < circuit->nodeCount; ++i)
        circuit->solution[i] = 0;
    }
    circuit->resetTime();
    circuit->advanceTime(steps.tstop);
    // The loop writes its points to the job's run descriptor: none without a group.
    CKTdumpRealPoint(circuit, steps.tstop, job_.runDesc, 2, true, false);
    return s.failCode;
  }

private:
  StretchJob job_;
};

std::unique_ptr<PseudoTransientTimeLoop> makeScripted(Circuit* circuit) {
  return std::make_unique<ScriptedTimeLoop>(circuit);
}
const PseudoTransientTimeLoopMaker kScriptedMaker{makeScripted};

// 100 V through 1 MΩ into a diode, set up, with its DC point found once for
// the scripted stretches: no plain solve from zero converges within 3
// iterations, one from the DC point does.
struct PtaCircuit {
  PtaCircuit() {
    gScript = &script;
    c.junctionBehindConductance(100.0, 1e-6);
    EXPECT_EQ(setupCircuit(c), OK);
    EXPECT_EQ(runOperatingPoint(c, nullptr, nullptr, 1, 100, 2, false), OK);
    script.dcPoint.assign(c->solution, c->solution + c->nodeCount);
    control.status.modes.clear();
    c.options().itl1 = 6;
    c.options().ptaDCIters = 3;
    c.options().dcopSequence = "PTA";
    c.options().fullEventReport = 1;
  }
  ~PtaCircuit() { gScript = nullptr; }
  int operatingPoint() { return runOperatingPoint(c, nullptr, nullptr, 1, 6, 2, false); }
  int method() {
    LoadMode mode(1, 2);
    return runPseudoTransient(c, nullptr, nullptr, &mode, 6);
  }
  std::vector<double> tstops() const {
    std::vector<double> out;
    for (const Script::Call& call : script.calls)
      out.push_back(call.tstop);
    return out;
  }

  RecordingRunControl control;
  PseudoTransientTimeLoopRegistration registration{&kScriptedMaker};
  Script script;
  EngineCircuit c;
};

int count(const std::vector<std::string>& names, const char* name) {
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

} // namespace

TEST(PseudoTransient, FirstDcSolveAfterTheRampConvergesAndTheCircuitIsPutBack) {
  PtaCircuit p;
  p.script.solveFromCall = 0;
  const int states = p.c->numStates;
  const double reltol = *p.c->reltol;
  p.c->statistics->transientPoints = 3;
  ASSERT_EQ(p.operatingPoint(), OK);

  const double vd = p.c.voltage("a");
  EXPECT_NEAR(1e-14 * (std::exp(vd / 0.025852) - 1.0), (100.0 - vd) * 1e-6, 1e-6 * (100.0 - vd) * 1e-6);
  ASSERT_EQ(p.script.calls.size(), 1u);
  const Script::Call& call = p.script.calls[0];
  EXPECT_EQ(call.tstop, 0.1);
  EXPECT_EQ(call.maxStep, 500.0);
  EXPECT_TRUE(call.initFix && call.firstCall && call.inPseudoTransient && call.ptaTolerances &&
              call.temporaryJobCurrent);
  EXPECT_EQ(call.budget, 20000);
  EXPECT_EQ(p.c->pseudoTransientStart, 0.1) << "release time: the end of the ramp";

  const std::vector<std::string> names = eventNames(p.c);
  EXPECT_EQ(count(names, "Pseudo transient started"), 1);
  EXPECT_EQ(count(names, "PTA DC Iteration Start"), 2) << "with and without initFix";
  EXPECT_EQ(count(names, "PTA DC Iteration End"), 2);
  EXPECT_EQ(p.control.status.modes, (std::vector<std::string>{"JI-Iteration", "Pseudo Transient", "Done"}));

  EXPECT_FALSE(p.c->inPseudoTransient);
  EXPECT_EQ(p.c->currentJob, nullptr);
  EXPECT_EQ(p.c->numStates, states) << "shunt capacitors removed";
  EXPECT_EQ(*p.c->reltol, reltol);
  EXPECT_EQ(p.c->statistics->transientPoints, 3) << "the method's own points are not counted";
  EXPECT_GT(p.c->statistics->ptaIterations, 0);
}

TEST(PseudoTransient, StopTimeDoublesAfterEachFailedDcSolve) {
  struct Case {
    const char* name;
    double rampTime;
    int config;
    int solveFromCall;
    std::vector<double> tstops, maxSteps;
  } cases[] = {
      {"two failed DC solves", 0.1, 0, 2, {0.1, 0.2, 0.4}, {500, 500, 500}},
      {"maxStep follows once tstop passes 500", 200, 0, 2, {200, 400, 800}, {500, 500, 800}},
      {"ptaConfig 8 ramps over 1 s", 0.1, 8, 0, {1.0}, {500}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PtaCircuit p;
    p.c.options().ptaRampTime = k.rampTime;
    p.c.options().ptaConfig = k.config;
    p.script.solveFromCall = k.solveFromCall;
    ASSERT_EQ(p.method(), OK);
    EXPECT_EQ(p.tstops(), k.tstops);
    std::vector<double> maxSteps;
    for (const Script::Call& call : p.script.calls) {
      maxSteps.push_back(call.maxStep);
      EXPECT_EQ(call.firstCall, &call == &p.script.calls.front());
      EXPECT_TRUE(call.initFix) << "no DC solve has converged before";
    }
    EXPECT_EQ(maxSteps, k.maxSteps);
  }
}

TEST(PseudoTransient, TransientStateIsAcceptedPastPtaAcceptAt) {
  PtaCircuit p;
  p.c.options().ptaAcceptAt = 0.3;
  EXPECT_EQ(p.method(), OK);
  EXPECT_EQ(p.tstops(), (std::vector<double>{0.1, 0.2, 0.4}));
}

// A run whose transient keeps succeeding while its DC solves keep failing
// ends: by the budget when there is one, else after a bounded number of
// doublings of the stop time.
TEST(PseudoTransient, EndlessDoublingIsBounded) {
  {
    PtaCircuit p;
    p.c.options().ptaMaxIters = 25;
    p.script.iterationsPerStretch = 10;
    EXPECT_EQ(p.method(), E_PTAITERLIMIT);
    std::vector<int> budgets;
    for (const Script::Call& call : p.script.calls)
      budgets.push_back(call.budget);
    EXPECT_EQ(budgets, (std::vector<int>{25, 15, 5})) << "a used-up budget is no budget at all";
  }
  {
    PtaCircuit p;
    p.c.options().ptaMaxIters = 0;
    EXPECT_EQ(p.method(), E_PTAITERLIMIT);
    EXPECT_EQ(p.script.calls.size(), 40u);
    EXPECT_EQ(p.script.calls.back().budget, 0);
  }
}

TEST(PseudoTransient, FailureCodesAndEventTexts) {
  struct Case {
    int stretchCode;
    int result;
    const char* text;
  } cases[] = {
      {E_ITERLIM, E_PTAITERLIMIT, "Iteration limit reached"},
      {E_TRANNOCONV, E_PTANOCONV, "Transient convergence failed"},
      {E_USERABORT, E_USERABORT, "User aborted"},
      {E_FINISH, E_FINISH, "Device aborted"},
      {E_FINISH_ANAL, E_FINISH_ANAL, "Device aborted"},
      {E_NOMEM, E_DCNOCONV, "Other, code=10"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    PtaCircuit p;
    p.script.failCode = k.stretchCode;
    const int states = p.c->numStates;
    EXPECT_EQ(p.method(), k.result);
    EXPECT_EQ(events(p.c).back(), std::string("PTA failed;") + k.text);
    EXPECT_FALSE(p.c->inPseudoTransient);
    EXPECT_EQ(p.c->numStates, states);
    EXPECT_EQ(p.c->currentJob, nullptr);
  }
}

TEST(PseudoTransient, OwnResultGroupOnlyWithPtaOutputVecs) {
  for (int outputVecs : {0, 1}) {
    SCOPED_TRACE(outputVecs);
    PtaCircuit p;
    p.c.options().ptaOutputVecs = outputVecs;
    p.script.solveFromCall = 1;
    ASSERT_EQ(p.method(), OK);
    if (outputVecs) {
      EXPECT_EQ(p.control.groups, std::vector<std::string>{"Transient"});
      EXPECT_EQ(p.control.endedGroups, 1);
      ASSERT_EQ(p.control.points.size(), 2u);
      EXPECT_EQ(p.control.points[1].x, 0.2);
    } else {
      EXPECT_TRUE(p.control.groups.empty());
      EXPECT_TRUE(p.control.points.empty()) << "points without a group are dropped";
    }
  }
}

TEST(PseudoTransient, StageIsSkippedWithoutATimeLoop) {
  const PseudoTransientTimeLoopRegistration none{nullptr}; // in place of the transient's loop
  RecordingRunControl control;
  EngineCircuit c;
  c.junctionBehindConductance(100.0, 1e-6);
  c.options().dcopSequence = "PTA";
  ASSERT_EQ(setupCircuit(c), OK);
  EXPECT_FALSE(CKTpseudoTransientAvailable());
  EXPECT_EQ(runOperatingPoint(c, nullptr, nullptr, 1, 6, 2, false), E_DCNOCONV);
  EXPECT_EQ(control.status.modes, (std::vector<std::string>{"JI-Iteration", "Failed"}));
}

}  // namespace pseudo_transient_test
