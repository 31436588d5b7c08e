// The JFET's load: drain currents against the square law in the three
// precisions and both channel types, impact ionisation, the vds = 0 branch,
// Newton-step limiting and junction start values, and the shared Jacobian
// check over a table of bias points in every region.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/jfet/tests/JfetTestCircuit.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/DeviceJacobianHarness.h"

using namespace jfet_test;

namespace jfet_load_test {

constexpr double kBeta = 1e-3, kVto = -2, kLambda = 0.02;

// The gate junction's current at device-polarity voltage v with gmin.
double junction(double v, double gmin) {
  return 1e-14 * std::expm1(v / (kBoltzmannOverCharge * kRoomKelvin)) + gmin * v;
}

struct BiasCase {
  const char* label;
  double vgs;
  double vds;
};

const BiasCase kBiases[] = {
    {"saturation", -1, 5},      {"linear", 0, 1},          {"cut-off", -3, 5},
    {"inverse linear", -1, -1}, {"inverse saturation", -2.5, -3},
};

// Sources set v(g) and v(d); the drain current is what the drain source
// delivers. A p-channel device sees every voltage negated.
TEST(JfetOperatingPoint, DrainCurrentFollowsTheSquareLaw) {
  for (const BiasCase& k : kBiases)
    for (double polarity : {1.0, -1.0})
      for (int conv : {0, 3, 5}) {
        SCOPED_TRACE(std::string(k.label) + (polarity > 0 ? ", n" : ", p") + ", conv " + std::to_string(conv));
        PassiveCircuit c(conv);
        c->temperature = kRoomKelvin;
        c.voltageSource("vg", "g", "0", polarity * k.vgs);
        c.voltageSource("vd", "d", "0", polarity * k.vds);
        DEVmodel* model = jfetModel(c, "jm", {{"beta", kBeta}, {"vto", kVto}, {"lambda", kLambda}});
        if (polarity < 0) {
          EXPECT_EQ(c.setModel(model, "pjf", 1), OK);
        }
        c.add(model, "j1", {"d", "g", "0"});
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.operatingPoint(), OK);
        const double vgd = k.vgs - k.vds;
        const double expected = squareLaw(kBeta, kVto, kLambda, k.vgs, k.vds) - junction(vgd, c->gmin);
        EXPECT_NEAR(-c.v("vd#branch"), polarity * expected, 1e-10 * std::fabs(expected) + 1e-18);
        const double gate = junction(k.vgs, c->gmin) + junction(vgd, c->gmin);
        EXPECT_NEAR(-c.v("vg#branch"), polarity * gate, 1e-9 * std::fabs(gate) + 1e-20);
      }
}

// With series resistances, the standard and the incremental form of the
// Newton iteration reach one operating point: the drain current through rd
// and rs is the square law at the inner voltages.
TEST(JfetOperatingPoint, IncrementalFormReachesTheSameOperatingPoint) {
  for (int conv : {0, 5})
    for (int incremental : {0, 1}) {
      SCOPED_TRACE("conv " + std::to_string(conv) + (incremental ? ", incremental" : ""));
      PassiveCircuit c(conv);
      c->temperature = kRoomKelvin;
      c.options().enableIncrementalIteration = incremental;
      c.voltageSource("vg", "g", "0", -0.5);
      c.voltageSource("vd", "d", "0", 2);
      c.add(jfetModel(c, "jm", {{"beta", kBeta}, {"vto", kVto}, {"lambda", kLambda}, {"rs", 100}, {"rd", 200}}),
            "j1", {"d", "g", "0"});
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      const double id = -c.v("vd#branch");
      const double vs = c.v("j1#SP"), vd = c.v("j1#DP");
      EXPECT_NEAR(vs, 100 * (id - c.v("vg#branch")), 1e-12);
      EXPECT_NEAR(2 - vd, 200 * id, 1e-12);
      const double expected = squareLaw(kBeta, kVto, kLambda, -0.5 - vs, vd - vs) - junction(-0.5 - vd, c->gmin);
      EXPECT_NEAR(id, expected, 1e-10 * expected);
    }
}

