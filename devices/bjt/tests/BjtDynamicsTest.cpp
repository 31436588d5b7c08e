// The bipolar transistor in operation: collector and base currents against
// the Gummel-Poon closed forms in every precision, the readbacks with their
// bounds, the AC load with excess phase, noise densities, the convergence
// test, charges at the first transient step, the excess-phase filter and the
// binary128 cells after a new binding.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/bjt/tests/BjtTestCircuit.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"

using namespace bjt_test;

namespace bjt_dynamics_test {

// Base and collector held by sources: iC and iB against the closed forms
// with Early effect (vaf) and gmin.
TEST(BjtOperatingPoint, CurrentsFollowTheClosedFormsInEveryPrecision) {
  const double vt = kBoltzmannOverCharge * kRoomKelvin;
  const struct {
    const char* label;
    double vbe, vce, vaf, polarity;
  } cases[] = {{"npn", 0.65, 5, 0, 1}, {"npn, Early voltage 50 V", 0.65, 5, 50, 1},
               {"pnp, Early voltage 50 V", 0.65, 2, 50, -1}, {"saturated npn", 0.7, 0.1, 0, 1}};
  for (const auto& k : cases)
    for (int conv : {0, 3, 5}) {
      SCOPED_TRACE(std::string(k.label) + ", conv " + std::to_string(conv));
      PassiveCircuit c(conv);
      atRoomTemperature(c);
      DEVinstance* vb = c.voltageSource("vb", "b", "0", k.polarity * k.vbe);
      DEVinstance* vc = c.voltageSource("vc", "c", "0", k.polarity * k.vce);
      c.add(bjtModelOf(c, "qm", {{"vaf", k.vaf}, {k.polarity < 0 ? "pnp" : "npn", 1}}), "q1", {"c", "b", "0", "0"});
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      const double g = c->gmin, vbc = k.vbe - k.vce;
      const double cbe = 1e-16 * std::expm1(k.vbe / vt) + g * k.vbe, cbc = 1e-16 * std::expm1(vbc / vt) + g * vbc;
      const double qb = k.vaf != 0 ? 1 / (1 - vbc / k.vaf) : 1.0;
      const double iC = (cbe - cbc) / qb - cbc, iB = cbe / 100 + cbc;
      // A source's branch current flows from its positive node through it.
      const double collector = -k.polarity * c.v(passive_test::source(vc).nodes[2]);
      const double base = -k.polarity * c.v(passive_test::source(vb).nodes[2]);
      EXPECT_NEAR(collector, iC, 1e-10 * std::fabs(iC));
      EXPECT_NEAR(base, iB, 1e-10 * std::fabs(iB));
    }
}

// Readbacks after a DC point of an instance that stands for two in parallel.
TEST(BjtReadbacks, DcPointValues) {
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* vb = c.voltageSource("vb", "b", "0", 0.7);
  DEVinstance* vc = c.voltageSource("vc", "c", "0", 3.0);
  DEVinstance* q =
      c.add(bjtModelOf(c, "qm", {{"rb", 50}, {"re", 2}, {"rc", 20}, {"vaf", 40}}), "q1", {"c", "b", "0", "0"});
  c.set(q, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  c->rhs[0] = 0;
  for (int i = 1; i <= c->solver->getSize(c->matrix); ++i)
    c->rhs[i] = c->solution[i]; // the right-hand side holds the last solve
  const double iC = -c.v(passive_test::source(vc).nodes[2]);
  const double iB = -c.v(passive_test::source(vb).nodes[2]);
  const BjtOperatingPoint<double>& o = fields(q).op;
  EXPECT_NEAR(askId(c, q, kBjtCurrentC), iC, 1e-12 * iC);
  EXPECT_NEAR(askId(c, q, kBjtCurrentB), iB, 1e-12 * iC);
  EXPECT_NEAR(askId(c, q, kBjtCurrentE), -iC - iB, 1e-12 * iC);
  EXPECT_EQ(askId(c, q, kBjtCurrentS), 0.0);
  // The whole dissipation of one of the two, series resistors included.
  EXPECT_NEAR(askId(c, q, kBjtParamPower), (3.0 * iC + 0.7 * iB) / 2, 1e-9 * 3.0 * iC);
  EXPECT_NEAR(askId(c, q, kBjtParamBetaDc), o.iC / o.iB, 1e-12 * o.iC / o.iB);
  EXPECT_NEAR(askId(c, q, kBjtParamBetaAc), o.gmF / o.gPi, 1e-12 * o.gmF / o.gPi);
  EXPECT_NEAR(askId(c, q, kBjtParamRpi), 1 / o.gPi, 1e-12 / o.gPi);
  EXPECT_NEAR(askId(c, q, kBjtParamRo), -1 / o.gmR, -1e-12 / o.gmR);
  EXPECT_NEAR(askId(c, q, kBjtParamGm), o.gmF + o.gmR, 1e-15);
  EXPECT_NEAR(askId(c, q, kBjtParamVbe), 0.7, 1e-15);
  EXPECT_NEAR(askId(c, q, kBjtParamVce), 3.0, 1e-15);
  EXPECT_NEAR(askId(c, q, kBjtParamVcb), 2.3, 1e-15);
  EXPECT_NEAR(askId(c, q, kBjtParamRbase), 50, 1e-9);
  EXPECT_EQ(askId(c, q, kBjtParamCje), 0.0) << "no capacitance at a DC point";

  EXPECT_EQ(BJT1_dev.DEVprobeRegister(c, q, kBjtCurrentC, 3), OK);
  EXPECT_EQ(BJT1_dev.DEVprobeRegister(c, q, kBjtCurrentE, 4), OK);
  EXPECT_EQ(BJT1_dev.DEVprobeRegister(c, q, kBjtParamPower, 5), E_BADPARM);
  passive_test::RecordingSink sink;
  BJT1_dev.DEVprobeWrite(c, c->modelLists[q->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 2u);
  EXPECT_NEAR(sink.written[0].second, iC, 1e-12 * iC);
  EXPECT_NEAR(sink.written[1].second, -iC - iB, 1e-12 * iC);
}

// Quotients among the readbacks are bounded by 1e100.
TEST(BjtReadbacks, BoundedQuotients) {
  const struct {
    const char* label;
    double iC, iB, gmR;
    int id;
    double expected;
  } cases[] = {{"no current", 0, 0, 0, kBjtParamBetaDc, 0},
               {"no base current", 1e-3, 0, 0, kBjtParamBetaDc, 1e100},
               {"negative over no base current", -1e-3, 0, 0, kBjtParamBetaDc, -1e100},
               {"no Early effect", 0, 0, 0, kBjtParamRo, 1e100},
               {"no input conductance", 0, 0, 0, kBjtParamRpi, 1e100}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    fields(q).op = {};
    fields(q).op.iC = k.iC;
    fields(q).op.iB = k.iB;
    fields(q).op.gmR = k.gmR;
    EXPECT_EQ(askId(c, q, k.id), k.expected) << k.label;
  }
  PassiveCircuit c;
  DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"lpnp", 1}, {"iss", 1e-17}}), "q1", {"1", "2", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  fields(q).op.cSubLS = -2e-12;
  EXPECT_EQ(askId(c, q, kBjtParamCjs), 2e-12) << "a lateral device's capacitance is positive";
}

// The transconductance turns by omega td in the AC load; the AC collector
// current of a unit base-emitter voltage is that transconductance.
TEST(BjtSmallSignal, ExcessPhaseTurnsTheTransconductance) {
  const double tf = 1e-9, omega = 2 * M_PI * 1e8;
  for (double ptf : {0.0, 40.0}) {
    SCOPED_TRACE(ptf);
    PassiveCircuit c;
    atRoomTemperature(c);
    c.voltageSource("vb", "b", "0", 0.7, 1.0);
    c.voltageSource("vc", "c", "0", 3.0);
    DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"tf", tf}, {"ptf", ptf}}), "q1", {"c", "b", "0", "0"});
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    ASSERT_EQ(c.acPoint(omega), OK);
    const double gm = fields(q).op.gmF, angle = omega * tf * ptf * M_PI / 180;
    EXPECT_NEAR(fields(q).gmAcRe, gm * std::cos(angle), 1e-12 * gm);
    EXPECT_NEAR(fields(q).gmAcIm, -gm * std::sin(angle), 1e-12 * gm);
    IFparamValue ic;
    ASSERT_EQ(BJT1_dev.DEVask(c, q, kBjtCurrentC, &ic, nullptr), OK);
    const std::complex<double> expected(fields(q).gmAcRe, fields(q).gmAcIm);
    EXPECT_NEAR(std::abs(ic.complexValue() - expected), 0, 1e-6 * gm);
  }
}

