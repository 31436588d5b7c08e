// A pulse voltage source into an RC through the whole transient: the pulse's
// corners, asked for as breakpoints by the source, are time points, and the
// capacitor follows the closed form of a trapezoidal pulse through a lag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "analysis/tests/TranFixture.h"
#include "devices/vsrc/VsrcInstance.h"

using namespace engine_test;

namespace {

constexpr double kPulseTau = 1e3 * 0.1e-6;
constexpr double kDelay = 1e-4, kRise = 1e-6, kFall = 2e-6, kWidth = 2e-4, kPeriod = 5e-4;
constexpr double kStop = 1.4e-3; // three periods, the last one ending after its fall

// The lag's answer to a ramp of the given slope that starts at t0.
double rampResponse(double t, double t0, double slope) {
  if (t <= t0)
    return 0.0;
  const double s = t - t0;
  return slope * (s - kPulseTau * (1.0 - std::exp(-s / kPulseTau)));
}

// A pulse from 0 to 1 is four ramps; the periods add up.
double pulseResponse(double t) {
  double v = 0;
  for (double start = kDelay; start < t; start += kPeriod) {
    v += rampResponse(t, start, 1 / kRise) - rampResponse(t, start + kRise, 1 / kRise);
    v -= rampResponse(t, start + kRise + kWidth, 1 / kFall) - rampResponse(t, start + kRise + kWidth + kFall, 1 / kFall);
  }
  return v;
}

TEST(TranPulse, EdgesAreTimePointsAndTheLagFollowsTheClosedForm) {
  ASSERT_STREQ(Vsource_dev.name, "Vsource"); // naming the descriptor links the source into the program
  TranRun r;
  DEVinstance* v1 = r.c.add("Vsource", "v1", {"in", "0"});
  ASSERT_EQ(r.c.set(v1, "pulse", {0.0, 1.0, kDelay, kRise, kFall, kWidth, kPeriod}), OK);
  r.c.set(r.c.add("Resistor", "r1", {"in", "out"}), "resistance", 1e3);
  r.c.set(r.c.add("Capacitor", "c1", {"out", "0"}), "c", 0.1e-6);
  r.times(kStop);
  ASSERT_EQ(r.run(), OK) << (r.c.errors().empty() ? "" : r.c.errors().front());

  struct Corner {
    double time;
    double level;
  };
  std::vector<Corner> corners;
  for (double start = kDelay; start < kStop; start += kPeriod)
    for (const Corner& c : {Corner{0.0, 0.0}, Corner{kRise, 1.0}, Corner{kRise + kWidth, 1.0},
                            Corner{kRise + kWidth + kFall, 0.0}})
      corners.push_back({start + c.time, c.level});
  ASSERT_EQ(corners.size(), 12u);
  const auto in = r.trace("in");
  for (const Corner& c : corners) {
    const auto hit = std::find_if(in.begin(), in.end(),
                                  [&c](const auto& p) { return std::fabs(p.first - c.time) <= 1e-14 * c.time; });
    ASSERT_NE(hit, in.end()) << "no time point at the corner " << c.time;
    EXPECT_NEAR(hit->second, c.level, 1e-9) << "the source at the corner " << c.time;
  }
  for (const auto& [t, v] : r.trace("out"))
    ASSERT_NEAR(v, pulseResponse(t), 2e-3) << "t=" << t;
}

} // namespace
