// The simplex search driven one trial at a time: it finds the minimum of
// smooth functions from poor starts, in both ways of starting it, and stops
// at its trial limit when a function has no minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/support/NelderMeadContext.h"

namespace nelder_mead_test {

using Function = std::function<double(const double*)>;

// Drives the search as the netlist form does: ask first, value afterwards.
int minimise(NelderMeadContext& search, const Function& f) {
  int calls = 0;
  while (!search.converged && !search.limitReached()) {
    const double* p = search.getNextTrial();
    search.trialValue = f(p + 1);
    ++calls;
  }
  return calls;
}

TEST(NelderMeadContext, FindsTheMinimumOfSmoothFunctionsFromAPoorStart) {
  struct Case {
    const char* name;
    int n;
    double start[2];
    Function f;
    double minimum[2];
  };
  const Case cases[] = {
      {"one parameter", 1, {1000, 0}, [](const double* x) { return (x[0] - 3000) * (x[0] - 3000); }, {3000, 0}},
      {"two coupled parameters", 2, {1, 1},
       [](const double* x) { return std::pow(x[0] - 5, 2) + 10 * std::pow(x[1] + 2 - 0.1 * x[0], 2); }, {5, -1.5}},
      {"banana valley", 2, {-1.2, 1},
       [](const double* x) { return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2); }, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double second[2];
    for (int i = 0; i < c.n; ++i)
      second[i] = c.start[i] * 1.2;
    NelderMeadContext search(c.n, 0.01, c.start, second);
    minimise(search, c.f);
    ASSERT_TRUE(search.converged);
    for (int i = 0; i < c.n; ++i)
      EXPECT_NEAR(search.getBestValues()[i], c.minimum[i], 1e-3 * (1 + std::fabs(c.minimum[i])));
  }
}

TEST(NelderMeadContext, TheFirstTrialIsTheStartPointUnlessItsValueIsGivenFirst) {
  const double start[] = {2, 7};
  const double second[] = {2.4, 8.4};
  NelderMeadContext asked(2, 0.01, start, second);
  const double* first = asked.getNextTrial();
  EXPECT_EQ(first[1], 2);
  EXPECT_EQ(first[2], 7);

  // The sweep form simulates the start point itself and hands its value in
  // before its first call: the search goes on with the other vertices.
  NelderMeadContext told(2, 0.01, start, second);
  told.trialValue = 5;
  const double* next = told.getNextTrial();
  EXPECT_EQ(next[1], 2.4);
  EXPECT_EQ(next[2], 7);
}

TEST(NelderMeadContext, AFunctionWithoutMinimumEndsAtTheTrialLimit) {
  const double start[] = {1};
  const double second[] = {1.2};
  NelderMeadContext search(1, 0.01, start, second);
  const int calls = minimise(search, [](const double* x) { return -x[0]; });
  EXPECT_FALSE(search.converged);
  EXPECT_EQ(calls, search.trialLimit);
  EXPECT_EQ(search.trialLimit, 200);
}

TEST(NelderMeadContext, PenalisedTrialsSteerAwayAndNoParametersMeansNothingToSearch) {
  // Points beyond 10 get the penalty the optimiser gives out-of-limit trials.
  const double start[] = {1};
  const double second[] = {1.2};
  NelderMeadContext search(1, 0.01, start, second);
  minimise(search, [](const double* x) { return x[0] > 10 ? 1e100 : -x[0]; });
  ASSERT_TRUE(search.converged);
  EXPECT_NEAR(search.getBestValues()[0], 10, 1e-3);

  NelderMeadContext empty(0, 0.01, nullptr, nullptr);
  EXPECT_TRUE(empty.converged);
}

} // namespace nelder_mead_test
