// The MESFET: registration and parameters, setup with its state layout, the
// drain current against its closed form in every region and precision, the
// initial load modes, the gate charge, readbacks, and the shared Jacobian
// check over its regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/NodeTable.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/load/ModeWord.h"
#include "devices/mesfet/Mes.h"
#include "devices/tests/DeviceJacobianHarness.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace mes_test {

using passive_test::PassiveCircuit;

constexpr double kVt = kMesThermalVoltage;

MES_instance& fields(DEVinstance* instance) { return mesInstance(instance); }

DEVmodel* mesModel(PassiveCircuit& c, const char* name, std::initializer_list<std::pair<const char*, double>> params) {
  DEVmodel* model = c.model(MES_dev.name, name);
  for (const auto& [keyword, value] : params)
    EXPECT_EQ(c.setModel(model, keyword, value), OK) << keyword;
  return model;
}

// The drain current at vgs and vds (n-channel, normal operation):
// beta (vgs - vto)^2 (1 + lambda vds) / (1 + b (vgs - vto)) (1 - (1 - alpha vds / 3)^3)
// below vds = 3 / alpha, without the cubic factor above; drain and source
// change roles for a negative vds.
double drainCurrent(double beta, double vto, double lambda, double b, double alpha, double vgs, double vds) {
  if (vds < 0)
    return -drainCurrent(beta, vto, lambda, b, alpha, vgs - vds, -vds);
  const double vgt = vgs - vto;
  if (vgt <= 0)
    return 0;
  const double sat = vds < 3 / alpha ? 1 - std::pow(1 - alpha * vds / 3, 3) : 1;
  return beta * vgt * vgt * (1 + lambda * vds) / (1 + b * vgt) * sat;
}

// A gate junction of the default saturation current times the area.
double junction(double v, double area, double gmin) {
  return v > -5 * kVt ? area * 1e-14 * std::expm1(v / kVt) + gmin * v : gmin * v - area * 1e-14;
}

TEST(MesSetup, RegistrationAndParameters) {
  for (const char* type : {"NMF", "PMF"}) {
    const int index = findModelMapEntry(PassiveCircuit::modelMap(), type, 0, "");
    ASSERT_GE(index, 0) << type;
    EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, "MES");
  }
  PassiveCircuit c;
  DEVmodel* n = mesModel(c, "n", {{"pmf", 0}, {"vto", -1.5}, {"vbi", 0.9}});
  DEVmodel* p = mesModel(c, "p", {{"pmf", 1}});
  DEVinstance* z = c.add(n, "z1", {"d", "g", "s"});
  c.add(p, "z2", {"d", "g", "s"});
  EXPECT_EQ(::mesModel(n).vto, -1.5);
  EXPECT_EQ(::mesModel(n).pb, 0.9);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(::mesModel(n).polarity, 1);
  EXPECT_EQ(::mesModel(p).polarity, -1);
  IFparamValue answer;
  ASSERT_EQ(MES_dev.DEVmodAsk(c, n, kMesModelPmf, &answer, nullptr), OK);
  EXPECT_EQ(answer.integer(), 0);
  EXPECT_EQ(::mesModel(n).polarity, 1);

  // "ic": the drain-source voltage first, the gate-source voltage second.
  EXPECT_EQ(c.set(z, "ic", {2.0}), OK);
  EXPECT_EQ(fields(z).icVds, 2.0);
  EXPECT_EQ(c.set(z, "ic", {3.0, -0.5}), OK);
  EXPECT_EQ(fields(z).icVds, 3.0);
  EXPECT_EQ(fields(z).icVgs, -0.5);
  EXPECT_EQ(c.set(z, "ic", {1.0, 2.0, 3.0}), E_BADPARM);
  EXPECT_EQ(fields(z).icVds, 3.0);
  EXPECT_EQ(c.set(z, "value", 3.0), OK);
  EXPECT_EQ(fields(z).area, 3.0);
  EXPECT_NEAR(::mesModel(n).vcrit, kVt * std::log(kVt / (1e-14 * std::sqrt(2.0))), 1e-15);
  EXPECT_NEAR(::mesModel(n).vcrit, 0.7303, 5e-5);
}

