// The JFET's operations on its last load: gate capacitances, terminal-current
// readbacks (DC and AC kept apart), power, the noise sources, and the
// convergence test of gate and drain currents.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/device/ConvFailRecord.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/jfet/tests/JfetTestCircuit.h"
#include "devices/load/ModeWord.h"

using namespace jfet_test;

namespace jfet_dynamics_test {

// Below fc pb the depletion law: charge 2 cgs pb (1 - sqrt(1 - v / pb)),
// capacitance cgs / sqrt(1 - v / pb) (m = 1/2); above it the linear
// continuation with capacitance cgs (v m / pb + 1 - fc (1 + m)) / (1 - fc)^(1 + m),
// which joins it at fc pb = 0.5 V.
TEST(JfetCharges, SmallSignalCapacitances) {
  const double f2 = std::pow(0.5, 1.5), f3 = 0.25, f1 = 2 * (1 - std::sqrt(0.5));
  const struct {
    double vgs;
    double expected; // per cgs
    double charge;   // per cgs
  } cases[] = {{-1, 1 / std::sqrt(2.0), 2 * (1 - std::sqrt(2.0))},
               {0.2, 1 / std::sqrt(0.8), 2 * (1 - std::sqrt(0.8))},
               {0.7, (0.35 + f3) / f2, ((0.49 - 0.25) * 0.25 + 0.2 * f3) / f2 + f1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.vgs);
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    DEVinstance* j = c.add(jfetModel(c, "jm", {{"cgs", 2e-12}, {"cgd", 1e-12}}), "j1", {"d", "g", "s"});
    c.set(j, "area", 3.0);
    ASSERT_EQ(c.setup(), OK);
    c->solution[c.node("g")] = k.vgs;
    c->solution[c.node("d")] = 5;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 3)), OK);
    EXPECT_NEAR(fields(j).gcgs, 3 * 2e-12 * k.expected, 1e-24);
    EXPECT_NEAR(fields(j).gcgd, 3 * 1e-12 / std::sqrt(1 + (5 - k.vgs)), 1e-24);
    EXPECT_NEAR(fields(j).qgs, 2e-12 * k.charge, 1e-24);
  }
}

