// The Tormag winding loaded as a plug-in: DC points on both magnetisation
// curves, the B-H curve under a slow sine current and the runaway current of
// a voltage step into saturation against closed forms, the small-signal
// inductance with and without the gap, the Langevin curve near 0, the shared
// Jacobian checks, the convergence test, the readbacks and probes.
#include <cmath>
#include <string>
#include <vector>

#include "devices/tests/DeviceJacobianHarness.h"
#include "kernel/AnalysisJob.h"
#include "kernel/device/InternalNodeNames.h"
#include "plugins/tests/PluginTestCircuit.h"
#include "plugins/tormag/Tormag.h"

namespace tormag_test {

using namespace plugin_test;

Tormag_instance& fields(DEVinstance* instance) { return tormagInstance(instance); }

constexpr double kMu = 1.25663e-6; // the model's rounded permeability of free space
// The model defaults: a = 1000 A/m, ms = 1e6 A/m, path 1 cm, area 0.1 cm^2, 100 turns.
constexpr double kA = 1000, kMs = 1e6, kLe = 0.01, kAe = 1e-5, kTurns = 100, kLgmin = 1e-12;

// M/Ms at the field H (A/m) on the rational or the Langevin curve.
double curve(bool langevin, double h) {
  if (!langevin)
    return h / (kA + std::fabs(h));
  const double x = h / kA;
  // Near 0 the closed form cancels: its Taylor series there.
  const double x2 = x * x;
  return std::fabs(x) > 1e-2 ? 1 / std::tanh(x) - 1 / x : x * (1.0 / 3 - x2 * (1.0 / 45 - x2 * 2.0 / 945));
}

DEVinstance* winding(PassiveCircuit& c, bool langevin, const char* p, const char* n,
                     std::initializer_list<std::pair<const char*, double>> params = {}) {
  DEVmodel* model = pluginModel(c, "Tormag", langevin ? "langevin" : "rational", params);
  EXPECT_EQ(c.setModel(model, "ahmode", langevin ? 1.0 : 0.0), OK);
  return c.add(model, "l1", {p, n});
}

// Without a gap the core equation is V (1 + lgmin) = I, so H = n I / ((1 +
// lgmin) le) and B = mu Ms G(H); the winding is a short at DC.
TEST_F(PluginTest, TormagDcPointsLieOnBothCurvesInEveryPrecision) {
  for (bool langevin : {false, true})
    for (double current : {0.05, -0.3, 2e-6})
      for (int conv : {0, 3, 5}) {
        SCOPED_TRACE(std::string(langevin ? "Langevin" : "rational") + ", I " + std::to_string(current) +
                     ", conv " + std::to_string(conv));
        PassiveCircuit c(conv);
        c.currentSource("i1", "0", "a", current);
        c.set(c.add("Resistor", "r1", {"a", "0"}), "r", 1e3);
        DEVinstance* l = winding(c, langevin, "a", "0");
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.operatingPoint(), OK);
        c->sweepAnalysisType = AnalysisDCOP;
        c->rhs[0] = 0;
        EXPECT_NEAR(c.v("a"), 0.0, 1e-12);
        EXPECT_NEAR(c.askReal(l, "IP"), current, 1e-9 * std::fabs(current));
        EXPECT_EQ(c.askReal(l, "IN"), -c.askReal(l, "IP"));
        const double h = kTurns * current / kLe;
        EXPECT_NEAR(c.askReal(l, "H"), h, 1e-9 * std::fabs(h));
        const double b = kMu * kMs * curve(langevin, h / (1 + kLgmin));
        EXPECT_NEAR(c.askReal(l, "B"), b, 1e-9 * std::fabs(b));
        EXPECT_EQ(fields(l).capW + fields(l).vW, 0.0) << "no flux at a DC point";
        EXPECT_EQ(c->states[0][l->firstState + kTormagStateFluxDouble], 0.0);
      }
}

