// Transient runs end to end through the job driver: RC and RL steps and LC
// ringing against their closed forms for each integration method and order,
// the operating point or the initial conditions at time 0, tstart, the
// print-step grid, breakpoints, the first step and the failures at the floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/TranFixture.h"
#include "loadservices/Breakpoints.h"

using namespace engine_test;

namespace {

struct MethodCase {
  const char* method;
  int maxOrd;
  double bound; // largest error of the RC step at the default step limit, tau / 10
};

// The first-order rule's error is near its closed form h / (2 e tau) = 1.8%.
// The Gear orders above 2 are taken only where they allow a longer step than
// order 2; at the default tolerance and a step held by the step limit they
// gain none, and the run keeps the second order's accuracy.
const MethodCase kMethods[] = {{"trap", 1, 2e-2}, {"trap", 2, 5e-4}, {"gear", 1, 2e-2}, {"gear", 2, 2e-3},
                               {"gear", 3, 1e-3}, {"gear", 4, 1e-3}, {"gear", 5, 1e-3}, {"gear", 6, 1e-3}};

std::string label(const MethodCase& m) { return std::string(m.method) + " " + std::to_string(m.maxOrd); }

constexpr double kTau = 1e3 * 1e-6; // 1 kOhm x 1 uF

// 1 V through 1 kOhm into 1 uF that starts discharged.
void buildRcStep(TranRun& r) {
  r.c.voltageSource("v1", "in", "0", 1.0);
  r.c.set(r.c.add("Resistor", "r1", {"in", "out"}), "resistance", 1e3);
  r.c.set(r.c.add("Capacitor", "c1", {"out", "0"}), "c", 1e-6);
  r.times(5e-3);
  r.uic();
  r.initialCondition("out", 0.0);
}

// At the default step limit (2% of the run, tau / 10) the high Gear orders
// stay within the tolerance too: they must not ring after the start-up.
TEST(TranRun, RcStepFollowsTheClosedFormForEveryMethodAndOrder) {
  for (const MethodCase& m : kMethods) {
    SCOPED_TRACE(label(m));
    TranRun r;
    buildRcStep(r);
    r.c.options().method = m.method;
    r.c.options().maxOrd = m.maxOrd;
    ASSERT_EQ(r.run(), OK) << (r.c.errors().empty() ? "" : r.c.errors().front());
    const auto trace = r.trace("out");
    ASSERT_GT(trace.size(), 20u);
    EXPECT_GT(trace.front().first, 0.0) << "with uic the point at time 0 is not written";
    EXPECT_EQ(trace.back().first, 5e-3) << "the run ends on the stop time";
    EXPECT_TRUE(r.control.points.back().last);
    double largest = 0;
    for (const auto& [t, v] : trace)
      largest = std::max(largest, std::fabs(v - (1.0 - std::exp(-t / kTau))));
    EXPECT_LT(largest, m.bound);
    EXPECT_EQ(r.control.endedGroups, 1);
  }
}

TEST(TranRun, HigherOrdersTakeFewerPoints) {
  auto pointsWith = [](const char* method, int maxOrd) {
    TranRun r;
    buildRcStep(r);
    r.c.options().method = method;
    r.c.options().maxOrd = maxOrd;
    EXPECT_EQ(r.run(), OK);
    return r.control.points.size();
  };
  EXPECT_LT(pointsWith("trap", 2), pointsWith("trap", 1));
  EXPECT_LT(pointsWith("gear", 4), pointsWith("gear", 1));
}

TEST(TranRun, RlStepFollowsTheClosedForm) {
  for (const MethodCase& m : {kMethods[1], kMethods[3]}) {
    SCOPED_TRACE(label(m));
    TranRun r;
    r.c.options().method = m.method;
    r.c.options().maxOrd = m.maxOrd;
    r.c.voltageSource("v1", "in", "0", 2.0);
    r.c.set(r.c.add("Resistor", "r1", {"in", "mid"}), "resistance", 100.0);
    r.c.set(r.c.add("IND1", "l1", {"mid", "0"}), "l", 10e-3);
    r.times(0.5e-3);
    r.uic();
    ASSERT_EQ(r.run(), OK) << (r.c.errors().empty() ? "" : r.c.errors().front());
    const double tau = 10e-3 / 100.0;
    const auto trace = r.trace("mid");
    ASSERT_GT(trace.size(), 20u);
    for (const auto& [t, v] : trace)
      ASSERT_NEAR(v, 2.0 * std::exp(-t / tau), 4e-3) << "t=" << t;
    for (const engine_test::WrittenPoint& p : r.control.points)
      ASSERT_EQ(p.analysisValue, p.x) << "devices see the time of the point";
  }
}

TEST(TranRun, LcRingsWithItsPeriod) {
  TranRun r;
  r.c.set(r.c.add("Capacitor", "c1", {"top", "0"}), "c", 1e-6);
  r.c.set(r.c.add("IND1", "l1", {"top", "0"}), "l", 1e-3);
  const double period = 2 * std::numbers::pi * std::sqrt(1e-3 * 1e-6);
  // Steps of a hundredth of the period keep the trapezoidal phase error near 1e-4.
  r.times(5 * period, 0, period / 100);
  r.uic();
  r.initialCondition("top", 1.0);
  ASSERT_EQ(r.run(), OK) << (r.c.errors().empty() ? "" : r.c.errors().front());
  // Upward zero crossings, interpolated linearly.
  std::vector<double> crossings;
  const auto trace = r.trace("top");
  for (std::size_t k = 1; k < trace.size(); ++k) {
    const auto [t0, v0] = trace[k - 1];
    const auto [t1, v1] = trace[k];
    if (v0 < 0 && v1 >= 0)
      crossings.push_back(t0 + (t1 - t0) * (-v0) / (v1 - v0));
  }
  ASSERT_GE(crossings.size(), 4u);
  for (std::size_t k = 1; k < crossings.size(); ++k)
    EXPECT_NEAR(crossings[k] - crossings[k - 1], period, 5e-3 * period);
  const double peak = std::max_element(trace.begin(), trace.end(), [](auto a, auto b) { return a.second < b.second; })
                          ->second;
  EXPECT_NEAR(peak, 1.0, 0.02) << "the trapezoidal rule keeps the amplitude";
}

TEST(TranRun, WithoutUicTheOperatingPointStartsTheRunAndIsWritten) {
  TranRun r;
  r.c.voltageSource("v1", "in", "0", 1.0);
  r.c.set(r.c.add("Resistor", "r1", {"in", "out"}), "resistance", 1e3);
  r.c.set(r.c.add("Capacitor", "c1", {"out", "0"}), "c", 1e-6);
  r.times(1e-3);
  ASSERT_EQ(r.run(), OK);
  const auto trace = r.trace("out");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front().first, 0.0);
  for (const auto& [t, v] : trace)
    EXPECT_NEAR(v, 1.0, 1e-9) << t;
  EXPECT_EQ(r.control.groups, std::vector<std::string>{"Transient"}) << "no group of its own without tstart";
}

