// The random noise waveform: table length and layout, the start and stop
// times, extension as time runs past the table, errors, and the generator.
#include <gtest/gtest.h>

#include <cmath>

#include "devices/waveform/tests/WaveformTestSupport.h"

namespace {

using wave_test::stepParams;
using wave_test::WaveformFixture;

double pointTime(const SourceWaveform& w, int i) { return w.coefficients[static_cast<std::size_t>(2 * i)]; }
double pointValue(const SourceWaveform& w, int i) { return w.coefficients[static_cast<std::size_t>(2 * i + 1)]; }

TEST(NoiseWaveform, TableReachesTwoIntervalsPastTheStopTime) {
  WaveformFixture f;
  ASSERT_EQ(f.set(8, {1e-6, 1}), 0);
  ASSERT_EQ(f.prepare(stepParams(1e-3, 1e-6)), 0);
  EXPECT_EQ(f.w.kind, wavePwl);
  EXPECT_EQ(f.w.preparedKind, waveNoise);
  ASSERT_EQ(f.w.count, 2 * 1003);
  EXPECT_EQ(pointTime(f.w, 0), 0.0);
  EXPECT_NEAR(pointTime(f.w, 1002), 1.002e-3, 1e-15);
  EXPECT_EQ(pointValue(f.w, 1002), 0.0) << "the table ends at 0";
  // The values are random with a standard deviation of about
  // (1 + factor) x amplitude / sqrt(1 + ...): loosely bounded here.
  double sum = 0, squares = 0;
  for (int i = 0; i < 1002; ++i) {
    sum += pointValue(f.w, i);
    squares += pointValue(f.w, i) * pointValue(f.w, i);
  }
  EXPECT_LT(std::fabs(sum / 1002), 0.3);
  EXPECT_GT(squares / 1002, 0.5);
  EXPECT_LT(squares / 1002, 2.5);
  // The source between points is the straight line (the point times are
  // sums of the interval, so the midpoint's fraction is 0.5 within rounding).
  const double mid = f.at(0.5e-6);
  EXPECT_NEAR(mid, 0.5 * (pointValue(f.w, 0) + pointValue(f.w, 1)), 1e-12);
}

TEST(NoiseWaveform, StartTimeBeginsWithTwoZeroPoints) {
  WaveformFixture f;
  f.set(8, {1e-6, 1, 1e-4});
  f.prepare(stepParams(1e-3, 1e-6));
  EXPECT_EQ(pointTime(f.w, 0), 0.0);
  EXPECT_EQ(pointValue(f.w, 0), 0.0);
  EXPECT_EQ(pointTime(f.w, 1), 1e-4);
  EXPECT_EQ(pointValue(f.w, 1), 0.0);
  EXPECT_NEAR(pointTime(f.w, 2), 1.01e-4, 1e-18);
  EXPECT_EQ(f.at(0.5e-4), 0.0);
}

TEST(NoiseWaveform, StopTimeEndsTheTableForGood) {
  WaveformFixture f;
  f.set(8, {1e-6, 1, 0, 5e-4});
  f.prepare(stepParams(1e-3, 1e-6));
  const int points = f.w.count / 2;
  EXPECT_NEAR(pointTime(f.w, points - 1), 5e-4, 1e-15);
  EXPECT_EQ(f.at(0.9e-3), 0.0);
  EXPECT_EQ(f.w.count / 2, points) << "never extended";
}

TEST(NoiseWaveform, ExtendsAsTimeRunsPastTheTable) {
  WaveformFixture f;
  f.set(8, {1e-6, 1});
  f.prepare(stepParams(1e-4, 1e-6));
  const int points = f.w.count / 2;
  const double kept = pointValue(f.w, 10);
  f.at(3e-4);
  EXPECT_GT(f.w.count / 2, points);
  EXPECT_GE(pointTime(f.w, f.w.count / 2 - 1), 2e-6 + 6e-4 - 1e-12);
  EXPECT_EQ(pointValue(f.w, 10), kept) << "earlier points stay";
}

TEST(NoiseWaveform, Errors) {
  WaveformFixture zero;
  zero.set(8, {0, 1});
  EXPECT_EQ(zero.prepare(stepParams(1e-3, 1e-6)), 34);
  EXPECT_EQ(zero.at(1e-4), 0.0);
  EXPECT_EQ(zero.errors(), std::vector<std::string>{"Instance 'V1': Zero or negative interval for Noise Source"});
  WaveformFixture late;
  late.set(8, {1e-6, 1, 2e-3, 1e-3});
  EXPECT_EQ(late.prepare(stepParams(1e-3, 1e-6)), 34);
  EXPECT_EQ(late.errors(),
            std::vector<std::string>{"Instance 'V1': Start time is greater than end time for Noise Source"});
}

TEST(NoiseWaveform, EveryTransientStartDrawsATableForItsStopTime) {
  WaveformFixture f;
  f.set(8, {1e-6, 1});
  f.at(0); // prepared with the default stop time 1e-3
  EXPECT_EQ(f.w.count, 2 * 1003);
  f.prepare(stepParams(1e-4, 1e-6));
  EXPECT_EQ(f.w.count, 2 * 103);
}

TEST(NoiseWaveform, GaussianValuesHaveUnitVariance) {
  const int n = 20000;
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    const double g = gaussianRandom();
    sum += g;
    squares += g * g;
  }
  // Five standard errors of the mean (1/sqrt(n)) and of the variance (sqrt(2/n)).
  EXPECT_LT(std::fabs(sum / n), 5 / std::sqrt(n));
  EXPECT_LT(std::fabs(squares / n - 1), 5 * std::sqrt(2.0 / n));
}

} // namespace