// The DC and the AC terminal currents each keep their own cache: asking one
// kind does not change what the other answers.
TEST(JfetReadbacks, TerminalCurrentsDcAndAcApart) {
  PassiveCircuit c;
  c->temperature = kRoomKelvin;
  c.voltageSource("vg", "g", "0", -1, 1);
  c.voltageSource("vd", "d", "0", 5);
  DEVinstance* j = c.add(jfetModel(c, "jm", {{"beta", 1e-3}, {"cgs", 2e-12}, {"cgd", 1e-12}, {"lambda", 0.02}}),
                         "j1", {"d", "g", "0"});
  c.set(j, "$multiplier", 2.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  c->rhs[0] = 0;
  const double id = c.askReal(j, "ID"), ig = c.askReal(j, "IG"), is = c.askReal(j, "IS");
  EXPECT_NEAR(id, 2 * 1.1e-3, 1e-9);
  EXPECT_NEAR(id + ig + is, 0.0, 1e-18);
  EXPECT_NEAR(c.askReal(j, "Power"), fields(j).cd * 5 + fields(j).cg * -1, 1e-15) << "one device, without M";
  EXPECT_NEAR(c.askReal(j, "GM"), 2 * 1.1e-3, 1e-9) << "2 beta (1 + lambda vds) vgst, unscaled";

  const double omega = 1e9;
  ASSERT_EQ(c.acPoint(omega), OK);
  c->sweepAnalysisType = AnalysisAC;
  const IFparamValue acId = c.ask(j, "ID");
  const IFparamValue acIg = c.ask(j, "IG");
  const IFparamValue acIs = c.ask(j, "IS");
  const std::complex<double> sum = acId.complexValue() + acIg.complexValue() + acIs.complexValue();
  EXPECT_NEAR(std::abs(sum), 0.0, 1e-15);
  // The gate takes j omega (cgs + cgd) times the unit drive, twice.
  EXPECT_NEAR(acIg.complexValue().imag(), 2 * omega * (fields(j).gcgs + fields(j).gcgd), 1e-9);
  c->sweepAnalysisType = AnalysisDCOP;
  EXPECT_DOUBLE_EQ(c.askReal(j, "ID"), id);
  c->sweepAnalysisType = AnalysisAC;
  EXPECT_EQ(c.ask(j, "ID").complexValue(), acId.complexValue());

  // The probes write the DC terminal currents, M times.
  EXPECT_EQ(JFET2_dev.DEVprobeRegister(c, j, kJfetCurrentD, 3), OK);
  EXPECT_EQ(JFET2_dev.DEVprobeRegister(c, j, kJfetCurrentS, 4), OK);
  EXPECT_EQ(JFET2_dev.DEVprobeRegister(c, j, kJfetParamPower, 5), E_BADPARM);
  passive_test::RecordingSink sink;
  JFET2_dev.DEVprobeWrite(c, c->modelLists[j->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 2u);
  EXPECT_EQ(sink.written[0], std::make_pair(3, 2 * (fields(j).cd - fields(j).cqgd)));
  EXPECT_EQ(sink.written[1], std::make_pair(4, 2 * (-fields(j).cqgs - fields(j).cd - fields(j).cg)));
}

// Channel noise 8kT/3 gm (nlev other than 3) or 8kT/3 gdsnoi beta vgt
// (1/(1 + a) + a), a = 1 - vds / vgt in the linear region and 0 in
// saturation (nlev 3): once per unit of area and multiplicity, times M.
TEST(JfetNoise, ChannelNoiseCountsTheAreaOnce) {
  const double k = 1.3806226e-23;
  const struct {
    const char* label;
    double nlev;
    double vgs, vds;
    double expected; // per kT
  } cases[] = {
      {"nlev 2, saturation", 2, -1, 5, 8.0 / 3 * 2e-3},
      {"nlev 3, saturation", 3, -1, 5, 8.0 / 3 * 0.5 * 1e-3 * 1},
      {"nlev 3, vds 0", 3, -1, 0, 8.0 / 3 * 0.5 * 1e-3 * 1 * 1.5},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    DEVinstance* j =
        c.add(jfetModel(c, "jm", {{"beta", 1e-3}, {"nlev", t.nlev}, {"gdsnoi", 0.5}, {"kf", 1e-14}, {"rd", 50}}),
              "j1", {"d", "g", "s"});
    c.set(j, "area", 2.0);
    c.set(j, "$multiplier", 3.0);
    ASSERT_EQ(c.setup(), OK);
    c->solution[c.node("g")] = t.vgs;
    c->solution[c.node("d")] = c->solution[c.node("j1#DP")] = t.vds;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
    for (int i = 0; i <= c->solver->getSize(c->matrix); ++i)
      c->rhs[i] = c->rhsImag[i] = 0;
    c->rhs[c.node("j1#DP")] = 1;
    c->omega = 2 * M_PI * 1e3;
    j->word = 0;
    RefArray<double> outputs(5);
    double total = 0;
    ASSERT_EQ(JFET2_dev.DEVnoise(1, 2, c->modelLists[j->model->type], c, &outputs, &total), OK);
    const double channel = t.expected * k * kRoomKelvin * 2 * 3;
    const double flicker = 1e-14 * std::fabs(fields(j).cdrain) * 2 * 3 / 1e3;
    const double drain = 4 * k * kRoomKelvin * (2 / 50.0) * 3;
    EXPECT_NEAR(outputs[1], std::sqrt(channel), 1e-6 * std::sqrt(channel));
    EXPECT_NEAR(outputs[0], std::sqrt(flicker), 1e-9 * std::sqrt(flicker) + 1e-30);
    EXPECT_NEAR(outputs[2], std::sqrt(drain), 1e-9 * std::sqrt(drain));
    EXPECT_EQ(outputs[3], 0.0) << "no source resistance";
    EXPECT_NEAR(total, channel + flicker + drain, 1e-6 * total);
  }
}

// Gate test first, then drain: without a request to record every failure the
// first failing instance ends the model's test; with tracing both tests of
// every instance leave an entry.
TEST(JfetConvergence, GateAndDrainCurrentsAgainstTheirTolerances) {
  const struct {
    const char* label;
    bool record, trace;
    int failures, traces;
  } cases[] = {{"plain", false, false, 1, 0}, {"record every", true, false, 2, 0}, {"trace", false, true, 4, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c.options().reltol = 1e-3;
    c.options().abstol = 1e-12;
    DEVmodel* m = jfetModel(c, "jm");
    DEVinstance* j1 = c.add(m, "j1", {"d", "g", "s"});
    DEVinstance* j2 = c.add(m, "j2", {"d", "g", "s"});
    ASSERT_EQ(c.setup(), OK);
    for (DEVinstance* j : {j1, j2}) {
      fields(j).cg = fields(j).cd = 1e-3;
      fields(j).ggs = fields(j).gdgs = 1.0;
    }
    c->rhs[c.node("g")] = 1e-3; // a change of 1 mA against about 1 uA in both
    YList<ConvTraceEntry> trace;
    ConvTestReport report{k.record, k.trace, 7, &trace};
    for (DEVinstance* j : {j1, j2})
      devif_ReportConvFail(c, j->ext, nullptr, 0); // a record, so that traces are kept
    c->nonConvergedCount = 0;
    ASSERT_EQ(JFET2_dev.DEVconvTest(c->modelLists[m->type], c, &report, nullptr), OK);
    EXPECT_EQ(c->nonConvergedCount, k.failures);
    EXPECT_EQ(static_cast<int>(trace.size()), k.traces);
  }
}

// A new binding (a new matrix) makes the binary128 load look its cells up
// again instead of stamping the cells of the previous one.
TEST(JfetQuadCells, LookedUpAgainAfterEveryBinding) {
  PassiveCircuit c(5);
  c.voltageSource("vg", "g", "0", -0.5);
  c.voltageSource("vd", "d", "0", 3);
  DEVinstance* j = c.add(jfetModel(c, "jm", {{"beta", 1e-3}, {"rs", 10}, {"rd", 10}}), "j1", {"d", "g", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  const double first = c.v("vd#branch");
  Quad stale[jfetEntryCount] = {};
  for (int k = 0; k < jfetEntryCount; ++k)
    fields(j).quadElements[k] = &stale[k]; // as cells of a matrix since freed would be
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  for (int k = 0; k < jfetEntryCount; ++k)
    EXPECT_EQ(stale[k], 0) << "entry " << k;
  EXPECT_NEAR(c.v("vd#branch"), first, 1e-15);
}

} // namespace jfet_dynamics_test
