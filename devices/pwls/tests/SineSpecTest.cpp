// The "sin" waveform: points, cycles, delay modes, damping,
// the frequency ramp, exact values and the parse errors.
#include <gtest/gtest.h>

#include <cmath>

#include "devices/pwls/PwlsCodes.h"
#include "devices/pwls/SinePwlUserSpec.h"
#include "devices/pwls/tests/PwlTestSupport.h"

namespace {

using pwl_test::Points;

constexpr double kPi = 3.141592653589793;

void sine(SinePwlUserSpec& spec, const char* text) {
  YString error;
  EXPECT_EQ(spec.parse(text, error), pwlsOk) << text << ": " << error.c_str();
}

// Starts the spec and collects points until it reports an end or max is reached. The spec is left
// where it stopped, so a test can go on calling nextPoint() from there.
Points points(SinePwlUserSpec& spec, double start, int max) {
  Points out;
  spec.start(start);
  double t = 0, v = 0;
  // The size is tested first, so reaching max does not fetch and lose one more point.
  while (static_cast<int>(out.size()) < max && spec.nextPoint(&t, &v) == 0)
    out.emplace_back(t, v);
  return out;
}

TEST(SineSpec, ThirteenPointsPerCycleOnTheSine) {
  SinePwlUserSpec spec;
  sine(spec, "freq 1k");
  const Points p = points(spec, 0.0, 30);
  ASSERT_EQ(p.size(), 30u) << "endless";
  for (std::size_t n = 0; n < p.size(); ++n) {
    // Thirteen points, counting both ends of the cycle, make twelve steps, so at 1 kHz a step is
    // 1/12000 s. Point 3 falls at 0.25 ms, the top of the sine.
    const double x = n / 12000.0;
    EXPECT_NEAR(p[n].first, x, 1e-15);
    EXPECT_NEAR(p[n].second, std::sin(2 * kPi * 1000 * x), 1e-12) << n;
  }
  EXPECT_FALSE(spec.isPulseType());
}

TEST(SineSpec, CyclesEndExactlyAtTheirTime) {
  SinePwlUserSpec spec;
  sine(spec, "freq 1k cycles 2 peak 2 offset 1");
  const Points p = points(spec, 0.5, 100);
  // Two cycles of twelve steps plus the starting point: 2 * 12 + 1 = 25. The limit of 100 is never
  // reached, so the spec ended by itself.
  ASSERT_EQ(p.size(), 25u);
  EXPECT_DOUBLE_EQ(p.back().first, 0.5 + 2e-3);
  double t = 0, v = 0;
  // The helper has already met the end once; asking again must give the end again and not a new
  // point.
  EXPECT_EQ(spec.nextPoint(&t, &v), pwlsEnd);
}

TEST(SineSpec, ParseErrors) {
  struct Case {
    const char* text;
    int code;
    const char* message;
  };
  // The reciprocal of 1e-320 is too large for a double, so that frequency is refused in the same
  // words as 0. 1e999 is itself out of range and fails as a value. A bad delay_mode is reported
  // under the name 'off_until_delay'.
  const Case cases[] = {
      {"peak 2", 1, "Required parameter in 'SINE' not set: 'freq'"},
      {"freq 1k minpoints 0", 1, "Invalid parameter in 'SINE': 'minpoints' must be greater than 0"},
      {"freq 1k delay_mode x", 3, "Unexpected value after 'off_until_delay': x"},
      {"freq k", 3, "Unexpected value after 'freq': k"},
      // Parameters that would keep the points from moving forward in time.
      {"freq 1k minpoints 1", 1, "Invalid parameter in 'SINE': 'minpoints' must be greater than 1"},
      {"freq 0", 1, "Invalid parameter in 'SINE': 'freq' must be greater than 0"},
      {"freq -1k", 1, "Invalid parameter in 'SINE': 'freq' must be greater than 0"},
      {"freq 1e-320", 1, "Invalid parameter in 'SINE': 'freq' must be greater than 0"},
      {"freq 1k delay 1e999", 3, "Unexpected value after 'delay': 1e999"},
  };
  for (const Case& c : cases) {
    SinePwlUserSpec spec;
    YString error;
    EXPECT_EQ(spec.parse(c.text, error), c.code) << c.text;
    EXPECT_STREQ(error.c_str(), c.message) << c.text;
  }
}

TEST(SineSpec, DelayModes) {
  // The sine of 30 degrees is 0.5, so this is 2 * 0.5 + 0.5 = 1.5.
  const double held = 2 * std::sin(30 * kPi / 180) + 0.5;
  {
    // Mode 0 holds the starting value until the delay.
    SinePwlUserSpec spec;
  // The hold needs two points at 1.5, at 0 and at 1 ms, to draw a flat line; the twelfths of a
  // cycle are then counted from the delay.
  sine(spec, "freq 1k delay 1m peak 2 offset 0.5 phase 30");
    const Points p = points(spec, 0.0, 3);
    EXPECT_DOUBLE_EQ(p[0].first, 0.0);
    EXPECT_DOUBLE_EQ(p[0].second, held);
    EXPECT_DOUBLE_EQ(p[1].first, 1e-3);
    EXPECT_DOUBLE_EQ(p[1].second, held);
    EXPECT_NEAR(p[2].first, 1e-3 + 1.0 / 12000, 1e-15);
    double v = 0;
    EXPECT_EQ(spec.exactValue(0.5e-3, &v), pwlExactNone) << "the hold is a straight line";
    EXPECT_EQ(spec.exactValue(1.5e-3, &v), pwlExactValue);
    // 1.5 ms is half a cycle after the delay, so the angle is 210 degrees and the value 2 * -0.5 +
    // 0.5 = -0.5.
    EXPECT_NEAR(v, 2 * std::sin(30 * kPi / 180 + kPi) + 0.5, 1e-12);
  }
  {
    // Mode 1 is off (the offset) until the delay, with the rise before it.
    SinePwlUserSpec spec;
  sine(spec, "freq 1k delay 1m delay_mode 1 rise 0.1m offset 0.5");
    const Points p = points(spec, 0.0, 3);
    EXPECT_EQ(p[0], std::make_pair(0.0, 0.5));
    // The rise starts at 1 ms - 0.1 ms. The subtraction rounds, so the tolerance leaves room for a
    // few units in the last place.
    EXPECT_NEAR(p[1].first, 0.9e-3, 1e-18);
    EXPECT_DOUBLE_EQ(p[1].second, 0.5);
    EXPECT_DOUBLE_EQ(p[2].first, 1e-3);
    double v = 0;
    EXPECT_EQ(spec.exactValue(0.95e-3, &v), pwlExactNone);
    EXPECT_EQ(spec.exactValue(1.25e-3, &v), pwlExactValue);
    // A quarter of a cycle after the delay the sine is at 1, which gives 1.5 with the offset.
    EXPECT_NEAR(v, std::sin(2 * kPi * 1000 * 0.25e-3) + 0.5, 1e-12);
  }
  {
    // Mode 2 runs the sine from the start as if it had started at the delay.
    SinePwlUserSpec spec;
  sine(spec, "freq 1k delay 0.25m delay_mode 2");
    const Points p = points(spec, 0.0, 1);
    EXPECT_DOUBLE_EQ(p[0].first, 0.0);
    // The sine is a quarter of a cycle short of its delay here, so it starts at -1.
    EXPECT_NEAR(p[0].second, std::sin(2 * kPi * 1000 * -0.25e-3), 1e-12);
    double v = 0;
    // 0.1 ms is before the delay, yet an exact value exists because this mode has no hold.
    EXPECT_EQ(spec.exactValue(0.1e-3, &v), pwlExactValue);
  }
}

TEST(SineSpec, DampingAndExactValuesRelativeToTheStart) {
  SinePwlUserSpec spec;
  sine(spec, "freq 1k damp_coef 1000 phase 90");
  spec.start(2.0);
  double v = 0;
  // One full cycle at phase 90 brings the bare sine back to 1 and leaves only the damping,
  // exp(-1000 * 1e-3). Measured from time 0 instead of the start, the damping would leave
  // practically nothing.
  ASSERT_EQ(spec.exactValue(2.0 + 1e-3, &v), pwlExactValue);
  EXPECT_NEAR(v, std::exp(-1.0), 1e-12) << "falls by e in 1 ms";
}

TEST(SineSpec, RampedFrequency) {
  SinePwlUserSpec spec;
  sine(spec, "freq 1k ramp 1k cycles 1");
  const Points p = points(spec, 0.0, 1000);
  // The end time is the positive root of 1000 t + 1000 t^2 = 1, the moment one cycle is complete.
  // It lies just under 1 ms because the frequency rises.
  EXPECT_DOUBLE_EQ(p.back().first, 2 / (1000 + std::sqrt(1000.0 * 1000.0 + 4000)));
  // The step shrinks as the frequency rises.
  EXPECT_LT(p[12].first - p[11].first, 1.0 / 12000);
  // A falling ramp that reaches zero frequency ends the sine instead of
  // stepping back in time for ever.
  SinePwlUserSpec falling;
  sine(falling, "freq 1k ramp -1meg");
  const Points q = points(falling, 0.0, 100000);
  ASSERT_LT(q.size(), 100000u);
  // 1000 - 1e6 * t reaches 0 at 1 ms, so the last point has to come before that.
  EXPECT_LT(q.back().first, 1e-3);
  for (std::size_t k = 1; k < q.size(); ++k)
    EXPECT_GT(q[k].first, q[k - 1].first);
}

TEST(SineSpec, MarkRestoreAndRestart) {
  SinePwlUserSpec spec;
  sine(spec, "freq 1k");
  const Points first = points(spec, 0.0, 5);
  // start() must clear all progress: the same five points come again exactly.
  EXPECT_EQ(points(spec, 0.0, 5), first);
  double t = 0, v = 0;
  spec.mark();
  spec.nextPoint(&t, &v);
  const double afterMark = t;
  spec.nextPoint(&t, &v);
  // Two points have been taken since mark(), so restore() must go back to the marked place and not
  // just one step. The repeated point is computed from the same state, which allows an exact
  // comparison.
  spec.restore();
  spec.nextPoint(&t, &v);
  EXPECT_EQ(t, afterMark);
}

} // namespace
