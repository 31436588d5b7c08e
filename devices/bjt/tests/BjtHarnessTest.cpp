// The bipolar transistor's load against the shared device harness: the stamped
// Jacobian is the derivative of the loaded currents over a table of bias
// points and models, the three precisions agree, and the AC stamp at zero
// frequency is the DC Jacobian.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/bjt/tests/BjtTestCircuit.h"
#include "devices/tests/DeviceJacobianHarness.h"

using namespace bjt_test;

namespace bjt_harness_test {

// Every series element present, so the nodes are C, B, E, S, then the
// internal CW, CP, BP, EP in the order setup makes them.
const Params kFullNpn = {{"is", 1e-16}, {"bf", 100},   {"br", 2},      {"vaf", 50},   {"var", 20},   {"ikf", 0.01},
                         {"ikr", 5e-3}, {"nk", 0.6},   {"ise", 1e-14}, {"isc", 1e-14}, {"rb", 100},  {"rbm", 10},
                         {"re", 1},     {"rc", 10},    {"rco", 50},    {"vo", 5},     {"gamma", 1e-10},
                         {"qco", 1e-12}, {"iss", 1e-17}, {"cjs", 1e-12}, {"cje", 1e-12}, {"cjc", 1e-12},
                         {"tf", 1e-9},  {"xtf", 2},    {"vtf", 3},     {"itf", 0.05}, {"ptf", 30},   {"xcjc", 0.5}};

struct HarnessModel {
  const char* label;
  Params flags;    // polarity and base-resistance law on top of kFullNpn
  double polarity; // +1 or -1: the bias points are mirrored for a pnp
  bool lateral;    // the substrate junction faces the internal base
  double agreement; // of the precisions, relative to the largest entry of a row
};

const HarnessModel kModels[] = {
    {"npn", {}, 1, false, 1e-10},
    // tan z - z at the floor of the base current loses half the digits of a double
    {"npn, base resistance by current", {{"irb", 1e-4}}, 1, false, 1e-7},
    {"pnp", {{"pnp", 1}}, -1, false, 1e-10},
    {"lateral pnp", {{"lpnp", 1}}, -1, true, 1e-10},
    {"npn with temperature laws", {{"tlev", 1}, {"tlevc", 1}, {"xtb", 1.5}, {"tbf1", 1e-3}}, 1, false, 1e-10},
};

// Node voltages in npn terms, x[1..8]: C, B, E, S, CW, CP, BP, EP; S of a
// lateral device in place of x[4].
struct BiasPoint {
  const char* label;
  std::vector<double> x;
  double lateralSubstrate;
};
const BiasPoint kBiasPoints[] = {
    {"forward active", {0, 3.0, 0.76, 0.0, -1.0, 2.9, 2.85, 0.75, 0.01}, 5.0},
    {"saturation", {0, 0.2, 0.80, 0.0, -1.0, 0.19, 0.18, 0.79, 0.01}, 5.0},
    {"quasi-saturation", {0, 2.0, 0.85, 0.0, -1.0, 1.9, 0.70, 0.82, 0.02}, 5.0},
    {"reverse active", {0, 0.0, 0.70, 3.0, -1.0, 0.01, 0.02, 0.69, 2.99}, 5.0},
    {"cut off", {0, 3.0, -2.0, 0.0, -5.0, 3.0, 3.0, -2.0, 0.0}, 5.0},
    {"substrate forward", {0, 1.0, 0.72, 0.0, 1.5, 0.98, 0.97, 0.71, 0.005}, 0.15},
};

DEVinstance* harnessDevice(PassiveCircuit& c, const HarnessModel& m) {
  DEVmodel* model = bjtModelOf(c, "qm", kFullNpn);
  for (const auto& [keyword, value] : m.flags)
    EXPECT_EQ(c.setModel(model, keyword, value), OK) << keyword;
  DEVinstance* q = c.add(model, "q1", {"1", "2", "3", "4"});
  c.set(q, "area", 1.5);
  c.set(q, "m", 2.0);
  c.set(q, "$multiplier", 3.0);
  c.set(q, "temp", 60.0);
  return q;
}

std::vector<double> biasOf(const BiasPoint& point, const HarnessModel& m) {
  std::vector<double> out = point.x;
  if (m.lateral)
    out[4] = point.lateralSubstrate;
  for (double& value : out)
    value *= m.polarity;
  return out;
}

TEST(BjtHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const HarnessModel& m : kModels)
    for (const BiasPoint& bias : kBiasPoints) {
      SCOPED_TRACE(std::string(m.label) + ", " + bias.label);
      PassiveCircuit c;
      atRoomTemperature(c);
      harnessDevice(c, m);
      ASSERT_EQ(c.setup(), OK) << testing::PrintToString(c.errors());
      ASSERT_EQ(c.node("q1#EP"), 8);
      device_harness::expectJacobianMatchesDifferences(c, biasOf(bias, m), 1e-5, 1e-18);
    }
}

