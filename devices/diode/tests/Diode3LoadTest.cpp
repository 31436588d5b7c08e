// The geometric diode's load: area and sidewall currents, breakdown at "ibv",
// tunnelling with its linear continuation, step limiting forward and in
// breakdown, the charges of both depletion equations, the readbacks, and the
// shared Jacobian check over the junction's regions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/diode/tests/Diode3TestCircuit.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/DeviceJacobianHarness.h"

namespace diode3_load_test {

using diode3_test::diode3Model;
using diode3_test::fields;
using diode3_test::kBoltzmannOverCharge;
using diode3_test::kRoomKelvin;
using diode3_test::loadAt;
using diode3_test::PassiveCircuit;

constexpr double kVt = kBoltzmannOverCharge * kRoomKelvin;
constexpr double kExp50 = 5.18470552858707e21;

// The junction current of a diode of area 2 and perimeter 3e-6 (mult 1.5) at
// vd, against the diode equation on both parts with gmin, and in reverse
// with breakdown and tunnelling: -is_total (1 + exp(-(vd + bv) / vt)) and jtun (exp(-vd / (vt ntun)) - 1), linear beyond x = 50.
TEST(Diode3Load, CurrentsOfAreaSidewallBreakdownAndTunnelling) {
  const double area = 2, perimeter = 3e-6, mult = 1.5, scale = area * mult;
  const double is = 1e-14, jsw = 1e-9, isTotal = is * area + jsw * perimeter;
  const double jtun = 1e-25, ntun = 30, vtun = kVt * ntun;
  const struct {
    const char* label;
    double vd;
    double bv;
    double jtun;
  } cases[] = {{"forward", 0.6, 0, 0},           {"reverse", -2, 0, 0},
               {"breakdown", -4.9, 5, 0},        {"tunnelling", -10, 0, jtun},
               {"tunnelling, linear", -60 * vtun, 0, jtun}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    DEVinstance* d = c.add(
        diode3Model(c, "dm", {{"is", is}, {"jsw", jsw}, {"bv", k.bv}, {"ibv", 1e-30}, {"jtun", k.jtun}, {"ntun", ntun}}),
        "d1", {"1", "0"});
    c.set(d, "area", area);
    c.set(d, "pj", perimeter);
    c.set(d, "mult", mult);
    ASSERT_EQ(c.setup(), OK);
    loadAt(c, d, k.vd);
    EXPECT_EQ(c->nonConvergedCount, 0);
    double expected = c->gmin * k.vd * mult;
    if (k.vd >= -10 * kVt) {
      expected += isTotal * mult * std::expm1(k.vd / kVt);
    } else {
      expected -= isTotal * mult;
      if (k.bv != 0)
        expected -= isTotal * mult * std::exp(-(k.vd + k.bv) / kVt);
      const double x = -k.vd / vtun;
      if (k.jtun != 0)
        expected -= x < 50 ? k.jtun * scale * std::expm1(x) : k.jtun * scale * ((x - 49) * kExp50 - 1);
    }
    EXPECT_NEAR(fields(d).cds, expected, 1e-12 * std::fabs(expected));
  }
}

// With "ibv" given, the current at the breakdown voltage is "ibv" per unit area.
TEST(Diode3Load, BreakdownCurrentIsIbvAtTheBreakdownVoltage) {
  PassiveCircuit c;
  c->temperature = kRoomKelvin;
  DEVinstance* d = c.add(diode3Model(c, "dm", {{"is", 1e-14}, {"bv", 6}, {"ibv", 1e-3}}), "d1", {"1", "0"});
  c.set(d, "area", 2.0);
  ASSERT_EQ(c.setup(), OK);
  c->states[0][d->firstState + kDiode3StateVoltage] = -6;
  loadAt(c, d, -6);
  EXPECT_NEAR(fields(d).cds, -2 * (1e-3 + 1e-14) - 2 * c->gmin * 3, 1e-9 * 2e-3);
}

// Forward: a step beyond 2 vte above vcrit is limited logarithmically.
// Breakdown: the same rule on the voltage beyond BV, from an old value
// inside the breakdown voltage.
TEST(Diode3Load, StepsAreLimitedForwardAndInBreakdown) {
  const struct {
    const char* label;
    double bv;
    double vold, vnew, expected;
  } cases[] = {
      {"forward", 0, 0.6, 5, 0.6 + kVt * std::log((5 - 0.6) / kVt + 1)},
      {"breakdown", 10, -9.9, -12, -(kVt * std::log(2 / kVt) + 10)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    DEVinstance* d = c.add(diode3Model(c, "dm", {{"is", 1e-14}, {"bv", k.bv}, {"ibv", 1e-30}}), "d1", {"1", "0"});
    ASSERT_EQ(c.setup(), OK);
    c->states[0][d->firstState + kDiode3StateVoltage] = k.vold;
    loadAt(c, d, k.vnew);
    EXPECT_NEAR(c->states[0][d->firstState + kDiode3StateVoltage], k.expected, 1e-12);
    EXPECT_EQ(c->nonConvergedCount, 1);
  }
}

// Charges per unit area after a small-signal load: "dcap" 1 with the linear
// continuation above fc pb; "dcap" 2 forward without transit-time charge.
TEST(Diode3Load, ChargesOfBothDepletionEquations) {
  const double cjo = 1e-3, cjsw = 1e-9, pj = 2e-6, tt = 1e-9;
  const struct {
    const char* label;
    double dcap, vd;
    double areaCharge, capacitance; // per unit area, without the transit time
    bool transit;
  } cases[] = {
      {"dcap 1, reverse", 1, -1.6, 2 * 0.8 * cjo * (1 - std::sqrt(3.0)), cjo / std::sqrt(3.0), true},
      {"dcap 1, above fc pb", 1, 0.6,
       cjo * 0.8 * 2 * (1 - std::sqrt(0.5)) + cjo / std::pow(0.5, 1.5) * (0.2 * 0.25 + 0.5 / 1.6 * (0.36 - 0.16)),
       cjo / std::pow(0.5, 1.5) * (0.25 + 0.6 * 0.5 / 0.8), true},
      {"dcap 2, forward", 2, 0.4, 0.4 * cjo * (1 + 0.5 * 0.4 / 1.6), cjo * (1 + 0.5 * 0.4 / 0.8), false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    DEVinstance* d =
        c.add(diode3Model(c, "dm", {{"is", 1e-14}, {"cjo", cjo}, {"cjsw", cjsw}, {"mjsw", 1}, {"tt", tt}, {"dcap", k.dcap}}),
              "d1", {"1", "0"});
    c.set(d, "pj", pj);
    ASSERT_EQ(c.setup(), OK);
    c->solution[1] = k.vd;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 3)), OK);
    const double transit = k.transit ? tt * fields(d).junction : 0.0;
    EXPECT_NEAR(fields(d).qA, k.areaCharge + transit, 1e-15);
    if (k.dcap == 1 && k.vd < 0) {
      // The sidewall of grading 1: -php cjsw ln(1 - v / php), cjsw / (1 - v / php).
      EXPECT_NEAR(fields(d).qS, -0.8 * cjsw * pj * std::log(3.0), 1e-24);
      EXPECT_NEAR(fields(d).cv - k.capacitance - tt * fields(d).gds, cjsw * pj / 3, 1e-18);
    } else if (!k.transit) {
      EXPECT_NEAR(fields(d).cv, k.capacitance + cjsw * pj * (1 + 0.4 / 0.8), 1e-15);
    }
    EXPECT_NEAR(c.askReal(d, "Cap"), fields(d).cv, 0);
    EXPECT_NEAR(c.askReal(d, "Charge"), fields(d).qA + fields(d).qS, 1e-24);
  }
}

