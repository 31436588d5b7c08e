// The digital pulse in the engine: the initial delay, the high and low
// parts of each period, a width given on the instance, the open output's
// released low phase, and a width outside the period refused.
#include "eventdriven/tests/DigitalBench.h"
#include "kernel/CktErrorList.h"

using namespace digital_bench;

namespace digital_pulse {

// Drives a d_pulse instance through the event engine and compares the logged changes of node p
// with edge times worked out by hand. Each test builds the model and instance first, sets any
// instance width, then solves the operating point and only then runs on in time. The run fills
// bench.log, which expectEdges checks, so a value already present at the operating point is tested
// by name and does not appear in the log.
constexpr double us = 1e-6;
constexpr double kIntrinsic = 1e-11; // the delay every change of the pulse is given

// Expected times are nominal; the intrinsic delay is added here so that the tables stay readable.
// The node is not compared, since p is the only one logged. The size check returns before the loop
// could index past the shorter list.
void expectEdges(const std::vector<Change>& log, const std::vector<Change>& expected) {
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t k = 0; k < log.size(); ++k) {
    EXPECT_NEAR(log[k].time, expected[k].time + kIntrinsic, 1e-15) << k;
    EXPECT_EQ(log[k].value, expected[k].value) << k;
  }
}

DEVmodel* pulseModel(DigitalBench& bench) {
  // The high part lasts 0.3 * 10 = 3 us, so p rises at 1, 11, 21 us and falls at 4, 14, 24 us.
  return bench.model("d_pulse", "clk", {{"delay", 1 * us}, {"period", 10 * us}, {"duty", 0.3}, {"out_res", 0}});
}

TEST(DigitalPulse, DelayThenHighForTheWidthOfEachPeriod) {
  DigitalBench bench;
  bench.add(pulseModel(bench), "apulse", {{"p"}});
  ASSERT_TRUE(bench.operatingPoint());
  EXPECT_EQ(bench.name("p"), "0s");
  bench.runUntil(25 * us, {"p"});
  expectEdges(bench.log, {{1 * us, "p", "1s"},
                          {4 * us, "p", "0s"},
                          {11 * us, "p", "1s"},
                          {14 * us, "p", "0s"},
                          {21 * us, "p", "1s"},
                          {24 * us, "p", "0s"}});
}

TEST(DigitalPulse, InstanceWidthReplacesPeriodTimesDuty) {
  DigitalBench bench;
  MIFinstance* pulse = bench.add(pulseModel(bench), "apulse", {{"p"}});
  // 2 us replaces the 3 us from period times duty: the fall moves from 4 to 3 us, while the next
  // rise stays at 11 us because the period is unchanged.
  ASSERT_EQ(bench.circuit().set(pulse, "width", 2 * us), OK);
  ASSERT_TRUE(bench.operatingPoint());
  bench.runUntil(12 * us, {"p"});
  expectEdges(bench.log, {{1 * us, "p", "1s"}, {3 * us, "p", "0s"}, {11 * us, "p", "1s"}});
}

TEST(DigitalPulse, NoDelayStartsHighAndOpenOutputReleasesTheLowPhase) {
  DigitalBench bench;
  DEVmodel* m =
      bench.model("d_pulse", "open", {{"period", 10 * us}, {"duty", 0.3}, {"out_res", 0}, {"open_out", 1, true}});
  bench.add(m, "apulse", {{"p"}});
  ASSERT_TRUE(bench.operatingPoint());
  EXPECT_EQ(bench.name("p"), "1s");
  bench.runUntil(12 * us, {"p"});
  // The release changes the strength only: 1s becomes 1z, and the state stays 1.
  expectEdges(bench.log, {{3 * us, "p", "1z"}, {10 * us, "p", "1s"}});
}

TEST(DigitalPulse, AHighOnANodeThatDrawsTooMuchSourceCurrentIsUnknown) {
  DigitalBench bench;
  bench.add(pulseModel(bench), "apulse", {{"p"}});
  bench.add(bench.model("d_buffer", "hungry", {{"source_current", 2e-3}, {"input_load", 0}}), "aload", {{"p"}, {"y"}});
  ASSERT_TRUE(bench.operatingPoint());
  bench.runUntil(5 * us, {"p"});
  expectEdges(bench.log, {{1 * us, "p", "Us"}, {4 * us, "p", "0s"}});
}

TEST(DigitalPulse, AWidthOutsideThePeriodIsRefused) {
  DigitalBench bench;
  MIFinstance* pulse = bench.add(pulseModel(bench), "apulse", {{"p"}});
  // A width equal to the period is already refused. Setting it still returns OK; the error shows
  // up only at the operating point.
  ASSERT_EQ(bench.circuit().set(pulse, "width", 10 * us), OK);
  bench.operatingPoint();
  ASSERT_EQ(CKTgetErrorList(bench.circuit())->errors.texts.size(), 1u);
  EXPECT_EQ(CKTgetErrorList(bench.circuit())->errors.texts[0].str(),
            "Digital pulse 'apulse': the pulse width 1e-05 s must lie between 0 and the period 1e-05 s");
  EXPECT_EQ(evtNextEventTime(bench.data()), 1e30);
}

} // namespace digital_pulse
