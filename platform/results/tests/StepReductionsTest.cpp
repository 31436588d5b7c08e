// Reductions of one step's values to one value, against closed forms.
#include "platform/results/StepReductions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using C = std::complex<double>;

struct Samples {
  std::vector<double> x;
  std::vector<C> y;
};

// f at n points evenly spaced from a to b.
Samples sampled(double a, double b, int n, const std::function<double(double)>& f) {
  Samples s;
  for (int k = 0; k < n; ++k) {
    const double x = a + (b - a) * k / (n - 1);
    s.x.push_back(x);
    s.y.emplace_back(f(x), 0.0);
  }
  return s;
}

constexpr double kPi = std::numbers::pi;

// A half sine wave and an RC step response on fine grids: the trapezoidal
// rule is within 1e-6 of the integrals, linear interpolation within 1e-6 of
// the values.
TEST(StepReductions, AgainstClosedForms) {
  const Samples sine = sampled(0.0, kPi, 4001, [](double x) { return std::sin(x); });
  const Samples step = sampled(0.0, 5.0, 5001, [](double x) { return 1.0 - std::exp(-x); });
  const double e5 = std::exp(-5.0);
  struct Case {
    const char* name;
    const Samples& s;
    std::function<double(StepX, StepY)> reduce;
    double expected;
  };
  const auto crossing = [](double level, CrossDirection direction) {
    return [level, direction](StepX x, StepY y) { return vec_StepCrossing(x, y, level, direction).value_or(-1.0); };
  };
  const auto at = [](double where) {
    return [where](StepX x, StepY y) { return vec_StepValueAt(x, y, where).value_or(C(-1.0)).real(); };
  };
  const Case cases[] = {
      {"sine max", sine, [](StepX, StepY y) { return vec_StepMax(y); }, 1.0},
      {"sine min", sine, [](StepX, StepY y) { return vec_StepMin(y); }, 0.0},
      {"sine pp", sine, [](StepX, StepY y) { return vec_StepPeakToPeak(y); }, 1.0},
      {"sine integral", sine, [](StepX x, StepY y) { return vec_StepIntegral(x, y).real(); }, 2.0},
      {"sine mean", sine, [](StepX x, StepY y) { return vec_StepMean(x, y).real(); }, 2.0 / kPi},
      {"sine rms", sine, [](StepX x, StepY y) { return vec_StepRms(x, y); }, std::sqrt(0.5)},
      {"sine at pi/6", sine, at(kPi / 6), 0.5},
      {"sine rises through 0.5", sine, crossing(0.5, CrossDirection::Rise), kPi / 6},
      {"sine falls through 0.5", sine, crossing(0.5, CrossDirection::Fall), 5 * kPi / 6},
      {"sine crosses 0.5 first rising", sine, crossing(0.5, CrossDirection::Either), kPi / 6},
      {"step integral", step, [](StepX x, StepY y) { return vec_StepIntegral(x, y).real(); }, 4.0 + e5},
      {"step mean", step, [](StepX x, StepY y) { return vec_StepMean(x, y).real(); }, (4.0 + e5) / 5.0},
      // (1 - e^-x)^2 integrates to x + 2 e^-x - e^-2x / 2 - 3/2.
      {"step rms", step, [](StepX x, StepY y) { return vec_StepRms(x, y); },
       std::sqrt((5.0 + 2.0 * e5 - std::exp(-10.0) / 2.0 - 1.5) / 5.0)},
      {"step crosses half at ln 2", step, crossing(0.5, CrossDirection::Rise), std::numbers::ln2},
      {"step at 1", step, at(1.0), 1.0 - std::exp(-1.0)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.reduce(c.s.x, c.s.y), c.expected, 1e-6) << c.name;
}

// Few points, where the rules show exactly: interpolation on a descending
// axis, a level met at a point, one point, no crossing, complex means, NaN.
TEST(StepReductions, EdgesOfTheRules) {
  const std::vector<double> down = {2.0, 1.0, 0.0};
  const std::vector<C> up = {C(0.0), C(1.0), C(2.0)};
  EXPECT_EQ(vec_StepValueAt(down, up, 0.5), C(1.5));
  EXPECT_EQ(vec_StepValueAt(down, up, 2.0), C(0.0));
  EXPECT_FALSE(vec_StepValueAt(down, up, 2.5));
  // A level reached at a point is crossed there, rising; never falling.
  const std::vector<double> x = {0.0, 1.0, 2.0};
  EXPECT_EQ(vec_StepCrossing(x, up, 1.0, CrossDirection::Rise), 1.0);
  EXPECT_FALSE(vec_StepCrossing(x, up, 1.0, CrossDirection::Fall));
  EXPECT_FALSE(vec_StepCrossing(x, up, 3.0, CrossDirection::Either));
  // A straight line: the trapezoids are exact.
  EXPECT_EQ(vec_StepIntegral(x, up), C(2.0));
  EXPECT_EQ(vec_StepMean(x, up), C(1.0));
  // Complex values: the integral and the mean are complex, rms of |y|.
  const std::vector<C> turning = {C(1.0, 1.0), C(1.0, -1.0), C(1.0, 1.0)};
  EXPECT_EQ(vec_StepMean(x, turning), C(1.0, 0.0));
  EXPECT_DOUBLE_EQ(vec_StepRms(x, turning), std::sqrt(2.0));
  // One point: its value; a span of no width gives the plain mean.
  const std::vector<double> one = {3.0};
  const std::vector<C> single = {C(-2.0)};
  EXPECT_EQ(vec_StepIntegral(one, single), C(0.0));
  EXPECT_EQ(vec_StepMean(one, single), C(-2.0));
  EXPECT_EQ(vec_StepRms(one, single), 2.0);
  EXPECT_EQ(vec_StepValueAt(one, single, 3.0), C(-2.0));
  EXPECT_FALSE(vec_StepValueAt(one, single, 2.0));
  EXPECT_EQ(vec_StepMean(std::vector<double>{1.0, 1.0}, std::vector<C>{C(1.0), C(3.0)}), C(2.0));
  // A NaN among the values is no extreme to skip.
  const std::vector<C> broken = {C(1.0), C(std::numeric_limits<double>::quiet_NaN()), C(3.0)};
  EXPECT_TRUE(std::isnan(vec_StepMax(broken)));
  EXPECT_TRUE(std::isnan(vec_StepPeakToPeak(broken)));
}

} // namespace
