// The VMOS load and what reads its results: the square-law channel in both
// polarities and directions, the smooth gate-drain capacitance, the shared
// Jacobian check over the device's regions in every precision, binary128
// cells after a new matrix, readbacks with a multiplier, and the noise
// sources.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "platform/support/YVector.h"
#include "devices/tests/DeviceJacobianHarness.h"
#include "devices/vmos/tests/VmosTestCircuit.h"

namespace vmos_load_test {

using namespace vmos_test;

// Sets the node voltages and loads in DC until limiting has let the
// voltages reach them; then once in `finalMode`.
void loadAt(PassiveCircuit& c, const std::map<std::string, double>& volts, LoadMode finalMode = LoadMode(1, 1)) {
  for (const auto& [name, value] : volts) {
    c->solution[c.node(name.c_str())] = value;
    if (c->precisionMode == PrecisionQuad)
      c->solutionQuad[c.node(name.c_str())] = value;
  }
  for (int k = 0; k < 60; ++k)
    ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
  ASSERT_EQ(loadCircuit(c, 1, false, finalMode), OK);
}

// kp 2, vto +-2, lambda 0.01, no body effect: Id = beta (1 + lambda vds)
// vds (vgst - vds/2) below saturation, beta/2 (1 + lambda vds) vgst^2 in it,
// in the device's polarity and its conducting direction.
TEST(VmosLoad, SquareLawChannel) {
  const struct {
    const char* label;
    bool pmos;
    double vgs, vds, id, gm;
  } cases[] = {
      {"saturation", false, 5, 6, 0.5 * 2 * 1.06 * 9, 2 * 1.06 * 3},
      {"linear", false, 5, 1, 2 * 1.01 * 1 * 2.5, 2 * 1.01 * 1},
      {"off", false, 1.5, 5, 0, 0},
      {"reverse", false, 5, -1, -(2 * 1.01 * 1 * 3.5), -(2 * 1.01 * 1)},
      {"p-channel saturation", true, -5, -6, -(0.5 * 2 * 1.06 * 9), 2 * 1.06 * 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      DEVinstance* m = c.add(vmosModelOf(c, "vm", {{"kp", 2}, {"vto", k.pmos ? -2 : 2}, {"lambda", 0.01},
                                                   {"pmos", k.pmos ? 1.0 : 0.0}}),
                             "m1", {"d", "g", "s", "b"});
      ASSERT_EQ(c.setup(), OK);
      loadAt(c, {{"d", k.vds}, {"g", k.vgs}, {"s", 0}, {"b", k.pmos ? 2 : -2}});
      EXPECT_NEAR(fields(m).r.Id, k.id, 1e-12 * std::fabs(k.id)) << conv;
      EXPECT_NEAR(fields(m).r.gm, k.gm, 1e-12 * std::fabs(k.gm)) << conv;
    }
  }
}

// The small-signal capacitance of the gate-drain charge: cgdmin far below
// vtcgd, cgdmax far above, their mean at it, always between the two, and a
// constant mean without sharpness; the charge itself is 0 at zero
// gate-drain voltage.
TEST(VmosLoad, GateDrainCapacitanceBetweenItsBounds) {
  constexpr double kMin = 1e-10, kMax = 2e-9;
  const auto expected = [](double vgd, double x) {
    const double u = 1 - vgd;
    return kMin * (0.5 + std::atan(x * u) / M_PI) + kMax * (0.5 - std::atan(x * u) / M_PI);
  };
  for (double x : {10.0, 0.0})
    for (double vgd : {-100.0, -3.0, 1.0, 3.0, 100.0}) {
      SCOPED_TRACE("x " + std::to_string(x) + ", vgd " + std::to_string(vgd));
      PassiveCircuit c;
      DEVinstance* m = c.add(vmosModelOf(c, "vm", {{"vto", 200}, {"cgdmin", kMin}, {"cgdmax", kMax},
                                                   {"vtcgd", 1}, {"xg1cgd", x}, {"xg2cgd", x}}),
                             "m1", {"d", "g", "s", "b"});
      ASSERT_EQ(c.setup(), OK);
      loadAt(c, {{"d", vgd < 0 ? -vgd : 0}, {"g", vgd < 0 ? 0 : vgd}, {"s", 0}, {"b", 0}}, LoadMode(1, 3));
      const double cgd = fields(m).r.CgdGs;
      EXPECT_EQ(fields(m).r.CgdDs, -cgd);
      EXPECT_GE(cgd, kMin);
      EXPECT_LE(cgd, kMax);
      EXPECT_NEAR(cgd, x == 0 ? (kMin + kMax) / 2 : expected(vgd, x), 1e-12 * kMax);
      if (x != 0 && vgd == -100) {
        EXPECT_NEAR(cgd, kMin, 1e-3 * kMax);
      }
      if (x != 0 && vgd == 100) {
        EXPECT_NEAR(cgd, kMax, 1e-3 * kMax);
      }
      if (vgd == 1) {
        EXPECT_NEAR(cgd, (kMin + kMax) / 2, 1e-12 * kMax);
      }
    }
  PassiveCircuit c;
  DEVinstance* m = c.add(vmosModelOf(c, "vm", {{"vto", 200}, {"cgdmin", kMin}, {"cgdmax", kMax}, {"vtcgd", 4}}),
                         "m1", {"d", "g", "s", "b"});
  ASSERT_EQ(c.setup(), OK);
  c->integMethod = 1;
  c->integOrder = 1;
  c->integCoeffs[0] = 1e9L;
  c->integCoeffs[1] = -1e9L;
  c->timeStep = c->previousSteps[1] = 1e-9;
  loadAt(c, {{"d", 3}, {"g", 3}, {"s", 0}, {"b", 0}}, LoadMode(2, 0));
  // The charge terms are some 1e-8 C each; their difference is 0 to rounding.
  EXPECT_NEAR(c->states[0][m->firstState + kVmosStateGdCharge], 0.0, 1e-22);
}

// Equations: d 1, g 2, s 3, b 4, then the internal gate 5, source 6, drain 7.
const std::vector<double> kHarnessPoints[] = {
    {0, 10.5, 5.01, 0, 0, 5, 0.1, 10},           // saturation
    {0, 1.0, 8.02, 0, -1, 8, 0.1, 0.6},          // linear region
    {0, 5.2, 1.0, 0, 0, 1.0, 0.05, 5},           // off
    {0, -0.6, 6.01, 0.3, -2, 6, 0.2, -0.5},      // conducting in reverse
    {0, 3.1, 4.01, -0.05, 0.3, 4, 0, 3},         // bulk-source junction forward, vbs > 0
    {0, -0.55, 3.01, 0, 0, 3, 0, -0.5},          // bulk-drain junction forward past fc pb
};

// Loads at x until the limited voltages of the last load are x's: the wide
// loads limit the gate and drain voltages without reporting it, so the
// harness would otherwise linearise short of x.
void settleAt(PassiveCircuit& c, const std::vector<double>& x, LoadMode mode = LoadMode(1, 1)) {
  const int n = c->solver->getSize(c->matrix);
  for (int i = 1; i <= n; ++i) {
    c->solution[i] = x[static_cast<std::size_t>(i)];
    if (c->precisionMode == PrecisionQuad)
      c->solutionQuad[i] = x[static_cast<std::size_t>(i)];
  }
  for (int k = 0; k < 60; ++k)
    ASSERT_EQ(loadCircuit(c, 1, false, mode), OK);
}

// Every part of the device; `mj` 1 takes the logarithmic grading of both
// junctions' bottom charge.
void fullVmos(PassiveCircuit& c, double mj = 0.4) {
  DEVmodel* model = vmosModelOf(c, "vm",
                                {{"kp", 2},       {"vto", 2},       {"lambda", 0.01}, {"gamma", 0.5},  {"rd", 0.1},
                                 {"rs", 0.05},    {"rg", 10},       {"cgso", 1e-9},   {"cgdmin", 1e-10},
                                 {"cgdmax", 1e-9}, {"vtcgd", 1},    {"xg1cgd", 2},    {"xg2cgd", 3},   {"cgbo", 1e-11},
                                 {"cbd", 1e-10},  {"cbs", 2e-10},   {"cjsw", 1e-11},  {"mj", mj},      {"mjsw", 0.33}});
  DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
  c.set(m, "m", 1.5);
  c.set(m, "$multiplier", 2.0);
}

TEST(VmosHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const std::vector<double>& x : kHarnessPoints) {
    SCOPED_TRACE("v(d') " + std::to_string(x[7]) + ", v(b) " + std::to_string(x[4]));
    PassiveCircuit c;
    fullVmos(c);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.node("m1#drain"), 7);
    settleAt(c, x);
    device_harness::expectJacobianMatchesDifferences(c, x, 1e-6, 1e-12, LoadMode(1, 1), 1e-6);
  }
}

