// What the outside reads of a level-3 instance after a solve: the power with
// and without incremental iteration, the terminal currents cached per load,
// the convergence test with its peaks, and the charge-model variant's
// charges under their own rows (the channel noise is tested with the other
// levels in devices/mos/tests).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos3/tests/Mos3TestCircuit.h"
#include "devices/tests/DeviceJacobianHarness.h"

using namespace mos3_test;

namespace mos3_readback_test {
namespace {

// A conducting device behind drain and source resistances, driven from 3 V
// with its gate at 2 V.
DEVinstance* resistiveDevice(PassiveCircuit& c, const char* device = MOS3_DC_dev.name) {
  atRoomTemperature(c);
  c.voltageSource("vd", "d", "0", 3);
  c.voltageSource("vg", "g", "0", 2);
  DEVinstance* m = c.add(c.model(device, "nm", {{"vto", 1}, {"kp", 5e-5}, {"rd", 1e3}, {"rs", 500}}), "m1",
                         {"d", "g", "0", "0"});
  c.set(m, "w", 10e-6);
  c.set(m, "l", 2e-6);
  return m;
}

// Without incremental iteration the power is the channel's (the series
// resistances carry no current in the record); with it the resistances'
// dissipation is added, and the power keeps its sign: the drain current
// times the terminal voltage.
TEST(Mos3Power, KeepsItsSignUnderIncrementalIteration) {
  double channel = 0;
  for (int incremental : {0, 1}) {
    SCOPED_TRACE(incremental ? "incremental" : "plain");
    PassiveCircuit c;
    c.options().enableIncrementalIteration = incremental;
    DEVinstance* m = resistiveDevice(c);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
    c->sweepAnalysisType = AnalysisDCOP;
    const MOS3_instance& d = fields(m);
    const double id = d.ivds;
    ASSERT_GT(id, 1e-5);
    const double power = c.askReal(m, "Power");
    if (incremental) {
      EXPECT_NEAR(power, id * 3, 1e-6 * id * 3);
      EXPECT_NEAR(power - channel, id * id * 1500, 1e-4 * id * id * 1500);
    } else {
      channel = power;
      const double vdsInternal = 3 - id * 1500;
      EXPECT_NEAR(power, id * vdsInternal, 1e-6 * id * 3);
    }
  }
}

// The terminal currents are computed once per load: a changed record does
// not change them until the next load.
TEST(Mos3TerminalCurrents, ComputedOncePerLoad) {
  PassiveCircuit c;
  DEVinstance* m = resistiveDevice(c);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  const double id = c.askReal(m, "ID");
  EXPECT_EQ(id, fields(m).ivds - fields(m).ivbd);
  fields(m).ivds *= 2;
  EXPECT_EQ(c.askReal(m, "ID"), id) << "served from the cache";
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
  EXPECT_NEAR(c.askReal(m, "ID"), id, 1e-9 * id) << "recomputed after the load";
  EXPECT_NEAR(c.askReal(m, "IS"), -id, 1e-10) << "less the drain junction's leakage";
}

// reltol 1e-3, abstol 1e-12, pointTol 1e-3: the channel current against its
// tolerance, widened by the previous point's peak; an instance held off is
// never tested in an initialisation that fixes it.
TEST(Mos3Convergence, ChannelCurrentAgainstItsTolerance) {
  PassiveCircuit c;
  c.options().reltol = 1e-3;
  c.options().abstol = 1e-12;
  c.options().pointTol = 1e-3;
  DEVmodel* model = mosModel(c, "nm");
  DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  fields(m).ivds = 1e-3;
  fields(m).gds = 1e-3;
  c->solution[c.node("d")] = 1;
  c->rhs[c.node("d")] = 1 + 1.5e-3; // a change of 1.5 uA against 1.0015 uA
  ConvTestReport every{true, false, -1};
  c->nonConvergedCount = 0;
  ASSERT_EQ(MOS3_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 1);
  EXPECT_NEAR(c->states[0][m->firstState + 3], 1.0015e-3, 1e-15) << "the running peak";
  // A previous peak of 1 A widens the tolerance by 1e-3 reltol.
  c->states[1][m->firstState + 3] = 1;
  c->nonConvergedCount = 0;
  ASSERT_EQ(MOS3_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0);
  c->states[1][m->firstState + 3] = 0;
  c.set(m, "off", 1.0);
  c->mode = initFix | modeDcOp;
  ASSERT_EQ(MOS3_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0);
}

// The first operating-point iteration starts every junction from vds 0,
// vgs at the threshold and vbs -1 (device polarity), whether or not the
// instance is off, and counts no limited step.
TEST(Mos3Load, JunctionInitialisation) {
  for (double type : {1.0, -1.0}) {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVmodel* model = mosModel(c, "nm", {{"vto", type * 0.8}});
    if (type < 0)
      c.setModel(model, "pmos", 1);
    DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
    c.set(m, "off", 1.0);
    ASSERT_EQ(c.setup(), OK);
    c->nonConvergedCount = 0;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 2)), OK);
    const double* s = c->states[0] + m->firstState;
    EXPECT_EQ(s[kMosStateVds], 0.0);
    EXPECT_EQ(s[kMosStateVgs], fields(m).tempVto);
    EXPECT_EQ(s[kMosStateVbs], -type);
    EXPECT_EQ(c->nonConvergedCount, 0);
  }
}