// A gap puts the field of the magnetisation into the core equation:
// V (1 + lgmin) + Ms lg G / n = I, with G on the curve at H = n V / le.
TEST_F(PluginTest, TormagDcPointWithAGapSolvesTheCoreEquation) {
  for (bool langevin : {false, true}) {
    SCOPED_TRACE(langevin ? "Langevin" : "rational");
    PassiveCircuit c;
    const double current = 0.2, lg = 2e-4;
    c.currentSource("i1", "0", "a", current);
    DEVinstance* l = winding(c, langevin, "a", "0", {{"gapm", lg}});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    const double g = c.askReal(l, "B") / (kMu * kMs);
    const double v = c.v("l1#Hcore");
    EXPECT_NEAR(v * (1 + kLgmin) + kMs * lg * g / kTurns, current, 1e-12);
    EXPECT_NEAR(g, curve(langevin, kTurns * v / kLe), 1e-12);
    EXPECT_LT(g, curve(langevin, kTurns * current / kLe)) << "the gap lowers the field in the core";
  }
}

// A slow sine current: at every backward-Euler step B follows the curve at
// H = n I / le, and the winding voltage is the change of the flux linkage
// n ae B over the step.
TEST_F(PluginTest, TormagBhCurveUnderASlowSineCurrent) {
  for (bool langevin : {false, true}) {
    SCOPED_TRACE(langevin ? "Langevin" : "rational");
    PassiveCircuit c;
    DEVinstance* source = c.currentSource("i1", "0", "a", 0.0);
    DEVinstance* l = winding(c, langevin, "a", "0");
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    c.beginTransient();
    const double period = 1e-3, h = period / 200, amplitude = 0.5;
    double previousB = 0;
    for (int n = 1; n <= 200; ++n) {
      const double current = amplitude * std::sin(2 * M_PI * n * h / period);
      passive_test::source(source).value = current;
      ASSERT_EQ(c.step(h, n == 1), OK) << "step " << n;
      const double b = kMu * kMs * curve(langevin, kTurns * current / ((1 + kLgmin) * kLe));
      EXPECT_NEAR(c.askReal(l, "B"), b, 1e-9 * kMu * kMs) << "step " << n;
      EXPECT_NEAR(c.v("a"), kTurns * kAe * (b - previousB) / h, 1e-7 * kTurns * kAe * kMu * kMs / h) << "step " << n;
      previousB = b;
    }
  }
}

// A voltage step E across the winding (through 1 uOhm, as a source cannot sit
// across the winding's DC short): the flux linkage grows as E t, and on the
// rational curve without a gap the current is le a G / (n (1 - G)) (1 +
// lgmin) with G = E t / (n ae mu Ms): it runs away as the core saturates.
TEST_F(PluginTest, TormagCurrentRunsAwayWhenAVoltageStepSaturatesTheCore) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    PassiveCircuit c(conv);
    DEVinstance* source = c.voltageSource("v1", "in", "0", 0.0);
    c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e-6);
    DEVinstance* l = winding(c, false, "a", "0");
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    c.beginTransient();
    passive_test::source(source).value = 1.0;
    const double h = 1e-5, saturated = kTurns * kAe * kMu * kMs;
    double tenth = 0;
    for (int n = 1; n <= 110; ++n) {
      ASSERT_EQ(c.step(h, n == 1), OK) << "step " << n;
      const double g = n * h * 1.0 / saturated;
      const double expected = (1 + kLgmin) * kLe * kA * g / (kTurns * (1 - g));
      const double current = c.v(fields(l).branchNode);
      EXPECT_NEAR(current, expected, 1e-5 * expected) << "step " << n;
      if (n == 10)
        tenth = current;
    }
    EXPECT_GT(c.v(fields(l).branchNode), 11 * tenth * 5) << "far above the current of a linear inductor";
  }
}