// In saturation the gate gives up alpha vdif id exp(-vk / vdif) to the drain,
// vdif being vds - (vgs - vto); in inverse saturation to the source.
TEST(JfetOperatingPoint, ImpactIonisationCurrentFlowsFromTheGate) {
  const double alpha = 1e-3, vk = 2;
  const struct {
    const char* label;
    double vgs, vds, vdif, alpha;
  } cases[] = {{"normal", -1, 5, 4, alpha}, {"inverse", -2.5, -3, 0.5, alpha}, {"alpha 0", -1, 5, 4, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    c.voltageSource("vg", "g", "0", k.vgs);
    c.voltageSource("vd", "d", "0", k.vds);
    c.add(jfetModel(c, "jm", {{"beta", kBeta}, {"vto", kVto}, {"lambda", kLambda}, {"alpha", k.alpha}, {"vk", vk}}),
          "j1", {"d", "g", "0"});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    const double channel = squareLaw(kBeta, kVto, kLambda, k.vgs, k.vds);
    const double ii = k.alpha * k.vdif * std::fabs(channel) * std::exp(-vk / k.vdif);
    const double vgd = k.vgs - k.vds;
    const double leakage = junction(k.vgs, c->gmin) + junction(vgd, c->gmin);
    EXPECT_NEAR(-c.v("vg#branch"), leakage - ii, 1e-9 * std::fabs(leakage - ii) + 1e-16);
    const double drain = k.vds > 0 ? channel + ii - junction(vgd, c->gmin) : channel - junction(vgd, c->gmin);
    EXPECT_NEAR(-c.v("vd#branch"), drain, 1e-10 * std::fabs(drain));
  }
}

// At vds = 0 the inverse branch applies: no channel current, and a
// conductance of 2 beta (vgd - vto) that vgs and vgd share with opposite signs.
TEST(JfetLoad, ZeroDrainSourceVoltageTakesTheInverseLinearBranch) {
  PassiveCircuit c;
  c->temperature = kRoomKelvin;
  DEVinstance* j = c.add(jfetModel(c, "jm", {{"beta", kBeta}, {"vto", kVto}, {"lambda", kLambda}}), "j1",
                         {"d", "g", "s"});
  c.set(j, "area", 2.0);
  ASSERT_EQ(c.setup(), OK);
  c->solution[c.node("g")] = -0.5;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
  EXPECT_EQ(fields(j).cdrain, 0.0);
  EXPECT_NEAR(fields(j).gdgs, 2 * 2 * kBeta * 1.5, 1e-15);
  EXPECT_NEAR(fields(j).gdgd + fields(j).ggd, -2 * 2 * kBeta * 1.5, 1e-15);
  EXPECT_NEAR(fields(j).gmDev, 0.0, 1e-18);
}

// Junction steps beyond 2 vt above the critical voltage are limited, each
// limited junction counting once; the junction start puts both junctions at
// -1 V in device polarity, an "off" device too.
TEST(JfetLoad, JunctionStepsAreLimitedAndStartAtMinusOneVolt) {
  const double vt = kBoltzmannOverCharge * kRoomKelvin;
  for (double polarity : {1.0, -1.0}) {
    SCOPED_TRACE(polarity);
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    DEVmodel* model = jfetModel(c, "jm");
    if (polarity < 0) {
      EXPECT_EQ(c.setModel(model, "pjf", 1), OK);
    }
    DEVinstance* j = c.add(model, "j1", {"d", "g", "s"});
    c.set(j, "off", 1.0);
    ASSERT_EQ(c.setup(), OK);
    const int w = j->firstState;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 2)), OK);
    EXPECT_EQ(c->states[0][w + kJfetStateVgd], -polarity);
    EXPECT_EQ(c->states[0][w + kJfetStateVgs], -polarity);

    c->states[0][w + kJfetStateVgd] = polarity * 0.5; // gate-drain: a large forward step
    c->states[0][w + kJfetStateVgs] = polarity * 0.78; // gate-source: a small one
    c->solution[c.node("g")] = polarity * 0.9;
    c->solution[c.node("s")] = polarity * 0.1;
    c->nonConvergedCount = 0;
    ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
    EXPECT_NEAR(c->states[0][w + kJfetStateVgd], polarity * (0.5 + vt * std::log(1 + 0.4 / vt)), 1e-12);
    EXPECT_NEAR(c->states[0][w + kJfetStateVgs], polarity * 0.8, 1e-12);
    EXPECT_EQ(c->nonConvergedCount, 1);
  }
}