// Under incremental iteration a step that only the gate rule limits is not
// counted in the wider precisions, but the right-hand side still carries the
// currents back from the limited voltages to the iterate: the Newton step
// stays consistent with the stamped conductances.
TEST(Mos3Load, GateLimitedStepKeepsTheCarriedBackRightHandSide) {
  for (int conv : {3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    PassiveCircuit c(conv);
    atRoomTemperature(c);
    c.options().enableIncrementalIteration = 1;
    DEVinstance* m = c.add(mosModel(c, "nm", {{"vto", 1}, {"kp", 5e-5}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    const int d = c.node("d"), g = c.node("g");
    const auto at = [&](double vd, double vg) {
      c->solution[d] = vd;
      c->solution[g] = vg;
      if (conv == 5) {
        c->solutionQuad[d] = vd;
        c->solutionQuad[g] = vg;
      }
    };
    at(2, 2);
    for (int k = 0; k < 5; ++k)
      ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
    at(2, 9);
    c->nonConvergedCount = 0;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
    EXPECT_EQ(c->nonConvergedCount, 0) << "a gate step is not counted";
    const MOS3_instance& f = fields(m);
    const double vgs = c->states[0][m->firstState + kMosStateVgs];
    ASSERT_LT(vgs, 8.5) << "the gate rule limited the step";
    const double vds = c->states[0][m->firstState + kMosStateVds];
    const double channel = f.ivds - f.gm * (vgs - 9) - f.gds * (vds - 2);
    const double junction = f.ivbd - f.gbdVds * (vds - 2);
    const double rhs = static_cast<double>(c->rhs[d]) + (conv == 5 ? static_cast<double>(c->rhsQuad[d]) : 0.0);
    EXPECT_NEAR(rhs, -channel + junction, 1e-9 * std::fabs(channel));
  }
}

// The charge model's normalised charges under 20003 to 20005 and the later
// rows three above the level-3 ones.
TEST(Mos3ChargeModelAsk, ChargesAndShiftedRows) {
  PassiveCircuit c;
  DEVinstance* m = resistiveDevice(c, MOS3_DC_YC_dev.name);
  ASSERT_EQ(c.setup(), OK);
  MOS3_instance& d = fields(m);
  d.qbulk = -0.25;
  d.qsource = -0.5;
  d.qdrain = -0.125;
  d.vdsat = 0.75;
  EXPECT_EQ(c.askReal(m, "qbulk"), -0.25);
  EXPECT_EQ(c.askReal(m, "qsource"), -0.5);
  EXPECT_EQ(c.askReal(m, "qdrain"), -0.125);
  EXPECT_EQ(c.askReal(m, "vdsat"), 0.75);
  const IFparamInfo* info = nullptr;
  ASSERT_TRUE(PassiveCircuit::database().instanceParamByName("vcrit_drain", m->model->type, &info));
  EXPECT_EQ(info->id, 20034);
  ASSERT_TRUE(PassiveCircuit::database().instanceParamByName("ic", m->model->type, &info));
  EXPECT_EQ(info->id, 20035);
}

} // namespace
} // namespace mos3_readback_test