// With unit transfers from BP and CP to the output: flicker kf |iB|^af / f,
// shot 2q|iB| and 2q|iC|, thermal 4kT/rb, each times the multiplier.
TEST(BjtNoise, ShotThermalAndFlickerDensities) {
  const double f = 1e3, rb = 100;
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"kf", 1e-16}, {"af", 1.5}, {"rb", rb}}), "q1", {"1", "2", "0", "0"});
  c.set(q, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  c->solution[1] = 3;
  c->solution[2] = c->solution[fields(q).bpNode] = 0.7;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
  const BjtOperatingPoint<double>& o = fields(q).op;
  for (int i = 0; i <= c->solver->getSize(c->matrix); ++i)
    c->rhs[i] = c->rhsImag[i] = 0;
  c->rhs[fields(q).bpNode] = 1;
  c->rhs[fields(q).cpNode] = 1;
  c->omega = 2 * M_PI * f;
  q->word = 0;
  RefArray<double> outputs(7);
  double total = 0;
  ASSERT_EQ(BJT1_dev.DEVnoise(1, 2, c->modelLists[q->model->type], c, &outputs, &total), OK);
  const double flicker = 2 * 1e-16 * std::pow(o.iB, 1.5) / f, shotB = 2 * 3.2043836e-19 * o.iB,
               shotC = 2 * 3.2043836e-19 * o.iC, thermal = 2 * 5.5224904e-23 * kRoomKelvin / rb;
  const double expected[7] = {flicker, shotB, shotC, 0, thermal, 0, flicker + shotB + shotC + thermal};
  for (int i = 0; i < 7; ++i)
    EXPECT_NEAR(outputs[static_cast<std::size_t>(i)], std::sqrt(expected[i]), 1e-9 * std::sqrt(expected[i]))
        << BJT1_dev.noiseSourceNames[i];
  EXPECT_NEAR(total, expected[6], 1e-9 * expected[6]);
}