TEST(TranRun, TstartWritesTheOperatingPointApartAndNoEarlierPoint) {
  TranRun r;
  buildRcStep(r);
  r.job->uic = 0;
  r.set(1, 2e-3);
  ASSERT_EQ(r.run(), OK);
  EXPECT_EQ(r.control.groups, (std::vector<std::string>{"Transient", "Transient"}));
  EXPECT_EQ(r.control.endedGroups, 2);
  ASSERT_GE(r.control.points.size(), 2u);
  EXPECT_EQ(r.control.points[0].x, 0.0) << "the operating point of its own group";
  EXPECT_EQ(r.control.points[1].x, 2e-3) << "tstart is a breakpoint";
  for (std::size_t k = 1; k < r.control.points.size(); ++k)
    EXPECT_GE(r.control.points[k].x, 2e-3);
}

TEST(TranRun, PrintGridPointsAreHitAndTheOthersFlagged) {
  TranRun r;
  buildRcStep(r);
  r.times(1e-3, 1e-4);
  r.c.options().noraw = 1;
  ASSERT_EQ(r.run(), OK);
  std::vector<double> printTimes;
  for (const WrittenPoint& p : r.control.points)
    if (!p.nonPrint)
      printTimes.push_back(p.x);
  ASSERT_EQ(printTimes.size(), 10u) << "1e-4 ... 1e-3; time 0 is not written under uic";
  for (std::size_t k = 0; k < printTimes.size(); ++k)
    EXPECT_NEAR(printTimes[k], (k + 1) * 1e-4, 1e-18);
  EXPECT_GT(r.control.points.size(), printTimes.size());
  EXPECT_TRUE(r.c.warnings().empty());
}

