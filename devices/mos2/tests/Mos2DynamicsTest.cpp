// The level-2 operations on the results of a load: the convergence test, the
// readbacks with the shunt inside the channel current, and the binary128
// cells looked up again after every binding (the channel noise is tested
// with the other levels in devices/mos/tests).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos2/tests/Mos2TestCircuit.h"
#include "devices/tests/DeviceJacobianHarness.h"

using namespace mos2_test;

namespace mos2_dynamics_test {
namespace {

// reltol 1e-3, abstol 1e-12, pointTol 1e-3: the channel item against its
// tolerance; without reports the first unconverged instance ends its
// model's test; an instance held off is never tested.
TEST(Mos2Convergence, ChannelItemAgainstItsTolerance) {
  PassiveCircuit c;
  c.options().reltol = 1e-3;
  c.options().abstol = 1e-12;
  c.options().pointTol = 1e-3;
  DEVmodel* model = mos2Model(c, "nm");
  DEVinstance* first = c.add(model, "m1", {"d", "g", "0", "0"});
  DEVinstance* second = c.add(model, "m2", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  for (DEVinstance* m : {first, second}) {
    fields(m).r.chanShuntCurrent = 1e-3;
    fields(m).r.gds = 1e-3;
  }
  c->solution[c.node("d")] = 1;
  c->rhs[c.node("d")] = 1 + 2e-3;
  c->nonConvergedCount = 0;
  ConvTestReport quiet{false, false, -1};
  ASSERT_EQ(MOS2_DC_dev.DEVconvTest(c->modelLists[model->type], c, &quiet, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 1);
  c->nonConvergedCount = 0;
  ConvTestReport every{true, false, -1};
  ASSERT_EQ(MOS2_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 2);
  EXPECT_NEAR(c->states[0][first->firstState + kMosStateChanMax], 1.002e-3, 1e-15);
  c->rhs[c.node("d")] = 1 + 0.5e-3;
  c->nonConvergedCount = 0;
  ASSERT_EQ(MOS2_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0);
  c.set(first, "off", 1.0);
  c.set(second, "off", 1.0);
  c->rhs[c.node("d")] = 2;
  c->mode = initFix | modeDcOp;
  ASSERT_EQ(MOS2_DC_dev.DEVconvTest(c->modelLists[model->type], c, &every, nullptr), OK);
  EXPECT_EQ(c->nonConvergedCount, 0);
}

// The drain current includes the shunt of rds; the readbacks are computed
// once per load; the power is not scaled by the multiplier.
TEST(Mos2Readbacks, DcPointValues) {
  PassiveCircuit c;
  atRoomTemperature(c);
  c.voltageSource("vd", "d", "0", 3);
  c.voltageSource("vg", "g", "0", 2);
  DEVinstance* m = c.add(mos2Model(c, "nm", {{"vto", 1}, {"kp", 2e-5}, {"rds", 1e5}}), "m1", {"d", "g", "0", "0"});
  c.set(m, "w", 1e-4);
  c.set(m, "l", 1e-4);
  c.set(m, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  // Saturation at vgst = 1 V: beta / 2, plus 3 V over 100 kOhm.
  const double channel = 0.5 * 2e-5, shunt = 3e-5;
  EXPECT_NEAR(fields(m).r.chanShuntCurrent, channel + shunt, 1e-15);
  // The power at the newest voltages, those of the right-hand side.
  c->rhs[c.node("d")] = 3;
  c->rhs[c.node("g")] = 2;
  c->rhs[0] = 0;
  EXPECT_NEAR(c.askReal(m, "Power"), 3 * (channel + shunt - fields(m).r.bdCurrent), 1e-15);
  const double id = fields(m).r.chanShuntCurrent - fields(m).r.bdCurrent;
  EXPECT_NEAR(c.askReal(m, "ID"), 2 * id, 1e-18);
  fields(m).r.chanShuntCurrent = 1; // not read again until the next load
  EXPECT_NEAR(c.askReal(m, "ID"), 2 * id, 1e-18);
  EXPECT_NEAR(c.askReal(m, "vdsat"), 1.0, 1e-9);
  EXPECT_EQ(c.askReal(m, "gm"), fields(m).r.gm);
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
  EXPECT_EQ(MOS2_DC_dev.DEVprobeRegister(c, m, kMos2CurrentG, 3), OK);
  EXPECT_EQ(MOS2_DC_dev.DEVprobeRegister(c, m, kMos2Power, 4), E_BADPARM);
}

// A new binding (a new matrix) makes the binary128 load look its cells up
// again instead of stamping the cells of the previous one.
TEST(Mos2QuadCells, LookedUpAgainAfterEveryBinding) {
  PassiveCircuit c(5);
  atRoomTemperature(c);
  c.voltageSource("vg", "g", "0", 2);
  c.currentSource("i1", "0", "d", 1e-4);
  DEVinstance* m = c.add(mos2Model(c, "nm", {{"vto", 1}, {"rd", 10}}), "m1", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  const double first = c.v("d");
  Quad stale[mos2EntryCount] = {};
  for (int k = 0; k < mos2EntryCount; ++k)
    fields(m).quadCells[k] = &stale[k];
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  for (int k = 0; k < mos2EntryCount; ++k)
    EXPECT_TRUE(stale[k] == 0) << "entry " << k;
  EXPECT_NEAR(c.v("d"), first, 1e-12);
}

} // namespace
} // namespace mos2_dynamics_test
