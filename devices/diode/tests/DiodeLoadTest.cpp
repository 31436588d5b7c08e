// The diode's load: operating points against the diode equation in the three
// precisions, Newton-step limiting, the shared Jacobian check over a table of
// bias points, the convergence test, and the readbacks of a DC point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/diode/tests/DiodeTestCircuit.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/DeviceJacobianHarness.h"

using namespace diode_test;

namespace {

struct OperatingPointCase {
  const char* label;
  double source; // V through R into the diode
  double resistance;
  double rs;
  double area;
  double bv;
};

const OperatingPointCase kOperatingPoints[] = {
    {"forward", 5, 1e3, 0, 1, 0},
    {"forward through series resistance, area 2", 5, 100, 10, 2, 0},
    {"reverse", -5, 1e3, 0, 1, 0},
    {"breakdown at 5 V", -10, 1e3, 0, 1, 5},
};

// V(in) = source; R from in to a; the diode from a to ground.
TEST(DiodeOperatingPoint, CurrentFollowsTheDiodeEquationInEveryPrecision) {
  for (const OperatingPointCase& k : kOperatingPoints) {
    std::vector<double> voltages;
    for (int conv : {0, 3, 5}) {
      SCOPED_TRACE(std::string(k.label) + ", conv " + std::to_string(conv));
      PassiveCircuit c(conv);
      atRoomTemperature(c);
      c.voltageSource("v1", "in", "0", k.source);
      c.set(c.add("Resistor", "r1", {"in", "a"}), "r", k.resistance);
      DEVinstance* d = c.add(diodeModel(c, "dm", {{"rs", k.rs}, {"bv", k.bv}}), "d1", {"a", "0"});
      c.set(d, "area", k.area);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      const double va = c.v("a");
      const double current = (k.source - va) / k.resistance;
      const double vd = k.rs != 0 ? c.v("d1#internal") : va;
      EXPECT_NEAR(va - vd, current * k.rs / k.area, 1e-12);
      DiodeEquation equation;
      equation.area = k.area;
      equation.bv = k.bv;
      equation.gmin = c->gmin;
      EXPECT_NEAR(equation(vd), current, 1e-9 * std::fabs(current) + 1e-15);
      voltages.push_back(va);
    }
    for (double v : voltages)
      EXPECT_NEAR(v, voltages.front(), 1e-11) << k.label << ": the precisions agree";
  }
}

// The Newton step from an old junction voltage to a new one, as the load
// limits it, and whether it counts as a non-converged device.
TEST(DiodeLoad, NewtonStepsAreLimited) {
  const double vt = kBoltzmannOverCharge * kRoomKelvin;
  const struct {
    const char* label;
    double is;
    double bv;
    double vold;
    double vnew;
    double expected;
    bool limited;
  } cases[] = {
      {"forward above vcrit", 1e-14, 0, 0.7, 5, 0.7 + vt * std::log(1 + 4.3 / vt), true},
      {"small forward step", 1e-14, 0, 0.74, 0.76, 0.76, false},
      {"no saturation current: no limiting", 0, 0, 0.7, 5, 5, false},
      {"reverse without breakdown", 1e-14, 0, -1, -50, -50, false},
      {"reverse past breakdown", 1e-14, 5, -5, -10, -(vt * std::log(5 / vt) + 5), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* d = c.add(diodeModel(c, "dm", {{"is", k.is}, {"bv", k.bv}}), "d1", {"1", "0"});
    ASSERT_EQ(c.setup(), OK);
    c->states[0][d->firstState + kDiodeStateVoltage] = k.vold;
    c->solution[c.node("1")] = k.vnew;
    c->nonConvergedCount = 0;
    ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
    EXPECT_NEAR(c->states[0][d->firstState + kDiodeStateVoltage], k.expected, 1e-12);
    EXPECT_EQ(c->nonConvergedCount, k.limited ? 1 : 0);
  }
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* d = c.add(diodeModel(c, "dm"), "d1", {"1", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 2)), OK);
  EXPECT_NEAR(c->states[0][d->firstState + kDiodeStateVoltage], 0.7303, 5e-5) << "the junction starts at vcrit";
}

// A diode with every current branch: series resistance, recombination, high
// injection and both breakdown levels, with a grading other than 1/2.
PassiveCircuit& fullDiode(PassiveCircuit& c) {
  atRoomTemperature(c);
  c.add(diodeModel(c, "full",
                   {{"rs", 10},
                    {"isr", 1e-11},
                    {"ikf", 1e-3},
                    {"bv", 5},
                    {"ibv", 1e-6},
                    {"ibvl", 1e-9},
                    {"nbvl", 3},
                    {"m", 0.4},
                    {"cjo", 1e-12},
                    {"tt", 1e-9}}),
        "d1", {"1", "0"});
  return c;
}

// Equation 1 is P, 2 the internal node.
const std::vector<std::vector<double>> kBiasPoints = {
    {0, 0.75, 0.70},  // forward, high injection
    {0, 0.30, 0.30},  // low forward: recombination
    {0, -1.0, -1.0},  // reverse
    {0, -5.1, -5.1},  // entering breakdown
    {0, -6.0, -5.6},  // breakdown through the series resistance
    {0, -4.5, -4.5},  // only the low-level breakdown
    {0, 0.85, 0.85},  // forward, past fc vj
};

TEST(DiodeHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P) " + std::to_string(x[1]) + ", v(P') " + std::to_string(x[2]));
    PassiveCircuit c;
    fullDiode(c);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.node("d1#internal"), 2);
    device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
  }
}