// Equation 1 is P, 2 the internal node.
const std::vector<std::vector<double>> kBiasPoints = {
    {0, 0.70, 0.65},   // forward, high injection
    {0, 0.30, 0.30},   // low forward: recombination
    {0, -0.2, -0.2},   // reverse, high injection of the reverse current
    {0, -4.2, -4.2},   // entering breakdown
    {0, -5.2, -5.0},   // breakdown through the series resistance
    {0, -1.0, -1.0},   // tunnelling
    {0, -1.5, -1.5},   // tunnelling, linear continuation
};

PassiveCircuit& fullDiode(PassiveCircuit& c) {
  c->temperature = kRoomKelvin;
  DEVinstance* d = c.add(diode3Model(c, "full",
                                     {{"is", 1e-14},
                                      {"jsw", 1e-9},
                                      {"rs", 10},
                                      {"isr", 1e-12},
                                      {"ikf", 1e-3},
                                      {"ikr", 1e-12},
                                      {"bv", 5},
                                      {"ibv", 1e-4},
                                      {"jtun", 1e-25},
                                      {"ntun", 1},
                                      {"mj", 0.4},
                                      {"cjo", 1e-3},
                                      {"cjsw", 1e-9},
                                      {"tt", 1e-9}}),
                         "d1", {"1", "0"});
  c.set(d, "area", 2.0);
  c.set(d, "pj", 1e-5);
  c.set(d, "$multiplier", 3.0);
  return c;
}

