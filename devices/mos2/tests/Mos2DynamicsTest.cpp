// The level-2 operations on the results of a load: the convergence test, the
// readbacks with the shunt inside the channel current, and the binary128
// cells looked up again after every binding (the channel noise is tested
// with the other levels in devices/mos/tests).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos2/tests/Mos2TestCircuit.h"

using namespace mos2_test;

namespace mos2_dynamics_test {
namespace {

TEST(Mos2Convergence, ChannelItemAgainstItsTolerance) {
  mos_setup_checks::expectChannelConvergence(MOS2_DC_dev, [](DEVinstance* m, double current, double gds) {
    fields(m).r.chanShuntCurrent = current;
    fields(m).r.gds = gds;
  });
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

TEST(Mos2QuadCells, LookedUpAgainAfterEveryBinding) {
  mos_setup_checks::expectQuadCellsLookedUpAgain(MOS2_DC_dev, mos2EntryCount,
                                                 [](DEVinstance* m) { return fields(m).quadCells; });
}

} // namespace
} // namespace mos2_dynamics_test
