// The bookkeeping of an optimisation without simulating: trials outside the
// limits are refused, failed trials finish it, and there are no results
// before the first valued trial.
#include <gtest/gtest.h>

#include "statistics/optimiser/OptimiserRun.h"

namespace optimiser_bookkeeping_test {

YRef<OptimiserSpec> specOf(const char* line) {
  auto spec = YRef<OptimiserSpec>::make();
  spec->scanOptimiserLine(YString(line));
  return spec;
}

TEST(OptimiserRun, TrialsOutsideTheLimitsAreNotSimulated) {
  // The second vertex of the first simplex is 1.2 x 10 = 12, above the limit.
  OptimiserRun run(specOf("optparams=[r] optinitvals=[10] optmaxvals=[11]"));
  ASSERT_TRUE(run.nextTrial()) << "the start point";
  EXPECT_EQ(run.currentValues()[0], 10);
  run.setTrialValue(1);
  EXPECT_FALSE(run.nextTrial());
  EXPECT_EQ(run.currentValues()[0], 10) << "a refused trial's value is not taken";
}

TEST(OptimiserRun, FailedTrialsInARowFinishTheRunAndAValuedOneResetsTheCount) {
  OptimiserRun one(specOf("optparams=[r] optinitvals=[10]"));
  ASSERT_TRUE(one.nextTrial());
  one.penaliseTrial();
  EXPECT_TRUE(one.isFinished()) << "one parameter: one failure ends it";

  OptimiserRun two(specOf("optparams=[a,b] optinitvals=[1,2]"));
  two.nextTrial();
  two.penaliseTrial();
  two.nextTrial();
  two.setTrialValue(3);
  two.nextTrial();
  two.penaliseTrial();
  EXPECT_FALSE(two.isFinished());
  two.nextTrial();
  two.penaliseTrial();
  EXPECT_TRUE(two.isFinished());
}

TEST(OptimiserRun, NoResultsBeforeTheFirstValuedTrialAndRecordsStartAtZero) {
  OptimiserRun run(specOf("optparams=[r] optinitvals=[10]"));
  auto results = YRef<OptimiserResults>::make();
  EXPECT_FALSE(run.getResults(results));
  EXPECT_EQ(results->step, 0);
  EXPECT_EQ(results->fit, 0);
  EXPECT_FALSE(results->finished);
  EXPECT_TRUE(results->parameters.empty());
}

} // namespace optimiser_bookkeeping_test