// The small-signal inductance at zero current, n^2 mu ae chi / le over
// 1 + lgmin + chi lg / le, with chi = Ms/a (rational) or Ms/(3a) (Langevin);
// an effective permeability ue sets the gap so that it is n^2 mu ae ue / le.
TEST_F(PluginTest, TormagInductanceWithAndWithoutTheGap) {
  const double n2 = kTurns * kTurns;
  const auto inductance = [&](double chi, double lg, double le, double ae) {
    return n2 * kMu * ae * chi / le / (1 + kLgmin + chi * lg / le);
  };
  const double chi = kMs / kA;
  const struct {
    const char* label;
    bool langevin;
    std::vector<std::pair<const char*, double>> model;
    std::vector<std::pair<const char*, double>> instance;
    double expected;
  } cases[] = {
      {"rational, no gap", false, {}, {}, inductance(chi, 0, kLe, kAe)},
      {"Langevin, no gap", true, {}, {}, inductance(chi / 3, 0, kLe, kAe)},
      {"gap in metres", false, {{"gapm", 1e-4}}, {}, inductance(chi, 1e-4, kLe, kAe)},
      {"gap in centimetres", false, {{"gap", 1e-2}}, {}, inductance(chi, 1e-4, kLe, kAe)},
      {"model ue", false, {{"ue", 100}}, {}, n2 * kMu * kAe * 100 / kLe},
      {"instance ue over the gap", false, {{"gapm", 1e-4}}, {{"ue", 250}}, n2 * kMu * kAe * 250 / kLe},
      {"path and area", false, {{"path", 4}, {"area", 0.5}}, {}, inductance(chi, 0, 0.04, 5e-5)},
      {"le and ae over path and area", false, {{"path", 4}}, {{"le", 0.02}, {"ae", 3e-5}},
       inductance(chi, 0, 0.02, 3e-5)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c->analysisMode = AnalysisAC;
    c.currentSource("i1", "0", "a", 0.0, 1.0);
    DEVinstance* l = winding(c, k.langevin, "a", "0");
    for (const auto& [keyword, value] : k.model)
      ASSERT_EQ(c.setModel(l->model, keyword, value), OK) << keyword;
    for (const auto& [keyword, value] : k.instance)
      ASSERT_EQ(c.set(l, keyword, value), OK) << keyword;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    const double omega = 2 * M_PI * 1e3;
    ASSERT_EQ(c.acPoint(omega), OK);
    EXPECT_NEAR(static_cast<double>(c->rhsImag[c.node("a")]) / omega, k.expected, 1e-9 * k.expected);
    EXPECT_NEAR(static_cast<double>(c->rhs[c.node("a")]), 0.0, 1e-12) << "no loss";
  }
}

// The Langevin curve against its values to 20 digits, on both sides of the
// switch from the continued fraction (|x| <= 2) to the closed form, which
// cancels near 0; the rational curve's slope at 0 is n / (a le).
TEST_F(PluginTest, TormagCurveValuesAndSlopes) {
  const double s = kA * kLe / kTurns; // V per unit of x on the Langevin curve
  const struct {
    bool langevin;
    double x;
    double g, slope; // G and dG/dx
  } cases[] = {{true, 1e-4, 3.3333333311111111132e-5, 0.33333333266666666772},
               {true, -1.5e-4, -4.9999999925000000161e-5, 0.33333333183333333869},
               {true, 0.5, 0.16395341373865284877, 0.31730562316883072422},
               {true, 1.5, 0.43812472631584523728, 0.22388042243620539145},
               {true, 2, 0.53731472072754809588, 0.17397817016192890075},
               {true, -2, -0.53731472072754809588, 0.17397817016192890075},
               {true, std::nextafter(2.0, 3.0), 0.53731472072754809588, 0.17397817016192890075},
               {true, 300, 1 - 1 / 300.0, 1 / (300.0 * 300.0)},
               {false, 0, 0, 1 / kA}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.langevin) + " " + std::to_string(k.x));
    PassiveCircuit c;
    DEVinstance* l = winding(c, k.langevin, "a", "0", {{"gapm", 1e-4}});
    ASSERT_EQ(c.setup(), OK);
    const double perX = k.langevin ? s : kLe / kTurns;
    c->solution[fields(l).coreNode] = k.x * perX;
    ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
    EXPECT_NEAR(fields(l).G, k.g, 1e-15 * std::fabs(k.g));
    // gLv = lgmin + 1 + lg (le/n) (dG/dV) ms / le, with dG/dV = slope / perX.
    const double slope = (fields(l).gLv - 1 - kLgmin) * kLe / (1e-4 * (kLe / kTurns) * kMs) * perX;
    // Taken back out of gLv = 1 + ..., the slope keeps about 1e-15 absolute.
    EXPECT_NEAR(slope, k.slope, 1e-14 * std::max(k.slope, 0.1));
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 2)), OK);
    EXPECT_EQ(c->states[0][l->firstState + kTormagStateV], 0.0) << "junction initialisation starts at 0";
  }
}