TEST(TranRun, WithoutNorawEveryPointIsAPrintPoint) {
  TranRun r;
  buildRcStep(r);
  r.times(1e-3, 1e-4);
  ASSERT_EQ(r.run(), OK);
  for (const WrittenPoint& p : r.control.points)
    EXPECT_FALSE(p.nonPrint) << p.x;
}

TEST(TranRun, BreakpointsAreHitExactly) {
  TranRun r;
  buildRcStep(r);
  r.times(1e-3);
  const double corners[] = {1.234567e-4, 3e-4, 3.0000001e-4, 7.77e-4};
  for (double t : corners) {
    int id = 0;
    ASSERT_EQ(devif_SetBreak(r.c, t, &id, nullptr), OK);
  }
  ASSERT_EQ(r.run(), OK);
  for (double t : corners) {
    const bool hit = std::any_of(r.control.points.begin(), r.control.points.end(),
                                 [t](const WrittenPoint& p) { return p.x == t; });
    EXPECT_TRUE(hit) << t;
  }
  for (const auto& [t, v] : r.trace("out"))
    ASSERT_NEAR(v, 1.0 - std::exp(-t / kTau), 2e-3) << "t=" << t;
}

TEST(TranRun, FirstStepIsATenthOfTheSpanToTheNextBreakpointAtMost) {
  const struct {
    double tstop;
    double tmax;
    double breakpoint; // 0: none
    double expected;
  } cases[] = {
      {1e-3, 0, 0, 2e-7},        // 2e-4 x tstop
      {1e-3, 1e-8, 0, 1e-8},     // the step limit tmax
      {1e-3, 0, 1e-6, 1e-7},     // bpLimit x the distance to the breakpoint
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.expected);
    TranRun r;
    buildRcStep(r);
    r.times(t.tstop, 0, t.tmax);
    if (t.breakpoint > 0) {
      int id = 0;
      devif_SetBreak(r.c, t.breakpoint, &id, nullptr);
    }
    // The stop poll of the first step's acceptance ends the run there.
    r.control.stopAnswers = {0, E_USERABORT};
    r.run();
    ASSERT_EQ(r.control.points.size(), 1u);
    EXPECT_NEAR(r.control.points.front().x, t.expected, 1e-6 * t.expected);
  }
}

TEST(TranRun, TruncationDrivingTheStepBelowTheFloorFailsNamingTheDevice) {
  TranRun r;
  buildRcStep(r);
  r.c.options().trtol = 1e-30;
  r.c.options().minTimeStep = 1e-9;
  EXPECT_EQ(r.run(), ER_GENERAL);
  const std::vector<std::string> errors = r.c.errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front().rfind("Timestep too small. Device 'c1' set timestep to '", 0), 0u) << errors.front();
  const std::vector<std::string> names = eventNames(r.c);
  EXPECT_NE(std::find(names.begin(), names.end(), "Time step too small"), names.end());
}

TEST(TranRun, NewtonFailuresDownToTheFloorEndTheRunWithoutAMessageOfTheirOwn) {
  TranRun r;
  buildRcStep(r);
  r.c.options().simulateConvFail = 1;
  r.c.options().simulateConvFailTPCount = 3;
  EXPECT_EQ(r.run(), E_TRANNOCONV);
  for (const std::string& e : r.c.errors())
    EXPECT_EQ(e.find("Timestep too small"), std::string::npos) << e;
  EXPECT_EQ(r.control.points.size(), 2u) << "the points before the third attempt";
}

// Real-time noise samples are breakpoints: the run places a point on each.
TEST(TranRun, RealTimeNoiseSamplesLieOnTheirGrid) {
  TranRun r;
  buildRcStep(r);
  r.times(1e-4);
  r.set(9, 1e-5); // rtnstep
  ASSERT_EQ(r.run(), OK) << (r.c.errors().empty() ? "" : r.c.errors().front());
  for (int k = 1; k <= 10; ++k) {
    const double sample = k * 1e-5;
    const bool hit = std::any_of(r.control.points.begin(), r.control.points.end(),
                                 [sample](const WrittenPoint& p) { return std::fabs(p.x - sample) <= 1e-12 * sample; });
    EXPECT_TRUE(hit) << sample;
  }
}

TEST(TranRun, InvalidRealTimeNoiseEndsTheRunBeforeItsGroup) {
  TranRun r;
  buildRcStep(r);
  r.times(1e-4);
  r.set(7, 5e-5); // rtnstart
  r.set(8, 2e-5); // rtnstop
  r.set(9, 1e-6);
  EXPECT_NE(r.run(), OK);
  EXPECT_EQ(r.c.errors().front(), "Invalid real-time noise definition");
  EXPECT_TRUE(r.control.groups.empty());
  EXPECT_TRUE(r.control.points.empty());
}

