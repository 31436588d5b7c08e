// The IGBT: registration and parameters, the state layout, the temperature
// pass and the static equations against reference values in every
// precision, the charge branches by mode, readbacks, and the shared Jacobian
// check over its regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/igbt/Igbt.h"
#include "devices/igbt/IgbtEquations.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/DeviceJacobianHarness.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace igbt_test {

using passive_test::PassiveCircuit;

IGBT_instance& fields(DEVinstance* instance) { return igbtInstance(instance); }

DEVinstance* defaultIgbt(PassiveCircuit& c, std::initializer_list<const char*> nodes = {"c", "g", "e"}) {
  return c.add(c.model(Hefner_IGBT_dev.name, "z"), "z1", nodes);
}

TEST(IgbtSetup, RegistrationAndParameters) {
  const int index = findModelMapEntry(PassiveCircuit::modelMap(), "NIGBT", 0, "");
  ASSERT_GE(index, 0);
  EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, "Hefner_IGBT");
  PassiveCircuit c;
  DEVmodel* m = c.model(Hefner_IGBT_dev.name, "z");
  DEVinstance* z = c.add(m, "z1", {"c", "g", "e"});
  EXPECT_EQ(c.set(z, "wb", 1e-4), OK);
  EXPECT_EQ(fields(z).wb, 1e-4);
  EXPECT_EQ(c.askReal(z, "dev_wb"), 1e-4);
  EXPECT_EQ(c.set(z, "dev_area", 2e-5), OK);
  EXPECT_EQ(c.askReal(z, "area"), 2e-5);
  ASSERT_EQ(c.setup(), OK);
  // The instance overrides the model's area and base width, both in cm.
  EXPECT_DOUBLE_EQ(fields(z).tA, 0.2);
  EXPECT_DOUBLE_EQ(fields(z).tWb, 0.01);
  EXPECT_DOUBLE_EQ(fields(z).tAgd, 0.05);
  for (int k = 0; k < Hefner_IGBT_dev.numInstanceParms; ++k) {
    if (std::string(Hefner_IGBT_dev.instanceParms[k].keyword) == "$multiplier") {
      EXPECT_NE(Hefner_IGBT_dev.instanceParms[k].type & 0x200000, 0) << "listed";
    }
  }
  for (const char* name : {"z1#drain", "z1#emitter", "z1#qceb", "z1#dvbcdt"})
    EXPECT_GT(c.node(name), 0) << name;
  EXPECT_EQ(Hefner_IGBT_dev.chargeStateOffsets[4], 24);
  EXPECT_EQ(Hefner_IGBT_dev.chargeStateOffsetsExt[4], 36);
}

// 27 state slots per instance in double precision, 42 from an even slot in
// the wide precisions.
TEST(IgbtSetup, StateBlockPerPrecision) {
  for (int conv : {0, 3, 5}) {
    PassiveCircuit c(conv);
    DEVmodel* m = c.model(Hefner_IGBT_dev.name, "z");
    DEVinstance* z[2] = {c.add(m, "z1", {"c", "g", "e"}), c.add(m, "z2", {"c", "g", "e"})};
    ASSERT_EQ(c.setup(), OK);
    const int low = std::min(z[0]->firstState, z[1]->firstState);
    const int high = std::max(z[0]->firstState, z[1]->firstState);
    EXPECT_EQ(high - low, conv == 0 ? 27 : 42) << conv;
    if (conv != 0) {
      EXPECT_EQ(low % 2, 0);
      EXPECT_EQ(high % 2, 0);
    }
  }
}

// The default model at 300.15 K, evaluated at two bias points in each
// precision: the saturated channel with the diffusion voltage chosen, and the
// triode channel with the depletion voltage chosen.
template <class T> igbt::Evaluation<T> evaluateAt(const IGBT_instance& d, const IGBT_model& model, double vgs,
                                                  double vds, double vq) {
  const T v[igbtVoltageCount] = {T(0), T(vq), T(0.3), T(0.7), T(vds), T(vgs)};
  return igbt::evaluate<T>(model, d, v, T(vds - vgs), 0.0);
}

struct Reference {
  const char* label;
  double vgs, vds, vq;
  double rb, vebDepl, vebDif, imos, irb, ibss, icss, ccer, imult, i1;
};