// In a transient iteration the charges' companion conductances (ag0 times
// the capacitances) join the stamp; the earlier charges are those of zero
// bias, so every charge current flows. The charge currents, large against
// the static ones, take a wider difference step above their rounding.
TEST(BjtHarness, TransientJacobianIncludesTheCharges) {
  for (const HarnessModel& m : kModels)
    for (const BiasPoint& bias : kBiasPoints) {
      SCOPED_TRACE(std::string(m.label) + ", " + bias.label);
      PassiveCircuit c;
      atRoomTemperature(c);
      harnessDevice(c, m);
      ASSERT_EQ(c.setup(), OK);
      c->integMethod = 1;
      c->integOrder = 1;
      c->integCoeffs[0] = 1e9L;
      c->integCoeffs[1] = -1e9L;
      c->timeStep = c->previousSteps[1] = 1e-9;
      device_harness::expectJacobianMatchesDifferences(c, biasOf(bias, m), 1e-5, 1e-18, LoadMode(2, 0), 1e-6);
    }
}

TEST(BjtHarness, ThePrecisionsAgree) {
  for (const HarnessModel& m : kModels)
    for (const BiasPoint& bias : kBiasPoints) {
      SCOPED_TRACE(std::string(m.label) + ", " + bias.label);
      std::vector<device_harness::Linearisation> results;
      for (int conv : {0, 3, 5}) {
        PassiveCircuit c(conv);
        atRoomTemperature(c);
        harnessDevice(c, m);
        ASSERT_EQ(c.setup(), OK);
        results.push_back(device_harness::linearise(c, biasOf(bias, m)));
      }
      // Each entry against the largest entry of its row.
      const device_harness::Linearisation& reference = results[0];
      const int n = reference.size;
      for (std::size_t k = 1; k < results.size(); ++k)
        for (int r = 1; r <= n; ++r) {
          double rowMax = std::fabs(reference.current[static_cast<std::size_t>(r)]);
          for (int col = 1; col <= n; ++col)
            rowMax = std::max(rowMax, std::fabs(reference.g(r, col)));
          for (int col = 1; col <= n; ++col)
            EXPECT_NEAR(results[k].g(r, col), reference.g(r, col), m.agreement * rowMax) << r << ", " << col;
          EXPECT_NEAR(results[k].current[static_cast<std::size_t>(r)], reference.current[static_cast<std::size_t>(r)],
                      m.agreement * rowMax)
              << r;
        }
    }
}

TEST(BjtHarness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const HarnessModel& m : kModels)
    for (const BiasPoint& bias : kBiasPoints) {
      SCOPED_TRACE(std::string(m.label) + ", " + bias.label);
      PassiveCircuit c;
      atRoomTemperature(c);
      harnessDevice(c, m);
      c->analysisMode = AnalysisAC;
      ASSERT_EQ(c.setup(), OK);
      device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, biasOf(bias, m));
    }
}

} // namespace bjt_harness_test