TEST(DiodeHarness, ThePrecisionsAgree) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P) " + std::to_string(x[1]));
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      fullDiode(c);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, x));
    }
    for (std::size_t k = 1; k < results.size(); ++k)
      for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
        EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-12 * std::fabs(results[0].matrix[i]) + 1e-24);
    for (std::size_t k = 1; k < results.size(); ++k)
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-12 * std::fabs(results[0].current[i]) + 1e-24);
  }
}

TEST(DiodeHarness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("v(P) " + std::to_string(x[1]));
    PassiveCircuit c;
    fullDiode(c);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

// reltol 1e-3, abstol 1e-12, pointTol 1e-3, a junction current of 1 mA and a
// largest magnitude of 2 mA so far: a change of 2 uA against 1.004001 uA fails,
// 0.5 uA against 1.002501 uA passes.
TEST(DiodeConvergence, CurrentChangeAgainstItsTolerance) {
  const struct {
    double change;
    bool fails;
    double largest;
  } cases[] = {{2e-6, true, 2e-3}, {0.5e-6, false, 2e-3}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    c.options().reltol = 1e-3;
    c.options().abstol = 1e-12;
    c.options().pointTol = 1e-3;
    DEVinstance* d = c.add(diodeModel(c, "dm"), "d1", {"1", "0"});
    ASSERT_EQ(c.setup(), OK);
    fields(d).iD = 1e-3;
    fields(d).gD = 1.0;
    c->states[1][d->firstState + kDiodeStateLargestCurrent] = 2e-3;
    c->solution[1] = 0.7;
    c->rhs[1] = 0.7 + k.change;
    c->nonConvergedCount = 0;
    ConvTestReport report{false, false, -1};
    ASSERT_EQ(DIODE1_dev.DEVconvTest(c->modelLists[d->model->type], c, &report, nullptr), OK);
    EXPECT_EQ(c->nonConvergedCount, k.fails ? 1 : 0) << k.change;
    EXPECT_EQ(c->states[0][d->firstState + kDiodeStateLargestCurrent], k.largest);
  }
}

TEST(DiodeConvergence, AnOffDiodeHeldOffIsNotTested) {
  PassiveCircuit c;
  DEVinstance* d = c.add(diodeModel(c, "dm"), "d1", {"1", "0"});
  c.set(d, "off", 1.0);
  ASSERT_EQ(c.setup(), OK);
  fields(d).gD = 1.0;
  c->rhs[1] = 1.0;
  c->mode = initFix | modeDcOp;
  c->nonConvergedCount = 0;
  ConvTestReport report{true, false, -1};
  ASSERT_EQ(DIODE1_dev.DEVconvTest(c->modelLists[d->model->type], c, &report, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0);
  EXPECT_EQ(c->states[0][d->firstState + kDiodeStateLargestCurrent], 0.0);
  YVector<const char*> names;
  ASSERT_EQ(DIODE1_dev.DEVinternalNodeNames(c, d, &names), OK);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0], "BID");
}

// Terminal currents, power and the junction's values after a DC point.
TEST(DiodeReadbacks, DcPointValues) {
  PassiveCircuit c;
  atRoomTemperature(c);
  c.voltageSource("v1", "in", "0", 5.0);
  c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e3);
  DEVinstance* d = c.add(diodeModel(c, "dm", {{"cjo", 1e-12}}), "d1", {"a", "0"});
  c.set(d, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  const double current = (5.0 - c.v("a")) / 1e3;
  c->rhs[0] = 0; // the ground row, as the engine's Newton step leaves it
  EXPECT_NEAR(c.askReal(d, "vd_internal"), c.v("a"), 1e-12);
  EXPECT_NEAR(c.askReal(d, "Power"), c.v("a") * current / 2, 1e-12) << "one of the two in parallel";
  EXPECT_NEAR(c.askReal(d, "IP"), current, 1e-12);
  fields(d).iD = 1.0; // not read again until the next load
  EXPECT_NEAR(c.askReal(d, "IP"), current, 1e-12);
  EXPECT_NEAR(c.askReal(d, "IN"), -current, 1e-12);
  EXPECT_NEAR(c.askReal(d, "g"), current / 2 / (kBoltzmannOverCharge * kRoomKelvin), 1e-3 * current);
  EXPECT_EQ(c.askReal(d, "c"), 0.0) << "no capacitance at a DC point";
  EXPECT_EQ(c.askReal(d, "temp"), 27.0);
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
  EXPECT_EQ(c.askReal(d, "IP"), 2.0 * fields(d).iD) << "recomputed after the load";

  EXPECT_EQ(DIODE1_dev.DEVprobeRegister(c, d, kDiodeCurrentP, 3), OK);
  EXPECT_EQ(DIODE1_dev.DEVprobeRegister(c, d, kDiodeCurrentN, 4), OK);
  EXPECT_EQ(DIODE1_dev.DEVprobeRegister(c, d, kDiodeParamPower, 5), E_BADPARM);
  passive_test::RecordingSink sink;
  DIODE1_dev.DEVprobeWrite(c, c->modelLists[d->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 2u);
  EXPECT_EQ(sink.written[0], std::make_pair(3, 2.0 * fields(d).iD));
  EXPECT_EQ(sink.written[1], std::make_pair(4, -2.0 * fields(d).iD));
}

} // namespace