// Thirteen double slots per instance in every precision; internal nodes only
// behind a series resistance.
TEST(MesSetup, StatesAndInternalNodes) {
  for (int conv : {0, 5}) {
    PassiveCircuit c(conv);
    DEVmodel* m = mesModel(c, "m", {{"rd", 10}});
    DEVinstance* z[3] = {c.add(m, "z1", {"d", "g", "s"}), c.add(m, "z2", {"d", "g", "s"}),
                         c.add(m, "z3", {"d", "g", "s"})};
    ASSERT_EQ(c.setup(), OK);
    std::vector<int> bases = {z[0]->firstState, z[1]->firstState, z[2]->firstState};
    std::sort(bases.begin(), bases.end());
    EXPECT_EQ(bases[1], bases[0] + 13) << conv;
    EXPECT_EQ(bases[2], bases[0] + 26) << conv;
    EXPECT_EQ(fields(z[0]).drainPrimeNode, c.node("z1#drain"));
    EXPECT_EQ(fields(z[0]).sourcePrimeNode, fields(z[0]).sourceNode);
  }
}

TEST(MesSetup, InternalNodeThatCannotBeMadeFailsTheSetup) {
  PassiveCircuit c;
  c.add(mesModel(c, "m", {{"rs", 10}}), "z1", {"d", "g", "s"});
  ASSERT_EQ(CKTaddNodeAlias(c, "z1#source", "0"), OK);
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'z1': internal node 'z1#source' cannot be made"});
}

// The gate charge's square root needs pb above 0.5 V: a model below it is refused.
TEST(MesSetup, JunctionPotentialAtOrBelowHalfAVoltIsRefused) {
  PassiveCircuit c;
  c.add(mesModel(c, "low", {{"pb", 0.5}}), "z1", {"d", "g", "s"});
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Model 'low':Parameter PB (VBI) must be greater than 0.5"});
}

struct Bias {
  const char* label;
  double vgs, vds;
};

const Bias kBiases[] = {{"below saturation", -0.5, 0.4}, {"saturation", -0.5, 3},
                        {"saturation edge", 0, 1.5},     {"cut-off", -2.5, 2},
                        {"inverse", -0.8, -0.6}};

// Sources set v(g) and v(d); the drain current is what the drain source
// delivers, in each precision, for both channel types and in the standard and
// the incremental form of the Newton iteration.
TEST(MesOperatingPoint, DrainCurrentFollowsItsClosedForm) {
  const double beta = 2e-3, vto = -1.5, lambda = 0.05, b = 0.4, alpha = 2;
  for (const Bias& k : kBiases)
    for (double polarity : {1.0, -1.0})
      for (int conv : {0, 3, 5})
        for (int incremental : {0, 1}) {
        SCOPED_TRACE(std::string(k.label) + (polarity > 0 ? ", n" : ", p") + ", conv " + std::to_string(conv) +
                     (incremental ? ", incremental" : ""));
        PassiveCircuit c(conv);
        c.options().enableIncrementalIteration = incremental;
        c.voltageSource("vg", "g", "0", polarity * k.vgs);
        c.voltageSource("vd", "d", "0", polarity * k.vds);
        DEVinstance* z = c.add(mesModel(c, "m",
                                        {{polarity > 0 ? "nmf" : "pmf", 1},
                                         {"beta", beta},
                                         {"vto", vto},
                                         {"lambda", lambda},
                                         {"b", b},
                                         {"alpha", alpha},
                                         {"rs", 5}}),
                               "z1", {"d", "g", "0"});
        c.set(z, "area", 2.0);
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.operatingPoint(), OK);
        const double drain = -c.v("vd#branch") * polarity;
        const double vs = c.v("z1#source") * polarity; // the drop across rs
        const double vgd = k.vgs - k.vds;
        const double expected =
            drainCurrent(2 * beta, vto, lambda, b, alpha, k.vgs - vs, k.vds - vs) - junction(vgd, 2, c->gmin);
        EXPECT_NEAR(drain, expected, 1e-10 * std::fabs(expected) + 1e-18);
        EXPECT_NEAR(c.v("z1#source"), (-c.v("vd#branch") - c.v("vg#branch")) * 5 / 2, 1e-12);
      }
}