// reltol 1e-3, abstol 1e-12, pointTol 1e-3: a collector current of 1 mA with
// gmF 1 S and a largest magnitude of 2 mA so far; the tolerance of a change
// of 2 uA is 1.004001 uA (fails), of 0.5 uA 1.002501 uA (passes).
TEST(BjtConvergence, CollectorCurrentChangeAgainstItsTolerance) {
  const struct {
    double change;
    bool fails;
  } cases[] = {{2e-6, true}, {0.5e-6, false}};
  for (const auto& k : cases) {
    for (bool tracing : {false, true}) {
      PassiveCircuit c;
      c.options().reltol = 1e-3;
      c.options().abstol = 1e-12;
      c.options().pointTol = 1e-3;
      DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "0", "0"});
      ASSERT_EQ(c.setup(), OK);
      fields(q).op = {};
      fields(q).op.iC = 1e-3;
      fields(q).op.gmF = 1.0;
      fields(q).op.iB = 1e-3;
      fields(q).op.gPi = 1.0; // the base current fails with the collector current
      const int largest = q->firstState + bjtStateLargest;
      c->states[1][largest] = c->states[1][largest + 1] = 2e-3;
      c->solution[2] = 0.7;
      c->rhs[2] = 0.7 + k.change;
      c->nonConvergedCount = 0;
      YList<ConvTraceEntry> trace;
      ConvTestReport report{false, tracing, -1, tracing ? &trace : nullptr};
      ASSERT_EQ(BJT1_dev.DEVconvTest(c->modelLists[q->model->type], c, &report, nullptr), OK);
      EXPECT_EQ(c->nonConvergedCount, k.fails ? (tracing ? 2 : 1) : 0) << k.change << " tracing " << tracing;
      EXPECT_EQ(c->states[0][largest], 2e-3);
    }
  }
  PassiveCircuit c;
  DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "0", "0"});
  c.set(q, "off", 1.0);
  ASSERT_EQ(c.setup(), OK);
  fields(q).op.gmF = 1.0;
  c->rhs[2] = 1.0;
  c->mode = initFix | modeDcOp;
  c->nonConvergedCount = 0;
  ConvTestReport report{true, false, -1};
  ASSERT_EQ(BJT1_dev.DEVconvTest(c->modelLists[q->model->type], c, &report, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0) << "held off";
  YVector<const char*> names;
  ASSERT_EQ(BJT1_dev.DEVinternalNodeNames(c, q, &names), OK);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_STREQ(names[3], "BICSL");
}

