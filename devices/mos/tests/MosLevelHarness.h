// The load checks every four-terminal MOS level runs over its own bias
// points: the stamped Jacobian against differences of the loaded currents in
// DC and in a transient step, the three precisions against each other, the AC
// stamp at zero frequency against the DC Jacobian, and a p-channel device as
// the mirror image of the n-channel one. A level gives the device with every
// branch (the four series resistances, so the equations are d, g, s, b, then
// b', g', s', d') and its points; the checks build a fresh circuit each.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosTestCircuit.h"
#include "devices/tests/DeviceJacobianHarness.h"

namespace mos_harness {

using device_harness::Linearisation;
using passive_test::PassiveCircuit;

// Adds the level's device with every branch to a circuit: `type` 1 for an
// n-channel device, -1 for a p-channel one.
using FullDevice = std::function<void(PassiveCircuit&, double type)>;

// The equation values for internal voltages d', g', s', b' with small drops
// across the series resistances.
inline std::vector<double> bias(double d, double g, double s, double b) {
  return {0, d + 0.01, g + 0.02, s - 0.005, b - 0.01, b, g, s, d};
}

// Prepares a backward-Euler step of 1 ns to x whose last accepted point, a
// little away, was loaded `loads` times (the wider precisions do not count a
// gate or drain-source step as a limited one).
inline void stepFromNearby(PassiveCircuit& c, const std::vector<double>& x, int loads = 1) {
  const double h = 1e-9;
  std::vector<double> last = x;
  for (double& v : last)
    v *= 0.97;
  for (int k = 0; k < loads; ++k)
    device_harness::linearise(c, last);
  c.beginTransient();
  c->integMethod = 1;
  c->integOrder = 1;
  c->integCoeffs[0] = 1.0L / h;
  c->integCoeffs[1] = -1.0L / h;
  c->timeStep = h;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(2, 4)), OK);
  c.rotateStates();
}

// The DC stamp at x against differences, within 1e-6 plus `floor`.
inline void expectDcJacobian(const FullDevice& device, const std::vector<double>& x, double floor = 0) {
  PassiveCircuit c;
  device(c, 1.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.node("m1#bulk"), 5);
  ASSERT_EQ(c.node("m1#drain"), 8);
  device_harness::expectJacobianMatchesDifferences(c, x, 1e-6, floor);
}

// The stamp of a transient step to x, charges included, against differences;
// the last point was loaded `loads` times.
inline void expectTransientJacobian(const FullDevice& device, const std::vector<double>& x, double floor = 0,
                                    int loads = 1) {
  PassiveCircuit c;
  device(c, 1.0);
  ASSERT_EQ(c.setup(), OK);
  stepFromNearby(c, x, loads);
  device_harness::expectJacobianMatchesDifferences(c, x, 1e-6, floor, LoadMode(2, 1));
}

// How near the wider precisions' linearisations are to the double one:
// relative, plus a floor for the matrix and one for the currents.
struct Agreement {
  double relative;
  double matrixFloor;
  double currentFloor;
};

// The linearisation at x in double, 80-bit and binary128, each after ten
// loads there; in a transient step to x when `transient`.
inline void expectPrecisionsAgree(const FullDevice& device, const std::vector<double>& x, const Agreement& within,
                                  bool transient = false) {
  const LoadMode mode = transient ? LoadMode(2, 1) : LoadMode(1, 1);
  std::vector<Linearisation> results;
  for (int conv : {0, 3, 5}) {
    PassiveCircuit c(conv);
    device(c, 1.0);
    ASSERT_EQ(c.setup(), OK);
    if (transient)
      stepFromNearby(c, x, 10);
    for (int k = 0; k < 10; ++k)
      device_harness::linearise(c, x, mode);
    results.push_back(device_harness::linearise(c, x, mode));
  }
  for (std::size_t k = 1; k < results.size(); ++k) {
    for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
      EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i],
                  within.relative * std::fabs(results[0].matrix[i]) + within.matrixFloor);
    for (std::size_t i = 0; i < results[0].current.size(); ++i)
      EXPECT_NEAR(results[k].current[i], results[0].current[i],
                  within.relative * std::fabs(results[0].current[i]) + within.currentFloor);
  }
}

// The real part of the AC stamp at zero frequency against the DC Jacobian.
inline void expectAcStampAtZeroFrequency(const FullDevice& device, const std::vector<double>& x) {
  PassiveCircuit c;
  device(c, 1.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
}

// A p-channel device at the negated voltages gives the negated currents and
// the same Jacobian.
inline void expectPChannelMirror(const FullDevice& device, const std::vector<double>& x) {
  PassiveCircuit n, p;
  device(n, 1.0);
  device(p, -1.0);
  ASSERT_EQ(n.setup(), OK);
  ASSERT_EQ(p.setup(), OK);
  std::vector<double> negated = x;
  for (double& v : negated)
    v = -v;
  const Linearisation a = device_harness::linearise(n, x);
  const Linearisation b = device_harness::linearise(p, negated);
  for (std::size_t i = 0; i < a.matrix.size(); ++i)
    EXPECT_NEAR(b.matrix[i], a.matrix[i], 1e-12 * std::fabs(a.matrix[i]) + 1e-24);
  for (std::size_t i = 0; i < a.current.size(); ++i)
    EXPECT_NEAR(b.current[i], -a.current[i], 1e-12 * std::fabs(a.current[i]) + 1e-20);
}

} // namespace mos_harness