const Reference kReferences[] = {
    {"saturation", 10, 9, 0.5, 1.68238, 0.45, 0.398042, 4.82559, 0.178319, 4.44541e-5, 0.0413181, 5.25615e-13,
     5.63764e-8, -0.301958},
    {"triode", 15, 1, 0.05, 1.80286, 0.0585, 0.336873, 3.08789, 0.166402, 4.44476e-6, 0.0384155, 1.21832e-13,
     8.3233e-9, -0.6415},
};

template <class T> void expectReference(const IGBT_instance& d, const IGBT_model& model, const Reference& r) {
  const igbt::Evaluation<T> e = evaluateAt<T>(d, model, r.vgs, r.vds, r.vq);
  const auto near6 = [](T value, double expected, const char* what) {
    EXPECT_NEAR(static_cast<double>(value), expected, 5e-6 * std::fabs(expected)) << what;
  };
  near6(e.rb, r.rb, "Rb");
  near6(e.vebDepl, r.vebDepl, "VebDepl");
  near6(e.vebDif, r.vebDif, "VebDif");
  near6(e.imos, r.imos, "IMOS");
  near6(e.irb, r.irb, "Irb");
  near6(e.ibss, r.ibss, "IBSS");
  near6(e.icss, r.icss, "ICSS");
  near6(e.ccer, r.ccer, "CCER");
  near6(e.imult, r.imult, "IMULT");
  near6(e.current[1].v, r.i1, "I1");
  near6(e.q, r.vq * 6.31147e-10, "Q");
}

TEST(IgbtEquations, ReferenceValuesInEveryPrecision) {
  PassiveCircuit c;
  DEVinstance* z = defaultIgbt(c);
  ASSERT_EQ(c.setup(), OK);
  const IGBT_instance& d = fields(z);
  const IGBT_model& model = igbtModel(z->model);
  EXPECT_NEAR(d.qbi, 6.31147e-10, 5e-6 * 6.31147e-10);
  EXPECT_NEAR(d.diffusionLength, 0.0112753, 5e-6 * 0.0112753);
  EXPECT_NEAR(model.bvcbo, 1004.08, 5e-6 * 1004.08);
  for (const Reference& r : kReferences) {
    SCOPED_TRACE(r.label);
    expectReference<double>(d, model, r);
    expectReference<Real80>(d, model, r);
    expectReference<Quad>(d, model, r);
  }
}

// The guarded regions: the channel off below threshold, no multiplication
// without forward VDS, the held junction width and the straight depletion
// charge below VDS = -0.5994, and no bipolar currents for a negative charge.
TEST(IgbtEquations, GuardedRegions) {
  PassiveCircuit c;
  DEVinstance* z = defaultIgbt(c);
  ASSERT_EQ(c.setup(), OK);
  const IGBT_instance& d = fields(z);
  const IGBT_model& model = igbtModel(z->model);
  const igbt::Evaluation<double> off = evaluateAt<double>(d, model, 3, 9, 0.5);
  EXPECT_EQ(off.imos, 0.0);
  for (double slope : off.current[5].d)
    EXPECT_TRUE(std::isfinite(slope));
  const igbt::Evaluation<double> reverse = evaluateAt<double>(d, model, 10, -2, -0.1);
  EXPECT_EQ(reverse.imult, 0.0);
  EXPECT_EQ(reverse.ibss, 0.0);
  EXPECT_EQ(reverse.icss, 0.0);
  EXPECT_EQ(reverse.current[4].d[igbtVds], 0.0);
  EXPECT_EQ(reverse.capacitance[2], d.cbcjLim);
  EXPECT_NEAR(reverse.charge[2], d.cbcjLim * (-2 + 0.5994) + d.qbcjLim, 1e-25);
  // At Q = Qbi the depletion voltage is the built-in 0.6 V.
  EXPECT_NEAR(evaluateAt<double>(d, model, 10, 9, 1).vebDepl, 0.6, 1e-15);
  // At and beyond the breakdown clamp the factor is held, with no slope from it.
  const igbt::Evaluation<double> clamp = evaluateAt<double>(d, model, 10, 1100, 0.5);
  EXPECT_TRUE(std::isfinite(clamp.imult));
  EXPECT_TRUE(std::isfinite(clamp.current[5].d[igbtVds]));
}