// The substrate and epitaxial currents are tested where the model forms
// them: a change of 10 uA at the base against a current of 1 mA fails (the
// collector and base items, unchanged, pass). Under a negative abstol a
// current the model leaves at zero fails too, each such item when traced.
TEST(BjtConvergence, SubstrateAndEpitaxialItemsWhereFormed) {
  const struct {
    const char* label;
    std::vector<std::pair<const char*, double>> model;
    double BjtOperatingPoint<double>::*current;
    double BjtOperatingPoint<double>::*slope;
    double abstol;
    int failed, failedTraced;
  } cases[] = {
      {"vertical substrate", {{"iss", 1e-15}}, &BjtOperatingPoint<double>::iSubV,
       &BjtOperatingPoint<double>::gSubVB, 1e-12, 1, 1},
      {"lateral substrate", {{"iss", 1e-15}, {"subs", -1}}, &BjtOperatingPoint<double>::iSubL,
       &BjtOperatingPoint<double>::gSubLB, 1e-12, 1, 1},
      {"epitaxial region", {{"rco", 100}}, &BjtOperatingPoint<double>::iEpi, &BjtOperatingPoint<double>::gEpiC,
       1e-12, 1, 1},
      {"none, negative abstol", {}, &BjtOperatingPoint<double>::iB, &BjtOperatingPoint<double>::rBB, -1e-12, 1, 3},
  };
  for (const auto& k : cases)
    for (bool tracing : {false, true}) {
      SCOPED_TRACE(std::string(k.label) + (tracing ? ", traced" : ""));
      PassiveCircuit c;
      c.options().reltol = 1e-3;
      c.options().abstol = k.abstol;
      c.options().pointTol = 1e-3;
      DEVmodel* model = bjtModelOf(c, "qm");
      for (const auto& [keyword, value] : k.model)
        ASSERT_EQ(c.setModel(model, keyword, value), OK) << keyword;
      DEVinstance* q = c.add(model, "q1", {"1", "2", "0", "3"});
      ASSERT_EQ(c.setup(), OK);
      BjtOperatingPoint<double>& o = fields(q).op;
      o = {};
      o.iC = o.iB = 1e-3;
      o.*k.current = 1e-3;
      o.*k.slope = 1.0;
      const int base = fields(q).bpNode;
      c->solution[base] = 0.7;
      c->rhs[base] = 0.7 + 1e-5;
      c->nonConvergedCount = 0;
      YList<ConvTraceEntry> trace;
      ConvTestReport report{false, tracing, -1, tracing ? &trace : nullptr};
      ASSERT_EQ(BJT1_dev.DEVconvTest(c->modelLists[q->model->type], c, &report, nullptr), OK);
      EXPECT_EQ(c->nonConvergedCount, tracing ? k.failedTraced : k.failed);
    }
}

// The first transient step stores each charge in the two newest state
// vectors; the excess-phase filter starts from the operating point without
// an earlier step to extrapolate from.
TEST(BjtTransient, FirstStepStartsFromTheOperatingPoint) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE(conv);
    PassiveCircuit c(conv);
    atRoomTemperature(c);
    c.voltageSource("vb", "b", "0", 0.7);
    c.voltageSource("vc", "c", "0", 3.0);
    DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"cje", 1e-12}, {"tf", 1e-10}, {"ptf", 30}}), "q1",
                           {"c", "b", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    const double iC = fields(q).op.iC;
    c.beginTransient();
    ASSERT_EQ(c.step(1e-12, true), OK);
    EXPECT_NEAR(fields(q).op.iC, iC, 1e-9 * iC) << "nothing moves";
    EXPECT_NEAR(fields(q).op.iqBE, 0, 1e-9 * iC);
    const int width = conv == 0 ? 1 : 2;
    const int charge = q->firstState + bjtStateCharges + 3 * bjtChargeBE * width;
    EXPECT_NE(c->states[1][charge], 0.0) << "the charge, moved on with the states";
  }
}