// Below -5 vt the junction current is gmin v - csat and its stamp the secant
// conductance gmin - csat / v.
TEST(MesLoad, ReverseJunctionCarriesItsSaturationCurrent) {
  PassiveCircuit c;
  DEVinstance* z = c.add(mesModel(c, "m", {}), "z1", {"d", "g", "s"});
  c.set(z, "area", 2.0);
  ASSERT_EQ(c.setup(), OK);
  c->states[0][z->firstState + kMesStateVgs] = -0.2;
  c->states[0][z->firstState + kMesStateVgd] = -0.2;
  c->solution[c.node("g")] = -0.2;
  ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
  EXPECT_NEAR(fields(z).ggsJunction, c->gmin + 2e-14 / 0.2, 1e-27);
  EXPECT_NEAR(fields(z).cg, 2 * (-2e-14 - 0.2 * c->gmin), 1e-27);
}

// The junction start: both junctions at -1 V, counted as not converged; with
// initial conditions at the transient operating point, the given voltages.
TEST(MesLoad, StartValues) {
  PassiveCircuit c;
  DEVinstance* z = c.add(mesModel(c, "m", {}), "z1", {"d", "g", "s"});
  c.set(z, "ic", {2.0, -0.5});
  ASSERT_EQ(c.setup(), OK);
  const int w = z->firstState;
  c->nonConvergedCount = 0;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 2)), OK);
  EXPECT_EQ(c->states[0][w + kMesStateVgs], -1.0);
  EXPECT_EQ(c->states[0][w + kMesStateVgd], -1.0);
  EXPECT_EQ(c->nonConvergedCount, 1);
  c->mode = initJunction | modeTransientOp | modeUseIc;
  ASSERT_EQ(MES_dev.DEVinstLoad(c, z, 0, &MES_dev), OK);
  EXPECT_EQ(c->states[0][w + kMesStateVgs], -0.5);
  EXPECT_EQ(c->states[0][w + kMesStateVgd], -2.5);
}

// Equations: d 1, g 2, s 3, then the internal source 4 and drain 5. Below
// -5 vt a gate junction is stamped with its secant conductance gmin - csat / v
// (its current being gmin v - csat): where a junction is reverse biased the
// saturation current is made too small to show in the comparison.
struct HarnessPoint {
  std::vector<double> x;
  double is;
};

const HarnessPoint kHarnessPoints[] = {
    {{0, 0.4, -0.5, 0, 0.01, 0.39}, 1e-24},    {{0, 3, -0.5, 0, 0.01, 2.98}, 1e-24},
    {{0, 1.5, 0, 0, 0.01, 1.5}, 1e-24},        {{0, 2, -2.5, 0, 0, 2}, 1e-24},
    {{0, -0.6, -0.8, 0, -0.01, -0.58}, 1e-24}, {{0, 0.1, 0.6, 0, 0.02, 0.1}, 1e-14},
    {{0, 2, -0.3, 0, 0.01, 1.9}, 1e-24},       {{0, 0.05, 0.05, 0, 0.001, 0.049}, 1e-14},
};

// The gate limiter moves the junction voltages without counting as not
// converged: loads at x until the states have reached it.
void settle(PassiveCircuit& c, const std::vector<double>& x) {
  for (int k = 0; k < 10; ++k)
    device_harness::linearise(c, x);
}

PassiveCircuit& fullMes(PassiveCircuit& c, double is, double polarity = 1) {
  DEVinstance* z = c.add(mesModel(c, "full",
                                  {{polarity > 0 ? "nmf" : "pmf", 1},
                                   {"beta", 2e-3},
                                   {"vto", -1.5},
                                   {"lambda", 0.05},
                                   {"b", 0.4},
                                   {"alpha", 2},
                                   {"rs", 5},
                                   {"rd", 8},
                                   {"cgs", 1e-12},
                                   {"cgd", 2e-13},
                                   {"is", is}}),
                         "z1", {"d", "g", "s"});
  c.set(z, "area", 1.5);
  c.set(z, "m", 2.0);
  c.set(z, "$multiplier", 3.0);
  return c;
}

TEST(MesHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const HarnessPoint& point : kHarnessPoints)
    for (double polarity : {1.0, -1.0}) {
      SCOPED_TRACE("v(g) " + std::to_string(point.x[2]) + ", v(d') " + std::to_string(point.x[5]) +
                   (polarity > 0 ? ", n" : ", p"));
      PassiveCircuit c;
      fullMes(c, point.is, polarity);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.node("z1#source"), 4);
      ASSERT_EQ(c.node("z1#drain"), 5);
      std::vector<double> x = point.x;
      for (double& v : x)
        v *= polarity;
      settle(c, x);
      device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
    }
}