// Equations: c 1, g 2, e 3, then drain 4, emitter 5, qceb 6, dvbcdt 7.
const std::vector<double> kHarnessPoints[] = {
    {0, 9.8, 10, 0, 9, 9.7, 0.5, 0},          // saturated channel, diffusion voltage
    {0, 1.6, 15, 0, 1, 1.7, 0.05, 0},         // triode channel, depletion voltage
    {0, 8, 3, 0, 7.5, 7.9, 0.2, 0.001},       // channel off, Vdv not zero
    {0, -1.5, 10, 0, -1, -1.2, -0.05, 0},     // reverse: no multiplication, no bipolar currents
    {0, -0.5, 10, 0, -0.8, -0.6, 0.01, 0},    // below the junction limit
    {0, 2.0, 5, 0, 1.5, 1.8, 1e-6, 0.002},    // charge below the small-charge threshold
    {0, 3.0, 6, 0, 2.5, 2.9, 1.5, 0},         // charge above Qbi
};

void fullIgbt(PassiveCircuit& c) {
  DEVmodel* m = c.model(Hefner_IGBT_dev.name, "z");
  c.setModel(m, "theta", 0.05);
  DEVinstance* z = c.add(m, "z1", {"c", "g", "e"});
  c.set(z, "$multiplier", 2.0);
}

TEST(IgbtHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const std::vector<double>& x : kHarnessPoints) {
    SCOPED_TRACE("v(drain) " + std::to_string(x[4]) + ", v(qceb) " + std::to_string(x[6]));
    PassiveCircuit c;
    fullIgbt(c);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.node("z1#drain"), 4);
    ASSERT_EQ(c.node("z1#dvbcdt"), 7);
    // Currents of amperes: a wider step keeps the differences above their
    // rounding; a narrow one keeps the small charge below its threshold, with
    // the rounding of the node currents (about 1e-16 A) over the step as floor.
    const bool small = x[6] < 1e-5;
    device_harness::expectJacobianMatchesDifferences(c, x, 1e-6, small ? 1e-9 : 1e-15, LoadMode(1, 1),
                                                     small ? 1e-7 : 1e-5);
  }
}

// In a transient iteration the five charges' companion conductances (ag0
// times the capacitances) join the stamp, in every precision; the earlier
// charges are zero, so every charge current flows.
TEST(IgbtHarness, TransientJacobianIncludesTheCharges) {
  for (int conv : {0, 3, 5})
    for (const std::vector<double>& x : kHarnessPoints) {
      SCOPED_TRACE("conv " + std::to_string(conv) + ", v(drain) " + std::to_string(x[4]) + ", v(qceb) " +
                   std::to_string(x[6]));
      PassiveCircuit c(conv);
      fullIgbt(c);
      ASSERT_EQ(c.setup(), OK);
      c->integMethod = 1;
      c->integOrder = 1;
      c->integCoeffs[0] = 1e9L;
      c->integCoeffs[1] = -1e9L;
      c->timeStep = c->previousSteps[1] = 1e-9;
      const bool small = x[6] < 1e-5;
      device_harness::expectJacobianMatchesDifferences(c, x, 1e-6, small ? 1e-9 : 1e-15, LoadMode(2, 0),
                                                       small ? 1e-7 : 1e-5);
    }
}

TEST(IgbtHarness, ThePrecisionsAgree) {
  for (const std::vector<double>& x : kHarnessPoints) {
    SCOPED_TRACE("v(drain) " + std::to_string(x[4]) + ", v(qceb) " + std::to_string(x[6]));
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      fullIgbt(c);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, x));
    }
    // Each entry within 1e-7 of itself or 1e-13 of its row's largest: the
    // multiplication factor less one (about 1e-9 here) loses digits to
    // cancellation in double.
    for (std::size_t k = 1; k < results.size(); ++k)
      device_harness::expectAgreeWithinRows(results[k], results[0], 1e-7, 1e-13);
  }
}

