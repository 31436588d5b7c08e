// The value a source loads in each analysis mode: "dc" or the time-zero value
// at an operating point, scaled by source stepping and by the pseudo-transient
// ramp, and the time function in a transient.
#include <gtest/gtest.h>

#include "kernel/AnalysisJob.h"
#include "kernel/OptionBlock.h"
#include "devices/load/ModeWord.h"
#include "devices/waveform/tests/WaveformTestSupport.h"

namespace {

using wave_test::WaveformFixture;

class WaveformModeTest : public ::testing::Test {
protected:
  WaveformModeTest() {
    f.set(1, {2, 6, 1e-3, 1e-3});
    f.w.setParam(f.circuit, 0, wave_test::real(4));
  }
  void mode(std::uint32_t word, int analysis) {
    f.circuit->mode = word;
    f.circuit->analysisMode = analysis;
  }
  WaveformFixture f;
};

TEST_F(WaveformModeTest, OperatingPointUsesDcWhenGivenExceptInATransient) {
  mode(modeDcOp, AnalysisDCOP);
  EXPECT_EQ(f.load(), 4.0);
  mode(modeTransientOp, AnalysisTran);
  EXPECT_EQ(f.load(), 2.0) << "a transient's operating point starts from the time-zero value";
  WaveformFixture noDc;
  noDc.set(1, {2, 6, 1e-3, 1e-3});
  noDc.circuit->mode = modeDcOp;
  noDc.circuit->analysisMode = AnalysisDCOP;
  EXPECT_EQ(noDc.load(), 2.0);
}

TEST_F(WaveformModeTest, SourceSteppingScalesTheOperatingPointValue) {
  mode(modeDcOp, AnalysisDCOP);
  f.circuit->sourceFactor = 0.25;
  EXPECT_EQ(f.load(), 1.0);
  mode(modeTransientOp, AnalysisTran);
  EXPECT_EQ(f.load(), 0.5);
}

TEST_F(WaveformModeTest, PseudoTransientRampScalesTheBaseValue) {
  mode(0, AnalysisDCOP);
  f.circuit->inPseudoTransient = true;
  f.circuit->optionValues->ptaRampTime = 1e-3;
  f.circuit->time = 0.25e-3;
  f.circuit->sourceFactor = 0.5; // not applied during the ramp
  EXPECT_EQ(f.load(), 1.0);
  f.circuit->time = 2e-3;
  EXPECT_EQ(f.load(), 4.0) << "the ramp ends at 1";
}

TEST_F(WaveformModeTest, TransientStepsFollowTheTimeFunction) {
  mode(modeTransient, AnalysisTran);
  f.circuit->time = 1.5e-3;
  EXPECT_DOUBLE_EQ(f.load(), 4.0);
  f.circuit->time = 5e-3;
  EXPECT_DOUBLE_EQ(f.load(), 6.0);
}

} // namespace
