// Step control pieces of the transient loop: fitting a step to a breakpoint,
// the step proposed by the truncation error and its limits, and the time
// accumulated in binary128 over a million steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/OptionBlock.h"
#include "analysis/transient/TranLoop.h"
#include "analysis/transient/TruncationPass.h"
#include "analysis/tests/EngineFixture.h"
#include "loadservices/TruncData.h"

using namespace engine_test;

namespace {

TEST(FitStepToBreak, StretchesShortensOrLeavesTheStep) {
  const double time = 1e-3, spacing = 1e-9;
  // The last ratio row needs care: with a step of 0.5e-9 the breakpoint at 0.75e-9 lies only
  // 0.25e-9 past the end, a quarter of the spacing, so the spacing rule alone would accept it. The
  // ratio 0.75 / 0.5 = 1.5 is what must turn it down.
  const struct {
    const char* what;
    double step;
    double breakAfter; // breakpoint - time
    bool fitted;
    double expected;
  } cases[] = {
      {"inside the step shortens it", 1e-6, 0.4e-6, true, 0.4e-6},
      {"never below a tenth of the spacing", 1e-6, 1e-12, true, 1e-10},
      {"0.4 spacing beyond is reached by stretching", 2e-9, 2e-9 + 0.4e-9, true, 2.4e-9},
      {"more than a spacing beyond is not fitted", 2e-9, 2e-9 + 1.5e-9, false, 0},
      {"1.5 steps or more away is not fitted", 0.5e-9, 0.75e-9, false, 0},
      {"exactly at the end of the step", 1e-6, 1e-6, true, 1e-6},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const double breakTime = time + t.breakAfter;
    double step = -1;
    ASSERT_EQ(CKTfitStepToBreak(breakTime, time, t.step, spacing, &step), t.fitted);
    if (!t.fitted)
      continue;
    // Doubles near 1e-3 are about 2.2e-19 apart, so breakTime - time can be off by 1e-19. Against
    // the 2.4e-9 step that is about 5e-11 relative, which the 1e-9 bound lets through.
    EXPECT_NEAR(step, t.expected, 1e-9 * t.expected + 1e-24);
    // Leaves out the row held at 1e-10, whose step ends far past a breakpoint 1e-12 away and so
    // says nothing about rounding.
    if (t.expected == t.breakAfter) {
      EXPECT_GE(time + step, breakTime) << "the step reaches the breakpoint after rounding";
    }
  }
}

TEST(FitStepToBreak, TheNudgeMakesTimePlusStepReachTheBreakpoint) {
  for (double time : {1e-3, 0.1 + 0.2, 12345.678}) {
    for (double distance : {1e-7, 3e-9, 0.1}) {
      const double breakTime = time + distance;
      double step = 0;
      // The step is twice the distance, so the breakpoint always falls halfway inside it, and a
      // spacing of 1e-15 keeps the tenth-of-spacing minimum far below every distance tried.
      ASSERT_TRUE(CKTfitStepToBreak(breakTime, time, 2 * distance, 1e-15, &step));
      EXPECT_GE(time + step, breakTime) << time << " " << distance;
      // The nudge may cost only a few rounding units of the breakpoint time: at 12345.678 the
      // bound is about 1.1e-11.
      EXPECT_LE(step - (breakTime - time), 4 * std::numeric_limits<double>::epsilon() * breakTime);
    }
  }
}

// The circuit time is kept in binary128: a million steps of a step that has no
// exact double form land on the exact product.
TEST(TranTime, NoDriftOverAMillionSteps) {
  EngineCircuit c;
  c->resetTime();
  const double step = 1e-9 / 3;
  double naive = 0;
  for (int k = 0; k < 1000000; ++k) {
    c->advanceTime(step);
    naive += step;
  }
  // A double has 53 significant bits and a million needs 20, so the product and every partial sum
  // fit in the 113 bits of binary128. Only the final cast rounds.
  const double exact = static_cast<double>(Quad(step) * 1000000);
  EXPECT_EQ(c->time, exact);
  // If plain doubles gave the same sum, the equality above would not show that the wider type
  // matters.
  EXPECT_NE(naive, exact) << "plain double accumulation does drift";
}

class TruncationStep : public ::testing::Test {
protected:
  TruncationStep() {
    c->integMethod = 1;
    c->integOrder = 1;
    c.options().trtol = 7;
  }
  // Builds the result of a truncation pass by hand, so a test can choose error and tolerance
  // without devices producing them. The state index 3 is non-negative, which marks that a worst
  // state was found.
  TruncData worst(double error, double tol, double roundoff = 0) {
    TruncData data;
    data.worstState = 3;
    data.worstName = "c1";
    data.worstError = error;
    data.worstTol = tol;
    data.worstRoundoff = roundoff;
    return data;
  }
  EngineCircuit c;
};

// Orders 1 and 2 weigh the divided difference by the error constant; the
// Gear orders above 2 weigh the derivative, (n + 1)! times the difference.
TEST_F(TruncationStep, ProposalIsTheRootOfTheToleranceRatio) {
  // Worked by hand for method 1: at order 1 the ratio is 7e-6 / (0.5 * 2e-3) = 7e-3 and its square
  // root about 0.084; at order 2 it is 0.042 and its cube root about 0.348.
  const struct {
    int method;
    int order;
    double constant;
    double weight;
  } cases[] = {{1, 1, 0.5, 1},         {1, 2, 0.08333333333, 1}, {2, 1, 0.5, 1},
               {2, 2, 0.2222222222, 1}, {2, 3, 0.1363636364, 24}, {2, 4, 0.096, 120},
               {2, 5, 0.07299270073, 720}, {2, 6, 0.0583090379, 5040}, {3, 1, 1.0, 1}};
  for (const auto& t : cases) {
    SCOPED_TRACE(std::to_string(t.method) + "/" + std::to_string(t.order));
    c->integMethod = t.method;
    c->integOrder = t.order;
    TruncData data = worst(2e-3, 1e-6);
    CKTtruncProposeStep(c, &data);
    const double r = 7 * 1e-6 / (t.constant * t.weight * 2e-3);
    const double expected = t.order == 1 ? std::sqrt(r) : std::pow(r, 1.0 / (t.order + 1));
    EXPECT_DOUBLE_EQ(data.limitedStep, expected);
    EXPECT_DOUBLE_EQ(data.limitThreshold, expected);
  }
}

TEST_F(TruncationStep, DifferenceWithinRoundingNoiseProposesNoLimit) {
  // The error equals its own roundoff estimate, so it carries no information, and the proposal
  // becomes 1e30, a step too long to limit anything.
  TruncData data = worst(1e-20, 1.0, 1e-20);
  CKTtruncProposeStep(c, &data);
  EXPECT_EQ(data.limitedStep, 1e30);
  // Without the floor the proposal would be about 3.7e75; with 1e-100 in place of 1e-300 it is
  // about 3.7e-25, so the two outcomes cannot be confused.
  TruncData tiny = worst(1e-300, 1e-150);
  CKTtruncProposeStep(c, &tiny);
  EXPECT_DOUBLE_EQ(tiny.limitedStep, std::sqrt(7 * 1e-150 / (0.5 * 1e-100))) << "the error floor 1e-100";
}

TEST_F(TruncationStep, LimitsArePairedAndRaisedToTheMinimumLteStep) {
  double limits[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  const char* name = nullptr;
  TruncData data = worst(2e-3, 1e-6);
  ASSERT_EQ(CKTtruncLimitStep(c, &data, limits, &name), 0);
  EXPECT_STREQ(name, "c1");
  EXPECT_DOUBLE_EQ(limits[0], std::sqrt(7e-6 / 1e-3));
  EXPECT_EQ(limits[0], limits[1]);
  EXPECT_TRUE(eventNames(c).empty());

  // Raised to the minimum: the event that is not full-report-only only with
  // "reportLteLimit", the other one only under a full event report.
  c.options().minLteTime = 1.0;
  TruncData again = worst(2e-3, 1e-6);
  ASSERT_EQ(CKTtruncLimitStep(c, &again, limits, &name), 0);
  // The proposal is still about 0.084, and both entries must end at the minimum of 1.0, not just
  // the first.
  EXPECT_EQ(limits[0], 1.0);
  EXPECT_EQ(limits[1], 1.0);
  EXPECT_TRUE(eventNames(c).empty());
  c.options().reportLteLimit = 1;
  // Puts the pair back below the minimum of 1.0 before the call that has to log.
  limits[0] = limits[1] = 0.5;
  ASSERT_EQ(CKTtruncLimitStep(c, &again, limits, &name), 0);
  // Comparing the whole list also proves that the event reserved for full reports stays out.
  EXPECT_EQ(events(c), std::vector<std::string>{"LTE limited;c1," + std::string(YString(again.limitedStep).c_str()) +
                                                "," + std::string(YString(again.limitThreshold).c_str())});
}

TEST_F(TruncationStep, WithoutAWorstStateOnlyTheMinimumActs) {
  double limits[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  const char* name = nullptr;
  TruncData data;
  ASSERT_EQ(CKTtrunc(c, &data), 0);
  ASSERT_EQ(CKTtruncLimitStep(c, &data, limits, &name), 0);
  EXPECT_EQ(name, nullptr);
  // The pair comes down from infinity to 1e30 even though no state proposed a step.
  EXPECT_EQ(limits[0], 1e30);
  EXPECT_EQ(limits[1], 1e30);
}

TEST_F(TruncationStep, PseudoTransientWithoutLteLeavesThePairAlone) {
  c->inPseudoTransient = true;
  c.options().ptaEnableLte = 0;
  // Two different values, so that copying one entry over the other would show as well as
  // overwriting both.
  double limits[2] = {5.0, 6.0};
  const char* name = nullptr;
  TruncData data = worst(2e-3, 1e-6);
  EXPECT_EQ(CKTtruncLimitStep(c, &data, limits, &name), 0);
  EXPECT_EQ(limits[0], 5.0);
  EXPECT_EQ(limits[1], 6.0);
  EXPECT_EQ(name, nullptr);
}

} // namespace