TEST(IgbtHarness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const std::vector<double>& x : kHarnessPoints) {
    PassiveCircuit c;
    fullIgbt(c);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

// A new matrix makes the binary128 load look its cells up again: loads after
// a second setup land in the new matrix.
TEST(IgbtLoad, BinaryQuadCellsFollowANewMatrix) {
  PassiveCircuit c(5);
  fullIgbt(c);
  ASSERT_EQ(c.setup(), OK);
  const std::vector<double>& x = kHarnessPoints[0];
  const device_harness::Linearisation first = device_harness::linearise(c, x);
  for (DEVinstance* instance = c.model(Hefner_IGBT_dev.name, "z")->instances; instance; instance = instance->next)
    EXPECT_EQ(fields(instance).quadElementsBound, 1);
  for (DEVinstance* instance = c.model(Hefner_IGBT_dev.name, "z")->instances; instance; instance = instance->next)
    ASSERT_EQ(Hefner_IGBT_dev.DEVbindMatrix(c, instance, 2), OK);
  for (DEVinstance* instance = c.model(Hefner_IGBT_dev.name, "z")->instances; instance; instance = instance->next)
    EXPECT_EQ(fields(instance).quadElementsBound, 0);
  const device_harness::Linearisation second = device_harness::linearise(c, x);
  for (std::size_t i = 0; i < first.matrix.size(); ++i)
    EXPECT_EQ(second.matrix[i], first.matrix[i]);
}

// At a DC operating point the charge branches carry nothing, "CDG" and "CDS"
// answer 0 and the terminal currents balance, the collector's being the
// supply's; the small-signal refresh leaves the capacitances.
TEST(IgbtLoad, OperatingPointChargeBranchesAndReadbacks) {
  for (int conv : {0, 3, 5}) {
    PassiveCircuit c(conv);
    c.voltageSource("vc", "c", "0", 5);
    c.voltageSource("vg", "g", "0", 10);
    c.voltageSource("ve", "e", "0", 0);
    fullIgbt(c);
    DEVinstance* z = c.model(Hefner_IGBT_dev.name, "z")->instances;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.newton(1, 2, 1, 200), OK) << conv;
    c->sweepAnalysisType = AnalysisDCOP;
    EXPECT_EQ(c.askReal(z, "CDG"), 0.0);
    EXPECT_EQ(c.askReal(z, "CDS"), 0.0);
    const double ic = c.askReal(z, "IC");
    EXPECT_NEAR(ic, -c.v("vc#branch"), 1e-9 * std::fabs(ic));
    EXPECT_NEAR(ic + c.askReal(z, "IG") + c.askReal(z, "IE"), 0.0, 1e-9 * std::fabs(ic));
    EXPECT_NEAR(ic, 2 * fields(z).irb, 1e-15 * std::fabs(ic));
    EXPECT_NEAR(c.v("z1#dvbcdt"), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(c.askReal(z, "Qbi"), fields(z).qbi);
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 3)), OK);
    EXPECT_EQ(fields(z).chargeConductance[0], -1e-12);
    EXPECT_EQ(fields(z).chargeConductance[1], fields(z).qbi);
    EXPECT_EQ(fields(z).chargeConductance[4], fields(z).cgsT);
    EXPECT_GT(c.askReal(z, "CDG"), 0.0);
  }
}

// At an AC solution the complex terminal currents balance and the gate's is
// what its source delivers; an AC load makes the next ask recompute them.
TEST(IgbtReadbacks, AcTerminalCurrentsBalance) {
  PassiveCircuit c;
  c.voltageSource("vc", "c", "0", 5);
  c.voltageSource("vg", "g", "0", 10, 1);
  c.voltageSource("ve", "e", "0", 0);
  fullIgbt(c);
  DEVinstance* z = c.model(Hefner_IGBT_dev.name, "z")->instances;
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 200), OK);
  for (double omega : {1e3, 1e6}) {
    ASSERT_EQ(c.acPoint(omega), OK);
    c->sweepAnalysisType = AnalysisAC;
    const std::complex<double> ic = c.ask(z, "IC").complexValue();
    const std::complex<double> ig = c.ask(z, "IG").complexValue();
    const std::complex<double> ie = c.ask(z, "IE").complexValue();
    const std::complex<double> source(static_cast<double>(c->rhs[c.node("vg#branch")]),
                                      static_cast<double>(c->rhsImag[c.node("vg#branch")]));
    EXPECT_NEAR(std::abs(ic + ig + ie), 0.0, 1e-9 * std::abs(ic)) << omega;
    EXPECT_NEAR(std::abs(ig + source), 0.0, 1e-9 * std::abs(ig)) << omega;
    EXPECT_GT(ig.imag(), 0.0) << omega;
  }
}

} // namespace igbt_test
