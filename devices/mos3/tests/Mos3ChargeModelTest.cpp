// The level-3 charge-model variant: its registration and rows, the channel
// current of the level-3 device, the charge model's regions and continuity,
// the DC pass that writes no charges, and the shared checks: the transient
// Jacobian of its charges, the AC stamp at zero frequency and the precisions
// against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosLevelHarness.h"
#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos3/Mos3Equations.h"
#include "devices/mos3/tests/Mos3TestCircuit.h"

using namespace mos3_test;
using mos_harness::bias;

namespace mos3_charge_model_test {
namespace {

DEVinstance* chargeDevice(PassiveCircuit& c, const char* device, double type = 1.0, double nocap = 0) {
  atRoomTemperature(c);
  DEVmodel* model = c.model(device, "cm",
                            {{"vto", 0.8 * type}, {"kp", 5e-5},    {"nsub", 1e15},  {"theta", 0.1},  {"eta", 0.3},
                             {"vmax", 1.5e5},     {"nfs", 1e11},   {"rd", 1e3},     {"rs", 500},     {"rg", 2e3},
                             {"rb", 5e3},         {"tox", 2e-8},   {"cgso", 3e-10}, {"cgdo", 3e-10}, {"cgbo", 2e-10},
                             {"cj", 2e-4},        {"cjsw", 1e-9},  {"tt", 1e-9},    {"nocap", nocap}});
  if (type < 0)
    c.setModel(model, "pmos", 1);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
  for (const auto& [keyword, value] : {std::pair{"w", 10e-6}, std::pair{"l", 2e-6}, std::pair{"ad", 20e-12},
                                       std::pair{"as", 20e-12}, std::pair{"pd", 14e-6}, std::pair{"ps", 14e-6}})
    c.set(m, keyword, value);
  return m;
}

struct BiasPoint {
  const char* label;
  std::vector<double> x;
};

const std::vector<BiasPoint> kPoints = {
    {"accumulation", bias(1, -1.5, 0, 0)},
    {"depletion", bias(1, 0.3, 0, 0)},
    {"linear", bias(0.5, 3, 0, -1)},
    {"saturation", bias(3, 2, 0, 0)},
    {"reverse", bias(-0.8, 2.5, 0, -1.2)},
    {"forward-biased bulk", bias(1, 2, 0, 0.3)},
};

TEST(Mos3ChargeModel, NmosAndPmosAtLevelThirtyThreeSelectTheDevice) {
  mos_setup_checks::expectSelectedByLevel(33, "MOS3_YC");
  EXPECT_EQ(kMos3ChargeModelInstanceParmCount, 56);
  PassiveCircuit c;
  DEVinstance* m = c.add(c.model(MOS3_DC_YC_dev.name, "nm"), "m1", {"d", "g", "0", "0"});
  EXPECT_EQ(c.set(m, "ic", {1.5, 2.0}), OK);
  EXPECT_EQ(fields(m).icvgs, 2.0);
}

// The channel current is the level-3 device's at every point.
TEST(Mos3ChargeModel, ChannelCurrentIsTheLevelThreeCurrent) {
  for (const BiasPoint& p : kPoints) {
    SCOPED_TRACE(p.label);
    PassiveCircuit a, b;
    DEVinstance* level3 = chargeDevice(a, MOS3_DC_dev.name);
    DEVinstance* level33 = chargeDevice(b, MOS3_DC_YC_dev.name);
    ASSERT_EQ(a.setup(), OK);
    ASSERT_EQ(b.setup(), OK);
    device_harness::linearise(a, p.x);
    device_harness::linearise(b, p.x);
    EXPECT_EQ(fields(level33).ivds, fields(level3).ivds);
    EXPECT_EQ(fields(level33).gm, fields(level3).gm);
  }
}

// The normalised charges by region: linear in the gate-bulk voltage below
// flat band, the source share -2/3 vgst in saturation, met from the linear
// side at vds = vgst, and -vgst/2 each at vds = 0; nocap 1 leaves the
// overlaps alone. Without static feedback von does not move with vds.
TEST(Mos3ChargeModel, ChargeRegionsAndContinuity) {
  PassiveCircuit c;
  DEVinstance* m = chargeDevice(c, MOS3_DC_YC_dev.name);
  c.setModel(m->model, "eta", 0);
  ASSERT_EQ(c.setup(), OK);
  const MOS3_instance& d = fields(m);
  const MOS3_model& model = mos3Model(m->model);
  const auto charges = [&](double vgs, double vds, double vbs) {
    return mos3GateCharges(d, model, mos3DrainCurrent(d, model, vgs, vds, vbs));
  };
  // Accumulation: qb = vfb - vgb, slope -1 by vgs.
  const Mos3ChargeModel<double> acc = charges(-3, 1, 0);
  EXPECT_EQ(acc.qb.g, -1.0);
  EXPECT_EQ(acc.qs.v, 0.0);
  const double von = mos3DrainCurrent(d, model, 3.0, 1.0, 0.0).von.v;
  const double vgst = 3 - von;
  const Mos3ChargeModel<double> sat = charges(3, vgst, 0);
  EXPECT_NEAR(sat.qs.v, -0.666666666666667 * vgst, 1e-12);
  EXPECT_EQ(sat.qd.v, 0.0);
  const Mos3ChargeModel<double> edge = charges(3, vgst * (1 - 1e-9), 0);
  EXPECT_NEAR(edge.qs.v, sat.qs.v, 1e-8);
  EXPECT_NEAR(edge.qd.v, 0.0, 1e-8);
  const Mos3ChargeModel<double> zero = charges(3, 0, 0);
  EXPECT_NEAR(zero.qs.v, -0.5 * vgst, 1e-12);
  EXPECT_NEAR(zero.qd.v, -0.5 * vgst, 1e-12);
  c.setModel(m->model, "nocap", 1);
  const Mos3ChargeModel<double> none = charges(3, 1, -1);
  EXPECT_EQ(none.qb.v, 0.0);
  EXPECT_NEAR(none.gate.gb.v, d.gbOverlapCap * 4, 1e-30);
  EXPECT_NEAR(none.gate.gd.v, d.gdOverlapCap * 2, 1e-30);
}

// In saturation the gate's capacitance by its own voltage is two thirds of
// the oxide's plus the three overlaps: the source share -2/3 vgst, the bulk
// charge pinned by von.
TEST(Mos3ChargeModel, SaturatedGateCapacitance) {
  PassiveCircuit c;
  DEVinstance* m = chargeDevice(c, MOS3_DC_YC_dev.name);
  ASSERT_EQ(c.setup(), OK);
  const MOS3_instance& d = fields(m);
  const MOS3_model& model = mos3Model(m->model);
  const Mos3ChargeModel<double> q = mos3GateCharges(d, model, mos3DrainCurrent(d, model, 2.0, 4.0, 0.0));
  const double cox = model.oxideCapFactor * d.effLength * d.effWidth;
  const double cgg = q.gate.gb.g + q.gate.gs.g + q.gate.gd.g;
  const double expected = 0.666666666666667 * cox + d.gsOverlapCap + d.gdOverlapCap + d.gbOverlapCap;
  EXPECT_NEAR(cgg, expected, 1e-9 * expected);
}

// A DC operating point leaves the gate charges, the charge currents and the
// charge states alone.
TEST(Mos3ChargeModel, DcPassWritesNoCharges) {
  PassiveCircuit c;
  DEVinstance* m = chargeDevice(c, MOS3_DC_YC_dev.name);
  ASSERT_EQ(c.setup(), OK);
  device_harness::linearise(c, bias(0.5, 3, 0, -1));
  const MOS3_instance& d = fields(m);
  EXPECT_EQ(d.capgb, 0.0);
  EXPECT_EQ(d.capgs, 0.0);
  EXPECT_EQ(d.capgd, 0.0);
  EXPECT_EQ(d.iqgd, 0.0);
  EXPECT_EQ(d.cgdVgs, 0.0);
  EXPECT_EQ(d.qbulk, 0.0) << "no charge evaluation yet";
  for (int k = 6; k < 21; ++k)
    EXPECT_EQ(c->states[0][m->firstState + k], 0.0) << "slot " << k;
}

// The charge-model device with every branch.
void chargeModelDevice(PassiveCircuit& c, double type) { chargeDevice(c, MOS3_DC_YC_dev.name, type); }

TEST(Mos3ChargeModel, TransientChargeJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const BiasPoint& p : kPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectTransientJacobian(chargeModelDevice, p.x);
  }
}

TEST(Mos3ChargeModel, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const BiasPoint& p : kPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectAcStampAtZeroFrequency(chargeModelDevice, p.x);
  }
}

TEST(Mos3ChargeModel, ThePrecisionsAgree) {
  for (const BiasPoint& p : kPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectPrecisionsAgree(chargeModelDevice, p.x, {1e-12, 1e-24, 1e-20});
  }
}

} // namespace
} // namespace mos3_charge_model_test