// A new binding (a new matrix) makes the binary128 load look its cells up
// again; a model with default parameters and a grounded emitter visits 4 of
// its 16 entries (those of the absent series resistances are always zero,
// those in the ground's row or column go to the solver's sink).
TEST(BjtQuadCells, LookedUpAgainAfterEveryBinding) {
  PassiveCircuit c(5);
  atRoomTemperature(c);
  c.voltageSource("vb", "b", "0", 0.7);
  c.currentSource("ic", "0", "c", 1e-3);
  DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"rb", 100}}), "q1", {"c", "b", "0", "0"});
  DEVinstance* plain = c.add(bjtModelOf(c, "plain"), "q2", {"c", "b", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  int found = 0;
  for (Quad* cell : fields(plain).quadElements)
    found += cell != nullptr;
  EXPECT_EQ(found, 4);
  const double first = c.v("c");
  Quad stale[bjtEntryCount] = {};
  for (int k = 0; k < bjtEntryCount; ++k)
    if (fields(q).quadElements[k])
      fields(q).quadElements[k] = &stale[k]; // as cells of a matrix since freed would be
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  for (int k = 0; k < bjtEntryCount; ++k)
    EXPECT_EQ(stale[k], 0) << "entry " << k;
  EXPECT_NEAR(c.v("c"), first, 1e-12);
}

} // namespace bjt_dynamics_test

namespace bjt_start_values_test {

// The branch voltages a load starts from in each mode, written to the state.
TEST(BjtLoad, BranchVoltagesByMode) {
  const struct {
    const char* label;
    std::uint32_t mode;
    bool off;
    double type;
    double vbe, vbc; // expected slots 5 and 4; -1 stands for type vcritBE
  } cases[] = {
      {"fixed initialisation, off", modeDcOp | initFix, true, 1, 0, 0},
      {"junction initialisation", modeDcOp | initJunction, false, 1, -1, 0},
      {"junction initialisation, pnp, off", modeDcOp | initJunction, true, -1, -1, 0},
      {"first step with initial conditions", modeTransient | initTransient | modeUseIc, false, 1, 0.7, 0.7 - 5},
      {"prediction", modeTransient | initPredict, false, 1, 2 * 0.6 - 0.5, 2 * -2.0 - -1.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* q = c.add(bjtModelOf(c, "qm", {{k.type < 0 ? "pnp" : "npn", 1}}), "q1", {"1", "2", "0", "0"});
    c.set(q, "ic", {0.7, 5});
    c.set(q, "off", k.off ? 1.0 : 0.0);
    ASSERT_EQ(c.setup(), OK);
    const int w = q->firstState;
    c->states[1][w + bjtStateVbe] = 0.6;
    c->states[2][w + bjtStateVbe] = 0.5;
    c->states[1][w + bjtStateVbc] = -2.0;
    c->states[2][w + bjtStateVbc] = -1.0;
    c->timeStep = c->previousSteps[1] = 1e-9;
    c->mode = k.mode;
    ASSERT_EQ(BJT1_dev.DEVinstLoad(c, q, 0, &BJT1_dev), OK);
    const double vbe = k.vbe == -1 ? k.type * fields(q).vcritBE : k.vbe;
    EXPECT_NEAR(c->states[0][w + bjtStateVbe], vbe, 1e-15);
    EXPECT_NEAR(c->states[0][w + bjtStateVbc], k.vbc, 1e-15);
  }
}

// A Newton step far above the critical voltage is limited, counted and
// reported once per junction.
TEST(BjtLoad, LargeJunctionStepsAreLimitedAndCounted) {
  const double vt = kBoltzmannOverCharge * kRoomKelvin;
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  const int w = q->firstState;
  c->states[0][w + bjtStateVbe] = 0.7;
  c->states[0][w + bjtStateVbc] = 0.7;
  c->solution[1] = 0.0; // collector: vbc 3 V
  c->solution[2] = 3.0; // base: vbe 3 V
  c->mode = modeDcOp | initFloat;
  c->nonConvergedCount = 0;
  ASSERT_EQ(BJT1_dev.DEVinstLoad(c, q, 0, &BJT1_dev), OK);
  EXPECT_EQ(c->nonConvergedCount, 2);
  EXPECT_NEAR(c->states[0][w + bjtStateVbe], 0.7 + vt * std::log(1 + 2.3 / vt), 1e-12);
  EXPECT_NEAR(c->states[0][w + bjtStateVbc], 0.7 + vt * std::log(1 + 2.3 / vt), 1e-12);
  c->states[0][w + bjtStateVbe] = c->states[0][w + bjtStateVbc] = 0.71;
  c->solution[2] = 0.72;
  c->solution[1] = 0.0;
  c->nonConvergedCount = 0;
  c->states[0][w + bjtStateVbc] = 0.72;
  ASSERT_EQ(BJT1_dev.DEVinstLoad(c, q, 0, &BJT1_dev), OK);
  EXPECT_EQ(c->nonConvergedCount, 0) << "steps within 2 vt pass";
}

} // namespace bjt_start_values_test

namespace bjt_incremental_test {

// Both forms of the right-hand side (Norton currents, or residuals under
// incremental iteration) reach the same points: an amplifier whose model
// has every series element and charge, at its operating point and over a
// few transient steps after its input steps.
TEST(BjtIncrementalIteration, BothFormsReachTheSamePoints) {
  const Params model = {{"is", 1e-16}, {"bf", 100}, {"vaf", 50}, {"ikf", 0.01}, {"rb", 100}, {"re", 2},
                        {"rc", 20},    {"rco", 50}, {"qco", 1e-12}, {"iss", 1e-17}, {"cjs", 1e-12},
                        {"cje", 1e-12}, {"cjc", 1e-12}, {"tf", 1e-10}, {"xcjc", 0.5}};
  for (int conv : {0, 3, 5}) {
    std::vector<std::vector<double>> results;
    for (int incremental : {0, 1}) {
      SCOPED_TRACE("conv " + std::to_string(conv) + (incremental ? ", incremental" : ""));
      PassiveCircuit c(conv);
      atRoomTemperature(c);
      c.options().enableIncrementalIteration = incremental;
      c.voltageSource("vcc", "vcc", "0", 5.0);
      DEVinstance* vin = c.voltageSource("vin", "in", "0", 0.8);
      c.set(c.add("Resistor", "rs", {"in", "b"}), "r", 1e3);
      c.set(c.add("Resistor", "rl", {"vcc", "c"}), "r", 2e3);
      c.add(bjtModelOf(c, "qm", model), "q1", {"c", "b", "0", "0"});
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.transientOperatingPoint(), OK);
      std::vector<double> values = {c.v("b"), c.v("c"), c.v("q1#CP"), c.v("q1#BP")};
      c.beginTransient();
      passive_test::source(vin).value = 0.9;
      for (int n = 1; n <= 5; ++n) {
        ASSERT_EQ(c.step(1e-10, n == 1), OK) << n;
        values.push_back(c.v("c"));
      }
      results.push_back(values);
    }
    for (std::size_t i = 0; i < results[0].size(); ++i)
      EXPECT_NEAR(results[1][i], results[0][i], 1e-9) << "conv " << conv << ", value " << i;
  }
}

} // namespace bjt_incremental_test