// In a transient iteration the companion conductances of the five charges
// join the stamp, in every precision and with either grading law.
TEST(VmosHarness, TransientJacobianIncludesTheCharges) {
  for (int conv : {0, 3, 5})
    for (double mj : {0.4, 1.0})
      for (const std::vector<double>& x : kHarnessPoints) {
        SCOPED_TRACE("conv " + std::to_string(conv) + ", mj " + std::to_string(mj) + ", v(d') " +
                     std::to_string(x[7]));
        PassiveCircuit c(conv);
        fullVmos(c, mj);
        ASSERT_EQ(c.setup(), OK);
        c->integMethod = 1;
        c->integOrder = 1;
        c->integCoeffs[0] = 1e9L;
        c->integCoeffs[1] = -1e9L;
        c->timeStep = c->previousSteps[1] = 1e-9;
        settleAt(c, x, LoadMode(2, 0));
        device_harness::expectJacobianMatchesDifferences(c, x, 1e-6, 1e-12, LoadMode(2, 0), 1e-6);
      }
}

TEST(VmosHarness, ThePrecisionsAgree) {
  for (const std::vector<double>& x : kHarnessPoints) {
    SCOPED_TRACE("v(d') " + std::to_string(x[7]) + ", v(b) " + std::to_string(x[4]));
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      fullVmos(c);
      ASSERT_EQ(c.setup(), OK);
      settleAt(c, x);
      results.push_back(device_harness::linearise(c, x));
    }
    for (std::size_t k = 0; k < 2; ++k)
      device_harness::expectAgreeWithinRows(results[k], results[2], 1e-10, 1e-14);
  }
}