// The first transient step under initial conditions starts at them:
// vgs = "icvgs", vgd = "icvgs" - "icvds", whatever the solution holds.
TEST(JfetLoad, InitialConditionsStartTheFirstTransientStep) {
  PassiveCircuit c;
  c->temperature = kRoomKelvin;
  DEVinstance* j = c.add(jfetModel(c, "jm"), "j1", {"d", "g", "s"});
  c.set(j, "ic", {-0.5, 3});
  ASSERT_EQ(c.setup(), OK);
  c->solution[c.node("g")] = 0.4;
  c->mode = initTransient | modeUseIc | modeTransientOp;
  c->nonConvergedCount = 0;
  ASSERT_EQ(JFET2_dev.DEVinstLoad(c, j, 0, &JFET2_dev), OK);
  EXPECT_EQ(c->states[0][j->firstState + kJfetStateVgs], -0.5);
  EXPECT_EQ(c->states[0][j->firstState + kJfetStateVgd], -3.5);
  EXPECT_EQ(c->nonConvergedCount, 0);
  EXPECT_EQ(fields(j).vdsDev, 3.0);
}

// Equations: d 1, g 2, s 3, then the internal source 4 and drain 5.
struct HarnessPoint {
  const char* label;
  std::vector<double> x;
};

const HarnessPoint kHarnessPoints[] = {
    {"saturation with impact ionisation", {0, 5, -1, 0, 0.01, 4.98}},
    {"linear", {0, 1, 0, 0, 0.01, 0.97}},
    {"cut-off", {0, 5, -3, 0, 0, 5}},
    {"inverse linear", {0, -1, -1, 0, -0.01, -0.97}},
    {"inverse saturation with impact ionisation", {0, -3, -2.5, 0, -0.01, -2.98}},
    {"forward gate, recombination", {0, 0.2, 0.55, 0, 0.01, 0.19}},
    {"above fc pb", {0, 2, 0.7, 0, 0.0, 1.5}},
    {"vds 0", {0, 0, -0.5, 0, 0, 0}},
};

PassiveCircuit& fullJfet(PassiveCircuit& c, double polarity = 1) {
  c->temperature = kRoomKelvin;
  DEVmodel* model = jfetModel(c, "full",
                              {{"beta", kBeta},
                               {"vto", kVto},
                               {"lambda", kLambda},
                               {"alpha", 1e-2},
                               {"vk", 1},
                               {"isr", 1e-12},
                               {"rs", 10},
                               {"rd", 20},
                               {"cgs", 2e-12},
                               {"cgd", 1e-12},
                               {"m", 0.4}});
  if (polarity < 0) {
    EXPECT_EQ(c.setModel(model, "pjf", 1), OK);
  }
  DEVinstance* j = c.add(model, "j1", {"d", "g", "s"});
  c.set(j, "area", 1.5);
  c.set(j, "$multiplier", 2.0);
  return c;
}

TEST(JfetHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const HarnessPoint& point : kHarnessPoints)
    for (double polarity : {1.0, -1.0}) {
      SCOPED_TRACE(std::string(point.label) + (polarity > 0 ? ", n" : ", p"));
      PassiveCircuit c;
      fullJfet(c, polarity);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.node("j1#SP"), 4);
      ASSERT_EQ(c.node("j1#DP"), 5);
      std::vector<double> x = point.x;
      for (double& v : x)
        v *= polarity;
      device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
    }
}

TEST(JfetHarness, ThePrecisionsAgree) {
  for (const HarnessPoint& point : kHarnessPoints) {
    SCOPED_TRACE(point.label);
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      fullJfet(c);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, point.x));
    }
    for (std::size_t k = 1; k < results.size(); ++k) {
      for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
        EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-12 * std::fabs(results[0].matrix[i]) + 1e-17);
      // The currents are G x - b of each stamp: in rows whose terms reach a
      // tenth of an ampere through the series resistances, the double stamp's
      // rounding is a few 1e-17 A.
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-12 * std::fabs(results[0].current[i]) + 1e-16);
    }
  }
}

TEST(JfetHarness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const HarnessPoint& point : kHarnessPoints) {
    SCOPED_TRACE(point.label);
    PassiveCircuit c;
    fullJfet(c);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, point.x);
  }
}

} // namespace jfet_load_test