// A device whose time limit always demands a shorter step, without naming a
// shorter one.
int alwaysForceShorter(Circuit*, DEVmodel*, double, double*, bool* force) {
  *force = true;
  return OK;
}

struct ForcingDevice : SPICEdev {
  ForcingDevice() {
    name = "TFORCE";
    description = "TFORCE";
    terms = 2;
    instSize = sizeof(DEVinstance) + 8;
    modelSize = sizeof(DEVmodel);
    DEVmaxTimeStep = alwaysForceShorter;
  }
};

// The retries that keep the step are bounded: the step then falls to the
// floor and the run ends instead of hanging.
TEST(TranRun, DeviceTimeLimitThatNeverLetsGoEndsAtTheFloor) {
  static ForcingDevice forcing;
  static const bool added = (passive_test::PassiveCircuit::database().addDevice(&forcing), true);
  ASSERT_TRUE(added);
  TranRun r;
  buildRcStep(r);
  r.c.add("TFORCE", "x1", {"out", "0"});
  EXPECT_EQ(r.run() == OK, false);
  EXPECT_EQ(r.c.errors().front(), "Timestep too small");
}

// A pause keeps the group open and the run's state; resuming goes on from the
// paused time to the same points as a run without a pause.
TEST(TranRun, PausedRunResumesWhereItStopped) {
  std::vector<double> uninterrupted;
  {
    TranRun r;
    buildRcStep(r);
    ASSERT_EQ(r.run(), OK);
    for (const WrittenPoint& p : r.control.points)
      uninterrupted.push_back(p.x);
  }
  TranRun r;
  buildRcStep(r);
  r.control.stopAnswers = {0, 0, 0, 0, 0, E_PAUSE};
  ASSERT_EQ(r.run(), E_PAUSE);
  EXPECT_EQ(r.control.points.size(), 5u);
  EXPECT_EQ(r.control.endedGroups, 0) << "the group stays open";
  ASSERT_EQ(doJob(r.c, false, &r.context, nullptr, nullptr), OK);
  std::vector<double> resumed;
  for (const WrittenPoint& p : r.control.points)
    resumed.push_back(p.x);
  EXPECT_EQ(resumed, uninterrupted);
  EXPECT_EQ(r.control.endedGroups, 1);
}

// Three steps of a sweep that changes nothing: one transient group, ended
// after the third run.
class ThreeSteps : public SweepIterator {
public:
  ThreeSteps() { pointCount = 3; }
  void apply(Circuit*, RunContext*) override {}
  YString describeStep(Circuit*, RunContext*, int) override { return YString("step"); }
  YString getTypeName() override { return YString("steps"); }
  DivisionData getDivisionData(Circuit*, RunContext*) override { return DivisionData(); }
  bool stepsValue(int) override { return false; }
};

YRef<SweepIterator> makeThreeSteps(Circuit*, RunContext*, JOB*, int) { return YRef<SweepIterator>(new ThreeSteps); }

// A sweep job of the test's own: no registered analysis answers for it, so
// questions about its parameters find none (an analysis's ask operation
// expects a job of its own kind).
class SweepSpecification : public JOB {
public:
  explicit SweepSpecification(Circuit* circuit) : JOB(circuit) { analysisIndex = -1; }
  bool isFinalStep(Circuit*) override { return true; }
  int getAnalysisType() override { return AnalysisSweep; }
};

TEST(TranRun, ASweepKeepsOneGroupOpenOverItsSteps) {
  const SweepIteratorMaker maker{makeThreeSteps};
  SweepIteratorMakerRegistration registration(&maker);
  TranRun r;
  buildRcStep(r);
  r.c->sweepJob = new SweepSpecification(r.c);
  ASSERT_EQ(r.run(), OK);
  EXPECT_EQ(r.control.groups, std::vector<std::string>{"Transient"});
  EXPECT_EQ(r.control.endedGroups, 1);
  const long finals = std::count_if(r.control.points.begin(), r.control.points.end(),
                                    [](const WrittenPoint& p) { return p.x == 5e-3; });
  EXPECT_EQ(finals, 3) << "each step runs to the stop time";
  EXPECT_EQ(r.control.points.size() % 3, 0u) << "the same points at each step";
}

} // namespace

