// Real-time noise through a whole transient run: the thermal noise of a
// resistor seen as the voltage across it, its amplitude at a fixed seed
// against the resistor's noise density, and the same noise again with the
// same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/tests/TranFixture.h"

using namespace engine_test;

namespace {

constexpr double kBoltzmann = 1.380649e-23;
constexpr double kInterval = 1e-9;
constexpr double kOhms = 1e3;
constexpr int kSamples = 400;

// The voltage at the sample times 2 x interval onwards: the first interval
// carries no noise while the sources learn their scale, so each later
// sample time holds the value drawn one interval before.
std::vector<double> sampledVoltages(int seed) {
  TranRun r;
  r.c.options().rtnSeed = seed;
  r.c.set(r.c.add("Resistor", "r1", {"a", "0"}), "resistance", kOhms);
  r.times((kSamples + 2) * kInterval);
  r.set(9, kInterval); // rtnstep
  EXPECT_EQ(r.run(), OK) << (r.c.errors().empty() ? "" : r.c.errors().front());
  std::vector<double> out;
  for (const auto& [t, v] : r.trace("a")) {
    const double k = std::round(t / kInterval);
    if (k >= 2 && k <= kSamples + 1 && std::fabs(t - k * kInterval) <= 1e-6 * kInterval)
      out.push_back(v);
  }
  return out;
}

// White current noise of density 4kT/R sampled every interval has the
// standard deviation sqrt(4kT/R / (2 interval)); across R it is R times that.
TEST(TranRealTimeNoise, ResistorNoiseHasTheThermalAmplitudeAndRepeatsWithItsSeed) {
  const std::vector<double> v = sampledVoltages(7);
  ASSERT_EQ(v.size(), static_cast<std::size_t>(kSamples));
  double sum = 0, squares = 0;
  for (double x : v) {
    sum += x;
    squares += x * x;
  }
  const double expected = kOhms * std::sqrt(4 * kBoltzmann * 300.15 / kOhms / (2 * kInterval));
  const double rms = std::sqrt(squares / kSamples);
  // The relative standard error of an rms over 400 samples is 1/sqrt(800), 3.5%.
  EXPECT_NEAR(rms / expected, 1.0, 0.12);
  EXPECT_LT(std::fabs(sum / kSamples), 4 * expected / std::sqrt(kSamples)) << "the noise has no mean";
  EXPECT_EQ(sampledVoltages(7), v) << "the same seed, the same noise";
  EXPECT_NE(sampledVoltages(8), v);
}

} // namespace