// Under incremental iteration a load leaves the standard form's right-hand
// side less G x: the same Newton step, also when a limiter moved the junction
// voltages away from the solution.
TEST(MesLoad, IncrementalRightHandSideIsTheStandardOneLessGx) {
  const std::vector<double> x = {0, 3, -0.5, 0, 0.01, 2.98};
  for (bool fromSolution : {true, false}) {
    SCOPED_TRACE(fromSolution ? "states at the solution" : "a limited step from 0 V");
    std::vector<double> rhs[2];
    std::vector<double> matrix;
    for (int incremental : {0, 1}) {
      PassiveCircuit c;
      c.options().enableIncrementalIteration = incremental;
      fullMes(c, 1e-14);
      ASSERT_EQ(c.setup(), OK);
      if (fromSolution)
        settle(c, x);
      for (int i = 1; i <= 5; ++i) {
        c->solution[i] = x[static_cast<std::size_t>(i)];
        c->rhs[i] = 0;
      }
      for (int r = 1; r <= 5; ++r)
        for (int col = 1; col <= 5; ++col)
          if (c->solver->hasElement(c->matrix, r, col))
            *c->solver->getElement(c->matrix, r, col, true) = 0;
      ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
      for (int r = 1; r <= 5; ++r) {
        rhs[incremental].push_back(static_cast<double>(c->rhs[r]));
        for (int col = 1; col <= 5 && !incremental; ++col)
          matrix.push_back(device_harness::matrixEntry(c, r, col));
      }
    }
    for (int r = 0; r < 5; ++r) {
      double gx = 0;
      for (int col = 0; col < 5; ++col)
        gx += matrix[static_cast<std::size_t>(r * 5 + col)] * x[static_cast<std::size_t>(col + 1)];
      EXPECT_NEAR(rhs[1][static_cast<std::size_t>(r)], rhs[0][static_cast<std::size_t>(r)] - gx,
                  1e-12 * std::fabs(gx) + 1e-15)
          << "row " << r + 1;
    }
  }
}

TEST(MesHarness, ThePrecisionsAgree) {
  for (const HarnessPoint& point : kHarnessPoints) {
    SCOPED_TRACE("v(g) " + std::to_string(point.x[2]) + ", v(d') " + std::to_string(point.x[5]));
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      fullMes(c, point.is);
      ASSERT_EQ(c.setup(), OK);
      settle(c, point.x);
      results.push_back(device_harness::linearise(c, point.x));
    }
    for (std::size_t k = 1; k < results.size(); ++k) {
      for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
        EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-12 * std::fabs(results[0].matrix[i]) + 1e-17);
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-12 * std::fabs(results[0].current[i]) + 1e-17);
    }
  }
}

TEST(MesHarness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const HarnessPoint& point : kHarnessPoints) {
    SCOPED_TRACE("v(g) " + std::to_string(point.x[2]) + ", v(d') " + std::to_string(point.x[5]));
    PassiveCircuit c;
    fullMes(c, point.is);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    settle(c, point.x);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, point.x);
  }
}