namespace bjt_substrate_capacitance_test {

// The substrate capacitance counts whenever "cjs" is given, also on a lateral
// device without "iss"; with "mjs" 0 it is "cjs" at every bias.
TEST(BjtSmallSignal, SubstrateCapacitanceWithoutSubstrateCurrent) {
  for (const char* flag : {"npn", "lpnp"}) {
    SCOPED_TRACE(flag);
    PassiveCircuit c;
    atRoomTemperature(c);
    const double polarity = std::string(flag) == "npn" ? 1 : -1;
    c.voltageSource("vb", "b", "0", polarity * 0.65);
    c.voltageSource("vc", "c", "0", polarity * 3);
    c.voltageSource("vs", "s", "0", polarity * (std::string(flag) == "npn" ? -2 : 3));
    DEVinstance* q = c.add(bjtModelOf(c, "qm", {{flag, 1}, {"cjs", 1e-12}}), "q1", {"c", "b", "0", "s"});
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    ASSERT_EQ(c.acPoint(1e6), OK);
    EXPECT_NEAR(askId(c, q, kBjtParamCjs), 1e-12, 1e-24);
  }
}

} // namespace bjt_substrate_capacitance_test

namespace bjt_base_resistance_test {

// Without "irb" the base resistance falls from rb towards rbm with the base
// charge; at qb = 1 it is rb at the device temperature, also when rbm has a
// temperature coefficient of its own.
TEST(BjtLoad, BaseResistanceAtUnitBaseChargeIsRb) {
  const double dT = 50;
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"rb", 100}, {"rbm", 10}, {"trm1", 0.01}, {"trb1", 2e-3}}), "q1",
                         {"1", "2", "0", "0"});
  c.set(q, "temp", kRoomKelvin - 273.15 + dT);
  c.set(q, "area", 2.0);
  ASSERT_EQ(c.setup(), OK);
  c->mode = modeDcOp | initFloat;
  ASSERT_EQ(BJT1_dev.DEVinstLoad(c, q, 0, &BJT1_dev), OK);
  EXPECT_NEAR(askId(c, q, kBjtParamRbase), 100 * (1 + 2e-3 * dT) / 2, 1e-9);
}

} // namespace bjt_base_resistance_test
