// Source waveforms: the value of every kind at a table of times against its
// definition, the defaults that preparation fills in, and the edge warnings.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/SimErrorCode.h"
#include "devices/waveform/tests/WaveformTestSupport.h"

namespace {

using wave_test::stepParams;
using wave_test::WaveformFixture;

constexpr double kPi = 3.141592653589793;

struct TimeValue {
  double t;
  double v;
};

void expectValues(WaveformFixture& f, std::initializer_list<TimeValue> table, const char* what) {
  for (const TimeValue& tv : table)
    EXPECT_NEAR(f.at(tv.t), tv.v, 1e-12 * (1 + std::fabs(tv.v))) << what << " at t = " << tv.t;
}

TEST(WaveformValue, PulseCornersAndRepeat) {
  WaveformFixture f;
  ASSERT_EQ(f.set(1, {0, 5, 1e-6, 1e-6, 2e-6, 3e-6, 10e-6}), OK);
  f.prepare(stepParams(1e-3, 1e-6));
  expectValues(f,
               {{0, 0}, {1e-6, 0}, {1.5e-6, 2.5}, {2e-6, 5}, {5e-6, 5}, {6e-6, 2.5}, {7e-6, 0}, {9e-6, 0},
                // t' equal to the period is not wrapped and gives val0.
                {11e-6, 0},
                {11.5e-6, 2.5}, {25e-6, 5}},
               "pulse");
}

TEST(WaveformValue, PulseDefaultsOutsideATransient) {
  WaveformFixture f;
  ASSERT_EQ(f.set(1, {1, 3}), OK);
  // Evaluated before any transient: tstep 2e-5, high for ever, no repeat.
  expectValues(f, {{0, 1}, {1e-5, 2}, {2e-5, 3}, {1.0, 3}, {1e6, 3}}, "val0 and val1 only");
  EXPECT_EQ(f.w.coefficients, (std::vector<double>{1, 3, 0, 2e-5, 2e-5, 1e100, 1e100}));
  EXPECT_TRUE(f.warnings().empty());
}

TEST(WaveformValue, PulseEdgesBelowTheFloorStep) {
  struct Case {
    std::vector<double> list;
    double floorStep;
    std::vector<double> prepared; // td, rise, fall, width
    std::vector<std::string> warnings;
  };
  const double f = 1e-12;
  const Case cases[] = {
      {{0, 1, 0, 0, -1}, f, {0, 1e-6, 1e-6, 1e100}, {}},
      {{0, 1, 0, 50 * f, 1e-9}, f, {0, 100 * f, 1e-9, 1e100},
       {"Instance 'V1': rise time cannot be set to less than 1e-10. (100 x minimum time step). Overriding to 1e-10"}},
      {{0, 1, 0, 1e-9, 10 * f, 2e-9}, f, {0, 1e-9, 100 * f, 2e-9},
       {"Instance 'V1': fall time cannot be set to less than 1e-10. (100 x minimum time step). Overriding to 1e-10"}},
      {{0, 1, 0, 1e-9, 1e-9, 10 * f}, f, {0, 1e-9, 1e-9, 0},
       {"Instance 'V1': period cannot be set to non-zero value less than 1e-10. (100 x minimum time step). Setting "
        "to zero"}},
      {{0, 1, 0, 1e-30, 1e-30, 1e-30}, 0.0, {0, 1e-30, 1e-30, 1e-30}, {}},
      // A negative delay moves into (-period, 0].
      {{0, 1, -15e-6, 1e-6, 1e-6, 3e-6, 10e-6}, 0.0, {-5e-6, 1e-6, 1e-6, 3e-6}, {}},
  };
  for (const Case& c : cases) {
    WaveformFixture w;
    ASSERT_EQ(w.set(1, c.list), OK);
    w.prepare(stepParams(1e-3, 1e-6, c.floorStep));
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(w.w.coefficients[k + 2], c.prepared[k], 1e-20 + 1e-12 * std::fabs(c.prepared[k])) << k;
    EXPECT_EQ(w.warnings(), c.warnings);
  }
  // A zero width: the fall follows the rise at once.
  WaveformFixture z;
  z.set(1, {0, 1, 0, 1e-9, 1e-9, 10e-12});
  z.prepare(stepParams(1e-3, 1e-6, 1e-12));
  expectValues(z, {{0.5e-9, 0.5}, {1e-9, 1}, {1.5e-9, 0.5}, {2e-9, 0}}, "zero width");
}

TEST(WaveformValue, SineHoldsUntilTheDelayAndDamps) {
  WaveformFixture f;
  ASSERT_EQ(f.set(2, {1, 2, 1e3, 1e-3, 100, 90}), OK);
  f.prepare(stepParams(1e-2, 1e-5));
  auto sine = [](double t) { return 1 + 2 * std::sin(2 * kPi * (0.25 + 1e3 * (t - 1e-3))) * std::exp(-(t - 1e-3) * 100); };
  expectValues(f, {{0, 3}, {0.5e-3, 3}, {1e-3, 3}, {1.1e-3, sine(1.1e-3)}, {2.3e-3, sine(2.3e-3)}}, "sine");
  WaveformFixture zero;
  zero.set(2, {0, 1, 0});
  zero.prepare(stepParams(4e-3, 1e-5));
  EXPECT_DOUBLE_EQ(zero.w.coefficients[2], 250.0) << "freq 0 uses 1/tstop";
  EXPECT_NEAR(zero.at(1e-3), 1.0, 1e-12);
}

TEST(WaveformValue, ExponentialAndItsDefaults) {
  WaveformFixture f;
  ASSERT_EQ(f.set(3, {1, 3, 1e-6, 2e-6, 5e-6, 1e-6}), OK);
  f.prepare(stepParams(1e-3, 1e-6));
  auto rising = [](double t) { return 1 + 2 * (1 - std::exp(-(t - 1e-6) / 2e-6)); };
  expectValues(f,
               {{0, 1}, {1e-6, 1}, {3e-6, rising(3e-6)}, {5e-6, rising(5e-6)},
                {7e-6, rising(7e-6) - 2 * (1 - std::exp(-2.0))}},
               "exp");
  WaveformFixture d;
  d.set(3, {0, 1});
  d.prepare(stepParams(1e-3, 4e-6));
  EXPECT_EQ(d.w.coefficients, (std::vector<double>{0, 1, 0, 4e-6, 4e-6, 4e-6})) << "td1 0, tau1 = tau2 = td2 = tstep";
}

TEST(WaveformValue, FrequencyModulatedSine) {
  WaveformFixture f;
  ASSERT_EQ(f.set(9, {0.5, 2, 1e6, 3, 1e4}), OK);
  f.prepare(stepParams(1e-3, 1e-6));
  for (double t : {0.0, 1.3e-7, 2.9e-5}) {
    const double expected = 0.5 + 2 * std::sin(2 * kPi * 1e6 * t + 3 * std::sin(2 * kPi * 1e4 * t));
    EXPECT_NEAR(f.at(t), expected, 1e-12) << t;
  }
  WaveformFixture d;
  d.set(9, {0, 1});
  d.prepare(stepParams(2e-3, 1e-6));
  EXPECT_EQ(d.w.coefficients, (std::vector<double>{0, 1, 500, 0, 500}));
}

TEST(WaveformValue, PiecewiseLinear) {
  WaveformFixture f;
  ASSERT_EQ(f.set(4, {1e-3, 1, 2e-3, 3, 4e-3, -1}), OK);
  expectValues(f, {{0, 1}, {1e-3, 1}, {1.5e-3, 2}, {2e-3, 3}, {3e-3, 1}, {4e-3, -1}, {9e-3, -1}}, "pwl");
  // After the breakpoints moved the search index on, an earlier time is
  // still found from the first point.
  f.w.pwlIndex = 4;
  EXPECT_DOUBLE_EQ(f.at(1.5e-3), 2.0);
  EXPECT_DOUBLE_EQ(f.at(3e-3), 1.0);
}

TEST(WaveformValue, DcValueForEveryOtherKind) {
  WaveformFixture f;
  EXPECT_EQ(f.w.setParam(f.circuit, 0, wave_test::real(2.5)), OK);
  EXPECT_EQ(f.at(0), 2.5);
  EXPECT_EQ(f.at(1), 2.5);
}

// An evaluation before the transient prepared the waveform with the default
// step settings; the transient start prepares it again with its own.
TEST(WaveformValue, EveryTransientStartPreparesAgain) {
  WaveformFixture f;
  f.set(1, {0, 1});
  f.at(0);
  EXPECT_DOUBLE_EQ(f.w.coefficients[3], 2e-5);
  f.prepare(stepParams(1e-6, 1e-9));
  EXPECT_DOUBLE_EQ(f.w.coefficients[3], 1e-9);
  EXPECT_DOUBLE_EQ(f.at(0.5e-9), 0.5);
  f.prepare(stepParams(1e-3, 1e-7));
  EXPECT_DOUBLE_EQ(f.w.coefficients[3], 1e-7) << "a second sweep point prepares with its own step";
  WaveformFixture s;
  s.set(2, {0, 1});
  s.at(0);
  s.prepare(stepParams(2e-3, 1e-6));
  EXPECT_DOUBLE_EQ(s.w.coefficients[2], 500.0);
  // A parameter set after preparation applies to the user's values.
  s.w.setParam(s.circuit, 18, wave_test::real(0.25));
  s.prepare(stepParams(2e-3, 1e-6));
  EXPECT_DOUBLE_EQ(s.at(0), 0.25);
}

} // namespace