TEST(VmosHarness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const std::vector<double>& x : kHarnessPoints) {
    PassiveCircuit c;
    fullVmos(c);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    settleAt(c, x);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

// A new matrix makes the binary128 load look its cells up again: loads after
// a second binding land in the new cells.
TEST(VmosLoad, BinaryQuadCellsFollowANewMatrix) {
  PassiveCircuit c(5);
  fullVmos(c);
  ASSERT_EQ(c.setup(), OK);
  const std::vector<double>& x = kHarnessPoints[0];
  settleAt(c, x);
  const device_harness::Linearisation first = device_harness::linearise(c, x);
  DEVinstance* m = c.model(VMOS_DC_dev.name, "vm")->instances;
  EXPECT_EQ(fields(m).quadElementsFound, 1);
  ASSERT_EQ(VMOS_DC_dev.DEVbindMatrix(c, m, 2), OK);
  EXPECT_EQ(fields(m).quadElementsFound, 0);
  const device_harness::Linearisation second = device_harness::linearise(c, x);
  for (std::size_t i = 0; i < first.matrix.size(); ++i)
    EXPECT_EQ(second.matrix[i], first.matrix[i]);
}

// At an operating point held by sources, with and without incremental
// iteration: the terminal currents carry the instance multiplier, balance,
// and the drain's is what its source delivers; they are computed once per
// load; "Power" is one device's dissipation whatever the multiplier.
TEST(VmosReadbacks, TerminalCurrentsAndPowerWithAMultiplier) {
  for (int incremental : {0, 1})
    for (double multiplier : {1.0, 2.0}) {
      SCOPED_TRACE(std::to_string(incremental) + " " + std::to_string(multiplier));
      PassiveCircuit c;
      c.options().enableIncrementalIteration = incremental;
      c.voltageSource("vd", "d", "0", 3);
      c.voltageSource("vg", "g", "0", 5);
      DEVinstance* m = c.add(vmosModelOf(c, "vm", {{"kp", 2}, {"vto", 2}}), "m1", {"d", "g", "0", "0"});
      c.set(m, "$multiplier", multiplier);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
      c->rhs[0] = 0; // ground, as the Newton step leaves it
      c->sweepAnalysisType = AnalysisDCOP;
      const double id = c.askReal(m, "ID");
      EXPECT_NEAR(id, multiplier * 9, 1e-9);
      EXPECT_NEAR(id, -c.v("vd#branch"), 1e-9);
      EXPECT_NEAR(id + c.askReal(m, "IS") + c.askReal(m, "IG") + c.askReal(m, "IB"), 0.0, 1e-12);
      EXPECT_NEAR(c.askReal(m, "Power"), 9 * 3, 1e-9);
      fields(m).r.Id *= 2;
      EXPECT_EQ(c.askReal(m, "ID"), id) << "served from the cache";
      ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
      EXPECT_NEAR(c.askReal(m, "ID"), id, 1e-9) << "recomputed after the load";
    }
}

// At an AC solution driven from the gate: the complex terminal currents
// balance, the gate's is what its source delivers and the drain's is the
// transconductance less the gate-drain capacitance's current, both with the
// multiplier.
TEST(VmosReadbacks, AcTerminalCurrents) {
  PassiveCircuit c;
  c.voltageSource("vd", "d", "0", 3);
  c.voltageSource("vg", "g", "0", 5, 1);
  DEVinstance* m = c.add(vmosModelOf(c, "vm", {{"kp", 2}, {"vto", 2}, {"cgso", 1e-9}, {"cgdmin", 1e-10},
                                               {"cgdmax", 1e-10}, {"cgbo", 1e-11}}),
                         "m1", {"d", "g", "0", "0"});
  c.set(m, "$multiplier", 2.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  for (double omega : {1e6, 1e9}) {
    ASSERT_EQ(c.acPoint(omega), OK);
    c->sweepAnalysisType = AnalysisAC;
    const std::complex<double> id = c.ask(m, "ID").complexValue();
    const std::complex<double> ig = c.ask(m, "IG").complexValue();
    const std::complex<double> is = c.ask(m, "IS").complexValue();
    const std::complex<double> ib = c.ask(m, "IB").complexValue();
    const std::complex<double> source(static_cast<double>(c->rhs[c.node("vg#branch")]),
                                      static_cast<double>(c->rhsImag[c.node("vg#branch")]));
    EXPECT_NEAR(std::abs(id + ig + is + ib), 0.0, 1e-12 * std::abs(id)) << omega;
    EXPECT_NEAR(std::abs(ig + source), 0.0, 1e-9 * std::abs(ig)) << omega;
    EXPECT_NEAR(ig.imag(), 2 * omega * (1e-10 + 1e-9 + 1e-11), 1e-9 * std::abs(ig)) << omega;
    const std::complex<double> expected(2 * 2 * 3, -2 * omega * 1e-10);
    EXPECT_NEAR(std::abs(id - expected), 0.0, 1e-9 * std::abs(expected)) << omega;
  }
}

// The noise outputs with a unit-free transfer from every node: an instance
// multiplier of 2 doubles every density (the root outputs grow by the square
// root of 2), the flicker density falls as f^-af, and a device conducting in
// reverse (gm < 0) still gives the channel density (8/3) k T |gm|.
std::vector<double> noiseOutputs(PassiveCircuit& c, DEVinstance* m, double frequency, double* total) {
  for (int i = 0; i <= c->solver->getSize(c->matrix); ++i) {
    c->rhs[i] = 0.1 * i;
    c->rhsImag[i] = 0;
  }
  c->omega = 2 * M_PI * frequency;
  m->word = 0;
  RefArray<double> outputs(6);
  *total = 0;
  EXPECT_EQ(VMOS_DC_dev.DEVnoise(1, 2, c->modelLists[m->model->type], c, &outputs, total), OK);
  return {outputs[0], outputs[1], outputs[2], outputs[3], outputs[4], outputs[5]};
}

TEST(VmosNoise, MultiplierExponentAndReverseChannel) {
  std::vector<double> single;
  double singleTotal = 0;
  for (double multiplier : {1.0, 2.0}) {
    PassiveCircuit c;
    DEVinstance* m = c.add(vmosModelOf(c, "vm", {{"kp", 2}, {"vto", 2}, {"rd", 0.1}, {"rs", 0.05}, {"rg", 10},
                                                 {"kf", 1e-20}, {"af", 2}}),
                           "m1", {"d", "g", "s", "b"});
    c.set(m, "$multiplier", multiplier);
    ASSERT_EQ(c.setup(), OK);
    loadAt(c, {{"d", 3}, {"g", 5}, {"s", 0}, {"b", 0}, {"m1#drain", 2.9}, {"m1#gate", 5}, {"m1#source", 0.1}});
    double total = 0;
    const std::vector<double> out = noiseOutputs(c, m, 1e3, &total);
    if (multiplier == 1) {
      single = out;
      singleTotal = total;
      for (int k = 0; k < 5; ++k)
        EXPECT_GT(out[static_cast<std::size_t>(k)], 0.0) << k;
      double tenfold = 0;
      const std::vector<double> high = noiseOutputs(c, m, 1e4, &tenfold);
      EXPECT_NEAR(high[0] * high[0], 0.01 * out[0] * out[0], 1e-12 * out[0] * out[0]);
      EXPECT_EQ(high[1], out[1]);
    } else {
      for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(out[k], std::sqrt(2.0) * single[k], 1e-12 * out[k]) << k;
      EXPECT_NEAR(total, 2 * singleTotal, 1e-12 * total);
    }
  }
  PassiveCircuit c;
  DEVinstance* m = c.add(vmosModelOf(c, "vm", {{"kp", 2}, {"vto", 2}}), "m1", {"d", "g", "s", "b"});
  ASSERT_EQ(c.setup(), OK);
  loadAt(c, {{"d", -0.5}, {"g", 5}, {"s", 0}, {"b", -2}});
  const double gm = fields(m).r.gm;
  ASSERT_LT(gm, 0);
  double total = 0;
  const std::vector<double> out = noiseOutputs(c, m, 1e3, &total);
  const double gain = 0.1 * (c.node("d") - c.node("s"));
  const double expected = 3.68166026666667e-23 * kRoomKelvin * std::fabs(gm) * gain * gain;
  EXPECT_NEAR(out[2] * out[2], expected, 1e-9 * expected);
  EXPECT_EQ(out[0], 0.0) << "kf 0";
  EXPECT_EQ(out[1], 0.0) << "no rg";
  EXPECT_EQ(out[3], 0.0) << "no rs";
  EXPECT_EQ(out[4], 0.0) << "no rd";
  EXPECT_NEAR(total, expected, 1e-9 * expected);
}

// The convergence test's three checks, named "BVDS", "BVBS", "BVBD": each
// current against its change predicted from the solve (reltol 1e-3, abstol
// 1e-12), the running peak kept in the state vector.
TEST(VmosConvergence, EachCurrentAgainstItsPredictedChange) {
  const struct {
    const char* label;
    double VmosResults<double>::*current;
    double VmosResults<double>::*slope;
    const char* node;
    int peakSlot;
  } checks[] = {{"channel", &VmosResults<double>::Id, &VmosResults<double>::gds, "d", 3},
                {"bulk-source", &VmosResults<double>::Ibs, &VmosResults<double>::gbs, "b", 4},
                {"bulk-drain", &VmosResults<double>::Ibd, &VmosResults<double>::gbdDs, "d", 5}};
  for (const auto& k : checks) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c.options().reltol = 1e-3;
    c.options().abstol = 1e-12;
    c.options().pointTol = 1e-3;
    DEVmodel* model = vmosModelOf(c, "vm");
    DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
    ASSERT_EQ(c.setup(), OK);
    fields(m).r.*k.current = 1e-3;
    fields(m).r.*k.slope = 1e-3;
    c->rhs[c.node(k.node)] = 1.5e-3; // a change of 1.5 uA against 1.0015 uA
    ConvTestReport every{true, false, -1};
    c->nonConvergedCount = 0;
    ASSERT_EQ(VMOS_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
    EXPECT_EQ(c->nonConvergedCount, 1);
    EXPECT_NEAR(c->states[0][m->firstState + k.peakSlot], 1.0015e-3, 1e-15);
    c->rhs[c.node(k.node)] = 0.5e-3;
    c->nonConvergedCount = 0;
    ASSERT_EQ(VMOS_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
    EXPECT_EQ(c->nonConvergedCount, 0);
  }
  PassiveCircuit c;
  DEVinstance* m = c.add(vmosModelOf(c, "vm"), "m1", {"d", "g", "s", "b"});
  YVector<const char*> names;
  ASSERT_EQ(VMOS_DC_dev.DEVinternalNodeNames(c, m, &names), OK);
  ASSERT_EQ(static_cast<int>(names.size()), 3);
  EXPECT_STREQ(names[0], "BVDS");
  EXPECT_STREQ(names[1], "BVBS");
  EXPECT_STREQ(names[2], "BVBD");
}

} // namespace vmos_load_test