TEST(Diode3Harness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P') " + std::to_string(x[2]));
    PassiveCircuit c;
    fullDiode(c);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.node("d1#PP"), 2);
    device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
  }
}

TEST(Diode3Harness, ThePrecisionsAgree) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P') " + std::to_string(x[2]));
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      fullDiode(c);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, x));
    }
    for (std::size_t k = 1; k < results.size(); ++k) {
      for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
        EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-12 * std::fabs(results[0].matrix[i]) + 1e-24);
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-12 * std::fabs(results[0].current[i]) + 1e-24);
    }
  }
}

TEST(Diode3Harness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P') " + std::to_string(x[2]));
    PassiveCircuit c;
    fullDiode(c);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

// Terminal currents, power and the scaled values after a DC point, reached
// in the standard and in the incremental form of the Newton iteration.
TEST(Diode3Readbacks, DcPointValues) {
  for (int incremental : {0, 1}) {
  SCOPED_TRACE(incremental ? "incremental" : "standard");
  PassiveCircuit c;
  c.options().enableIncrementalIteration = incremental;
  c->temperature = kRoomKelvin;
  c.voltageSource("v1", "in", "0", 5.0);
  c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e3);
  DEVinstance* d = c.add(diode3Model(c, "dm", {{"is", 1e-14}, {"rs", 4}, {"cjo", 1e-12}}), "d1", {"a", "0"});
  c.set(d, "$multiplier", 2.0);
  c.set(d, "mult", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  c->rhs[0] = 0;
  const double current = (5.0 - c.v("a")) / 1e3;
  EXPECT_NEAR(c.askReal(d, "IP"), current, 1e-12);
  EXPECT_NEAR(c.askReal(d, "IN"), -current, 1e-12);
  // One device's junction, and under incremental iteration its series resistance.
  const double series = incremental ? (c.v("a") - c.v("d1#PP")) * current / 2 : 0.0;
  EXPECT_NEAR(c.askReal(d, "Power"), c.v("d1#PP") * current / 2 + series, 1e-12);
  EXPECT_EQ(c.askReal(d, "Cap"), 0.0);
  EXPECT_EQ(c.askReal(d, "RSt"), 2.0) << "rs / mult / area";
  EXPECT_NEAR(c.v("a") - c.v("d1#PP"), current / 2 * 4 / 2, 1e-12);
  }
}

} // namespace diode3_load_test