// The charge-conserving capacitances at the small-signal point, and the
// readbacks: "pwr" has no AC value, the DC currents carry the polarity.
TEST(MesReadbacks, CapacitancesCurrentsAndPower) {
  PassiveCircuit c;
  c.voltageSource("vg", "g", "0", -0.5, 1);
  c.voltageSource("vd", "d", "0", 3);
  DEVinstance* z = c.add(mesModel(c, "m", {{"cgs", 1e-12}, {"cgd", 2e-13}}), "z1", {"d", "g", "0"});
  c.set(z, "m", 2.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  const double id = c.askReal(z, "id");
  EXPECT_NEAR(id, -c.v("vd#branch"), 1e-15);
  EXPECT_NEAR(c.askReal(z, "id") + c.askReal(z, "ig") + c.askReal(z, "is"), 0.0, 1e-18);
  EXPECT_NEAR(c.askReal(z, "pwr"), 2 * (fields(z).cd * 3 + fields(z).cg * -0.5), 1e-15);
  EXPECT_NEAR(c.askReal(z, "vgs_internal"), -0.5, 1e-12);
  EXPECT_NEAR(c.askReal(z, "vgd_internal"), -3.5, 1e-12);

  ASSERT_EQ(c.acPoint(1e6), OK);
  c->sweepAnalysisType = AnalysisAC;
  int status = OK;
  c.ask(z, "pwr", &status);
  EXPECT_EQ(status, E_ASKPOWER);
  // Far in saturation (vds - vgs >> 1 / alpha) the gate-drain capacitance is
  // mostly cgd, the rest of the charge going to the gate-source capacitance.
  IFparamValue answer; // "cgd" names the gate-drain junction current first, then the capacitance
  ASSERT_EQ(MES_dev.DEVask(c, z, kMesParamQgd, &answer, nullptr), OK);
  const double capgd = answer.real();
  EXPECT_NEAR(capgd, 2 * 2e-13, 0.05 * 2 * 2e-13);
  const std::complex<double> ig = c.ask(z, "ig").complexValue();
  const std::complex<double> id0 = c.ask(z, "id").complexValue();
  const std::complex<double> is0 = c.ask(z, "is").complexValue();
  EXPECT_NEAR(std::abs(ig + id0 + is0), 0.0, 1e-18);
  EXPECT_NEAR(ig.imag(), 1e6 * (c.askReal(z, "cgs") + capgd), 1e-9 * std::fabs(ig.imag()));
}

// Thermal noise of rd and rs, 8kT/3 |gm| of the channel and kf |id|^af / f,
// each times m and M at the circuit temperature: square roots, or with
// "oldMosNoise" the densities themselves.
TEST(MesNoise, ResistorChannelAndFlickerDensities) {
  const double k = 1.3806226e-23, t = 300.15, f = 1e3;
  for (int old : {0, 1}) {
    SCOPED_TRACE(old ? "densities" : "square roots");
    PassiveCircuit c;
    c.options().oldMosNoise = old;
    DEVinstance* z = c.add(mesModel(c, "m", {{"rd", 20}, {"kf", 1e-15}, {"af", 1.2}}), "z1", {"d", "g", "s"});
    c.set(z, "area", 2.0);
    c.set(z, "m", 3.0);
    ASSERT_EQ(c.setup(), OK);
    c->solution[c.node("d")] = c->solution[c.node("z1#drain")] = 2;
    c->solution[c.node("g")] = -0.5;
    ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
    for (int i = 0; i <= c->solver->getSize(c->matrix); ++i)
      c->rhs[i] = c->rhsImag[i] = 0;
    c->rhs[c.node("z1#drain")] = 1;
    c->omega = 2 * M_PI * f;
    z->word = 0;
    RefArray<double> outputs(5);
    double total = 0;
    ASSERT_EQ(MES_dev.DEVnoise(1, 2, c->modelLists[z->model->type], c, &outputs, &total), OK);
    const double expected[4] = {t * 4 * k / 20 * 2 * 3, 0.0, t * 8.0 / 3 * k * std::fabs(fields(z).gm) * 3,
                                1e-15 * std::pow(std::fabs(fields(z).cd), 1.2) * 3 / f};
    const double sum = expected[0] + expected[1] + expected[2] + expected[3];
    for (int i = 0; i < 4; ++i) {
      const double value = old ? expected[i] : std::sqrt(expected[i]);
      EXPECT_NEAR(outputs[static_cast<std::size_t>(i)], value, 1e-9 * value) << MES_dev.noiseSourceNames[i];
    }
    const double all = old ? sum : std::sqrt(sum);
    EXPECT_NEAR(outputs[4], all, 1e-9 * all);
    EXPECT_NEAR(total, sum, 1e-9 * sum);
  }
}

// The binary128 mode stamps the binary128 cells, looked up again after a new
// binding instead of those of the previous matrix.
TEST(MesQuadCells, LookedUpAgainAfterEveryBinding) {
  PassiveCircuit c(5);
  c.voltageSource("vg", "g", "0", -0.5);
  c.voltageSource("vd", "d", "0", 3);
  DEVinstance* z = c.add(mesModel(c, "m", {{"rs", 10}, {"rd", 10}}), "z1", {"d", "g", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  const double first = c.v("vd#branch");
  EXPECT_LT(first, -1e-3) << "the device conducts in the binary128 equations";
  Quad stale[mesEntryCount] = {};
  for (int k = 0; k < mesEntryCount; ++k)
    fields(z).quadElements[k] = &stale[k]; // as cells of a matrix since freed would be
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  for (int k = 0; k < mesEntryCount; ++k)
    EXPECT_EQ(stale[k], 0) << "entry " << k;
  EXPECT_NEAR(c.v("vd#branch"), first, 1e-15);
}

} // namespace mes_test
