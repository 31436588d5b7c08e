// The breakpoints each waveform kind asks for after accepted time points, and
// the largest step of a sine.
#include <gtest/gtest.h>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "loadservices/tests/TransientTestJob.h"
#include "devices/pwls/PwlsWaveform.h"
#include "devices/waveform/tests/WaveformTestSupport.h"

namespace {

using wave_test::stepParams;
using wave_test::WaveformFixture;

// Every test accepts time points through accept() and then reads the circuit's pending breakpoints
// or the job's step limit. The job and its scope are built from f.circuit, so f must stay declared
// before them; destruction then runs in reverse, with the scope ending first and the circuit last.
class WaveformBreakTest : public ::testing::Test {
protected:
  WaveformBreakTest() : job(f.circuit, 1e-12), scope(f.circuit, &job) {}
  // Accepts a time point at t, aimed at the source's own breakpoint or not.
  int accept(double t, bool own = true) {
    f.circuit->time = t;
    // With own false the job aims at -1 instead of the source's breakId, which stands for a time
    // point that some other device or the step control chose.
    job.target = own ? f.w.breakId : -1;
    const int result = f.w.acceptTimePoint(f.circuit, "V1");
    // Updated only after the call, so that acceptTimePoint still finds the previous accepted time
    // in the circuit.
    f.circuit->lastAcceptedTime = t;
    return result;
  }
  WaveformFixture f;
  TransientTestJob job;
  CurrentJobScope scope;
};

TEST_F(WaveformBreakTest, PulseWithoutDelayAsksForTheFourCornersAtTimeZero) {
  f.set(1, {0, 1, 0, 1e-6, 2e-6, 3e-6, 10e-6});
  f.prepare(stepParams(1e-3, 1e-7));
  EXPECT_EQ(accept(0), 0);
  // The list holds rise 1e-6, fall 2e-6, width 3e-6 and period 10e-6, so the corners add up as
  // 1e-6, 1e-6 + 3e-6 = 4e-6, 4e-6 + 2e-6 = 6e-6, and the period's end at 10e-6.
  EXPECT_EQ(f.breaks(), (std::vector<double>{1e-6, 4e-6, 6e-6, 10e-6}));
}

TEST_F(WaveformBreakTest, PulseWithDelayAsksForTheDelayFirst) {
  f.set(1, {0, 1, 5e-6, 1e-6, 2e-6, 3e-6, 10e-6});
  f.prepare(stepParams(1e-3, 1e-7));
  accept(0);
  EXPECT_EQ(f.breaks(), std::vector<double>{5e-6});
  accept(3e-6, false);
  EXPECT_EQ(f.breaks().size(), 1u) << "a time point not aimed at the source's break asks nothing";
  accept(5e-6);
  const std::vector<double> corners = f.breaks();
  ASSERT_EQ(corners.size(), 5u);
  // Entry 0 is still the delay's own break at 5e-6. The others are the same corners as without a
  // delay, moved by 5e-6: for example 5e-6 + 1e-6 + 3e-6 = 9e-6 for the end of the high level.
  EXPECT_DOUBLE_EQ(corners[1], 6e-6);
  EXPECT_DOUBLE_EQ(corners[2], 9e-6);
  EXPECT_DOUBLE_EQ(corners[3], 11e-6);
  EXPECT_DOUBLE_EQ(corners[4], 15e-6);
}

TEST_F(WaveformBreakTest, PwlAsksForEachPointInTurn) {
  f.set(4, {0, 0, 1e-3, 1, 2e-3, 0, 3e-3, 1});
  f.w.setUp(f.circuit, "V1", "Voltage source");
  f.prepare(stepParams(5e-3, 1e-5));
  accept(0);
  EXPECT_EQ(f.breaks(), std::vector<double>{1e-3});
  // pwlIndex is the index of the point asked for last, here point 1 at 1e-3. It stops at 3, the
  // last of the four points.
  EXPECT_EQ(f.w.pwlIndex, 1);
  accept(1e-3);
  EXPECT_EQ(f.breaks(), (std::vector<double>{1e-3, 2e-3}));
  accept(2e-3);
  accept(3e-3);
  EXPECT_EQ(f.w.pwlIndex, 3);
  EXPECT_EQ(f.breaks().size(), 3u) << "nothing after the last point";
}

TEST_F(WaveformBreakTest, ExponentialAsksForBothDelays) {
  f.set(3, {0, 1, 2e-6, 1e-6, 7e-6, 1e-6});
  f.prepare(stepParams(1e-3, 1e-7));
  accept(0);
  EXPECT_EQ(f.breaks(), (std::vector<double>{2e-6, 7e-6}));
}

TEST_F(WaveformBreakTest, SineLimitsTheStepAfterItsDelay) {
  f.set(2, {0, 1, 1e3, 2e-3});
  f.prepare(stepParams(1e-2, 1e-5));
  accept(0);
  EXPECT_EQ(f.breaks(), std::vector<double>{2e-3});
  EXPECT_EQ(job.stepLimit, 1e30) << "no limit before the delay";
  accept(2e-3);
  // A frequency of 1e3 has a period of 1e-3, and the step is held to a twelfth of it.
  EXPECT_DOUBLE_EQ(job.stepLimit, 1e-3 / 12);
  // Put back by hand, since otherwise the limit from the previous time point would hide whether
  // noSineBreaks works.
  job.stepLimit = 1e30;
  f.circuit->optionValues->noSineBreaks = 1;
  accept(3e-3);
  EXPECT_EQ(job.stepLimit, 1e30);
}

TEST_F(WaveformBreakTest, NothingDuringThePseudoTransient) {
  // The same list as in ExponentialAsksForBothDelays, so only the pseudo-transient flag can
  // account for the empty result.
  f.set(3, {0, 1, 2e-6, 1e-6, 7e-6, 1e-6});
  f.prepare(stepParams(1e-3, 1e-7));
  f.circuit->inPseudoTransient = true;
  accept(0);
  EXPECT_TRUE(f.breaks().empty());
}

TEST_F(WaveformBreakTest, PwlsAsksForItsNextCornerSoftOrHard) {
  IFparamValue text;
  RefArray<char*> items(1);
  char literal[] = "0 0 1m 1 2m 0";
  items[0] = literal;
  text.setStringVector(items);
  ASSERT_EQ(f.w.setParam(f.circuit, 7, text), 0);
  f.w.setUp(f.circuit, "V1", "Voltage source");
  ASSERT_TRUE(f.errors().empty());
  f.prepare(stepParams(5e-3, 1e-5));
  accept(0);
  int id = 0;
  std::uint8_t flag = 0;
  // Asked directly because breaks() passes null for the flag and returns times only.
  EXPECT_DOUBLE_EQ(devif_GetBreak(f.circuit, 0, &id, &flag, nullptr), 1e-3);
  EXPECT_EQ(flag, 1) << "literal corners are soft breakpoints";
  EXPECT_DOUBLE_EQ(f.at(0.5e-3), 0.5);
  accept(1e-3);
  EXPECT_DOUBLE_EQ(f.breaks().back(), 2e-3);

  WaveformFixture pulse;
  char spec[] = "PULSE period 1m END";
  items[0] = spec;
  text.setStringVector(items);
  pulse.w.setParam(pulse.circuit, 7, text);
  pulse.w.setUp(pulse.circuit, "V2", "Voltage source");
  pulse.prepare(stepParams(5e-3, 1e-5));
  pulse.circuit->time = 0;
  // accept() drives f alone, so this second source gets its time and its call by hand.
  pulse.w.acceptTimePoint(pulse.circuit, "V2");
  EXPECT_DOUBLE_EQ(devif_GetBreak(pulse.circuit, 0, &id, &flag, nullptr), 0.5e-6);
  EXPECT_EQ(flag, 0) << "the corners of a pulse are hard breakpoints";
}

} // namespace
