// The optimiser's control lines scanned into parameters, start vectors and
// goals, and the fit contribution of each kind of goal and limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "statistics/optimiser/OptimiserSpec.h"

namespace optimiser_spec_test {

TEST(OptimiserSpec, ParameterListsFillTheTableAndTheStartVectors) {
  OptimiserSpec spec;
  spec.scanOptimiserLine(YString("optparams=[ra, rb,rc] optinitvals=[1k 2k] optscript=fit.js"));
  // The name list sets the size of the table. Commas, spaces or both separate its entries, and the
  // shorter list of start values does not cut it down.
  ASSERT_EQ(spec.parameterCount(), 3);
  EXPECT_EQ(spec.parameterName(0).str(), "ra");
  EXPECT_EQ(spec.parameterName(2).str(), "rc");
  // The suffix k multiplies by 1000, and rc, which has no start value, starts at 0.
  EXPECT_EQ(spec.startValues, (std::vector<double>{1000, 2000, 0}));
  // The second start vector is 1.2 times the first, so 1000 gives 1200. Scaling a start of 0 would
  // leave it at 0 and the two vectors equal there, so it gets 0.01 instead.
  EXPECT_EQ(spec.secondValues, (std::vector<double>{1200, 2400, 0.01}));
  EXPECT_EQ(spec.parameter(1).lowerLimit, -1e100);
  EXPECT_EQ(spec.parameter(1).upperLimit, 1e100);
  EXPECT_EQ(spec.script.str(), "fit.js");

  // A second line changes only what it names; its script replaces the first.
  spec.scanOptimiserLine(YString("OPTMINVALS=[100] optmaxvals 5k optscript other"));
  // Keywords match in any case, and a value may follow with or without an equals sign and
  // brackets. Each list here has one entry, so rb keeps its default limits.
  EXPECT_EQ(spec.parameter(0).lowerLimit, 100);
  EXPECT_EQ(spec.parameter(0).upperLimit, 5000);
  EXPECT_EQ(spec.parameter(1).lowerLimit, -1e100);
  EXPECT_EQ(spec.script.str(), "other");

  // Without brackets a list ends at its first comma.
  OptimiserSpec unbracketed;
  unbracketed.scanOptimiserLine(YString("optinitvals=1,2"));
  // Start values alone also create parameters, which then have an empty name.
  EXPECT_EQ(unbracketed.parameterCount(), 1);
  EXPECT_TRUE(unbracketed.parameterName(0).isEmpty());
  // Out of the table: the defaults.
  EXPECT_TRUE(spec.parameterName(-1).isEmpty());
  EXPECT_TRUE(spec.parameterName(3).isEmpty());
  // This spec has no goals, so the index is out of range and gives a default goal, a limit.
  EXPECT_EQ(spec.goal(0).type, 1);
}

TEST(OptimiserSpec, GoalLinesAndTheirDefaults) {
  OptimiserSpec spec;
  // The trailing x keeps "op" from being the last word, so it counts here.
  spec.addGoal(YString("measure=\"max(v(out))\" max=2m min=-1 TYPE=Goal weight=3 analysis=tran1 op x"));
  spec.addGoal(YString("measure=\"v(a)\" type=limit op"));
  spec.addGoal(YString("measure v(b)"));
  const OptimiserGoal& goal = spec.goals[0];
  EXPECT_EQ(goal.measure.str(), "max(v(out))");
  EXPECT_TRUE(goal.hasMax && goal.hasMin);
  EXPECT_EQ(goal.max, 2e-3);
  EXPECT_EQ(goal.min, -1);
  EXPECT_EQ(goal.type, 0);
  EXPECT_EQ(goal.weight, 3);
  EXPECT_EQ(goal.analysis.str(), "tran1");
  EXPECT_TRUE(goal.useOperatingPoint);
  // "op" as the last word counts for nothing; any type word but "goal" is a limit.
  EXPECT_FALSE(spec.goals[1].useOperatingPoint);
  EXPECT_EQ(spec.goals[1].type, 1);
  EXPECT_EQ(spec.goals[2].measure.str(), "v") << "unquoted, the parenthesis ends the word";
  EXPECT_FALSE(spec.goals[2].hasMax || spec.goals[2].hasMin);
  EXPECT_EQ(spec.goals[2].weight, 1);
}

TEST(OptimiserGoal, ContributionsOfGoalsAndLimits) {
  struct Case {
    const char* name;
    int type;
    bool hasMin, hasMax;
    double min, max, weight, value, contribution;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With both bounds the target is their middle: for 1 to 3 and value 4, ((4 - 2) / 2)^2 = 1. With
  // one bound, the distance is divided by the bound's magnitude: for max 2, value 1 gives -(1 / 2)
  // = -0.5 and value 3 gives (1 / 2)^2 = 0.25. The weight multiplies the result.
  const Case cases[] = {
      {"goal inside its range: target at the middle", 0, true, true, 1, 3, 1, 2, 0},
      {"goal off target: quadratic over the target", 0, true, true, 1, 3, 1, 4, 1},
      {"goal of a range around 0 has scale 1", 0, true, true, -1, 1, 2, 0.5, 0.5},
      {"max only, good side: linear reward", 0, false, true, 0, 2, 1, 1, -0.5},
      {"max only, bad side: quadratic", 0, false, true, 0, 2, 1, 3, 0.25},
      {"negative max, good side: still a reward", 0, false, true, 0, -2, 1, -3, -0.5},
      {"negative max, bad side: a penalty", 0, false, true, 0, -2, 1, -1, 0.25},
      {"min 0 has scale 1", 0, true, false, 0, 0, 2, 5, -10},
      {"min only, bad side", 0, true, false, 2, 0, 1, 1, 0.25},
      {"limit: bounds inclusive", 1, true, true, 1, 2, 4, 2, 0},
      {"limit violated: its weight", 1, true, true, 1, 2, 4, 2.5, 4},
      {"max-only limit", 1, false, true, 0, 2, 4, 3, 4},
      {"min-only limit", 1, true, false, 2, 0, 4, 3, 0},
      {"a value that is no number violates a limit", 1, true, true, 1, 2, 4, nan, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptimiserGoal goal;
    goal.type = c.type;
    goal.hasMin = c.hasMin;
    goal.hasMax = c.hasMax;
    // Bounds are set even when their flag is off, so an unused one must be ignored: the min-only
    // limit has max 0 and value 3, yet contributes 0.
    goal.min = c.min;
    goal.max = c.max;
    goal.weight = c.weight;
    EXPECT_DOUBLE_EQ(goal.contributionOf(c.value), c.contribution);
  }
}

} // namespace optimiser_spec_test