PassiveCircuit& fullWinding(PassiveCircuit& c, bool langevin) {
  DEVinstance* l = winding(c, langevin, "1", "0", {{"gapm", 5e-5}});
  c.set(l, "$multiplier", 2.0);
  return c;
}

// Equation 1 is P, 2 the winding current, 3 the core node.
const std::vector<std::vector<double>> kBiasPoints = {
    {0, 0.0, 0.05, 0.04}, {0, 0.01, -0.3, -0.2}, {0, 0.0, 1e-3, 1e-7}, {0, 0.0, 2.0, 1.5}};

TEST_F(PluginTest, TormagJacobianPrecisionsAndAcAtZeroFrequency) {
  for (bool langevin : {false, true})
    for (const std::vector<double>& x : kBiasPoints) {
      SCOPED_TRACE(std::string(langevin ? "Langevin" : "rational") + ", I " + std::to_string(x[2]));
      {
        PassiveCircuit c;
        fullWinding(c, langevin);
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.node("l1#P"), 2);
        ASSERT_EQ(c.node("l1#Hcore"), 3);
        device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
      }
      std::vector<device_harness::Linearisation> results;
      for (int conv : {0, 3, 5}) {
        PassiveCircuit c(conv);
        fullWinding(c, langevin);
        ASSERT_EQ(c.setup(), OK);
        results.push_back(device_harness::linearise(c, x));
      }
      for (std::size_t k = 1; k < results.size(); ++k) {
        for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
          EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-12 * std::fabs(results[0].matrix[i]) + 1e-24);
        for (std::size_t i = 0; i < results[0].current.size(); ++i)
          EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-12 * std::fabs(results[0].current[i]) + 1e-24);
      }
      PassiveCircuit c;
      fullWinding(c, langevin);
      c->analysisMode = AnalysisAC;
      ASSERT_EQ(c.setup(), OK);
      device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
    }
}

TEST_F(PluginTest, TormagConvergenceTestReadbacksAndProbes) {
  PassiveCircuit c;
  c.currentSource("i1", "0", "a", 0.1);
  DEVinstance* l = winding(c, false, "a", "0");
  c.set(l, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  c->rhs[0] = 0;
  EXPECT_NEAR(c.askReal(l, "IP"), 0.1, 1e-12) << "the two windings in parallel carry the source current";
  EXPECT_EQ(c.askReal(l, "IN"), -c.askReal(l, "IP"));
  EXPECT_NEAR(c.askReal(l, "Power"), c.v("l1#Hcore") * fields(l).L, 1e-15);
  const SPICEdev* device = c->deviceDatabase->device(l->model->type);
  EXPECT_EQ(device->DEVprobeRegister(c, l, kTormagCurrentP, 3), E_BADPARM);
  EXPECT_EQ(device->DEVprobeRegister(c, l, kTormagCurrentN, 4), OK);
  passive_test::RecordingSink sink;
  device->DEVprobeWrite(c, c->modelLists[l->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 1u);
  EXPECT_EQ(sink.written[0].first, 4);
  EXPECT_NEAR(sink.written[0].second, -0.1, 1e-12);

  YVector<const char*> names(kInternalNodeNameRoom);
  ASSERT_EQ(device->DEVinternalNodeNames(c, l, &names), OK);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0], "BGAP");

  // A Newton update far larger than the tolerance of the core equation.
  c->solution[fields(l).coreNode] = c->rhs[fields(l).coreNode] + 1.0;
  c->nonConvergedCount = 0;
  ConvTestReport report{true, false, -1};
  ASSERT_EQ(device->DEVconvTest(c->modelLists[l->model->type], c, &report, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 1);
  ASSERT_NE(l->ext->rare(), nullptr);
  ASSERT_NE(l->ext->rare()->convFailRecord, nullptr);
  EXPECT_EQ(l->ext->rare()->convFailRecord->count, 1);

  PassiveCircuit bad;
  winding(bad, false, "a", "0", {{"a", 0}});
  EXPECT_NE(bad.setup(), OK);
  EXPECT_EQ(bad.errors(), std::vector<std::string>{"Model 'rational': a must be positive, not 0"});
}

} // namespace tormag_test
