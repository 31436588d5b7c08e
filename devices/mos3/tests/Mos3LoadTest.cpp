// The level-3 load: the channel current against its closed form in the three
// precisions, weak-inversion continuity and the Meyer regions from the
// equations themselves, and the shared checks over a table of bias points:
// the stamped Jacobian against differences of the loaded currents (cut-off,
// weak inversion, the saturation-conductance floor of the channel-length
// modulation, punch-through, reverse operation, both junction forms, and in
// transient the junction and Meyer charges), the precisions against each
// other, the AC stamp at zero frequency and the p-channel mirror image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos3/Mos3Equations.h"
#include "devices/mos/tests/MosLevelHarness.h"
#include "devices/mos3/tests/Mos3TestCircuit.h"

using namespace mos3_test;
using mos_harness::bias;

namespace mos3_load_test {
namespace {

// Without body effect, doping, velocity saturation and weak inversion the
// channel current is beta fgate (vgs - vth - vds/2) vds below vdsat and
// beta fgate (vgs - vth)^2 / 2 above, with fgate = 1 / (1 + theta (vgs -
// vth)) and vth = vto - eta' vds, eta' = 8.15e-22 eta / (L^3 cox).
double closedForm(double vgs, double vds, double theta, double eta) {
  const double w = 10e-6, l = 2e-6, cox = 3.45314379969e-11 / 1e-7;
  const double beta = 5e-5 * w / l;
  const double vth = 1 - 8.15e-22 * eta / (l * l * l * cox) * vds;
  if (vgs <= vth)
    return 0;
  const double fgate = 1 / (1 + theta * (vgs - vth));
  const double vdse = std::min(vds, vgs - vth);
  return beta * fgate * (vgs - vth - 0.5 * vdse) * vdse;
}

TEST(Mos3OperatingPoint, ChannelCurrentIsTheClosedFormInEveryPrecision) {
  const struct {
    const char* label;
    double vgs, vds;
  } points[] = {{"cut-off", 0.5, 2}, {"linear", 3, 0.5}, {"saturation", 2, 3}};
  for (const auto& k : points)
    for (double type : {1.0, -1.0})
      for (int conv : {0, 3, 5}) {
        SCOPED_TRACE(std::string(k.label) + (type > 0 ? ", NMOS" : ", PMOS") + ", conv " + std::to_string(conv));
        PassiveCircuit c(conv);
        atRoomTemperature(c);
        c.voltageSource("vd", "d", "0", type * k.vds);
        c.voltageSource("vg", "g", "0", type * k.vgs);
        DEVmodel* model = mosModel(c, "m", {{"vto", type}, {"kp", 5e-5}, {"theta", 0.1}, {"eta", 0.5}});
        if (type < 0)
          c.setModel(model, "pmos", 1);
        DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
        c.set(m, "w", 10e-6);
        c.set(m, "l", 2e-6);
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
        const double expected = type * closedForm(k.vgs, k.vds, 0.1, 0.5);
        EXPECT_NEAR(fields(m).ivds, expected, 1e-9 * std::fabs(expected) + 1e-15);
        c->sweepAnalysisType = AnalysisDCOP;
        // The drain terminal also carries the reverse-biased drain junction.
        EXPECT_EQ(c.askReal(m, "ID"), fields(m).ivds - fields(m).ivbd);
        const double sum = c.askReal(m, "ID") + c.askReal(m, "IG") + c.askReal(m, "IS") + c.askReal(m, "IB");
        EXPECT_NEAR(sum, 0, 1e-18);
      }
}

// Every branch of the device: series resistances, shunt, doping with body
// effect, short-channel and narrow-width terms, static feedback, mobility
// modulation, velocity saturation, channel-length modulation, weak
// inversion, junction capacitances with transit time, oxide and overlaps.
// Equations: d, g, s, b, then b', g', s', d'.
DEVinstance* fullDevice(PassiveCircuit& c, double type = 1.0, double length = 2e-6) {
  atRoomTemperature(c);
  DEVmodel* model = mosModel(c, "full",
                             {{"vto", 0.8 * type}, {"kp", 5e-5},    {"nsub", 1e15},  {"xj", 0.3e-6},  {"delta", 0.5},
                              {"eta", 0.5},        {"theta", 0.1},  {"vmax", 1.5e5}, {"kappa", 0.3},   {"nfs", 1e11},
                              {"rd", 1e3},         {"rs", 500},     {"rg", 2e3},     {"rb", 5e3},      {"rds", 1e6},
                              {"tox", 2e-8},       {"cgso", 3e-10}, {"cgdo", 3e-10}, {"cgbo", 2e-10},  {"cj", 2e-4},
                              {"cjsw", 1e-9},      {"mj", 0.45},    {"mjsw", 0.33},  {"tt", 1e-9},     {"ld", 0.1e-6}});
  if (type < 0)
    c.setModel(model, "pmos", 1);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
  for (const auto& [keyword, value] : {std::pair{"w", 10e-6}, std::pair{"l", length}, std::pair{"ad", 20e-12},
                                       std::pair{"as", 20e-12}, std::pair{"pd", 14e-6}, std::pair{"ps", 14e-6}})
    c.set(m, keyword, value);
  return m;
}

struct BiasPoint {
  const char* label;
  std::vector<double> x;
  double length = 2e-6;
};

// The device with every branch and the point's channel length.
mos_harness::FullDevice deviceFor(const BiasPoint& p) {
  return [&p](PassiveCircuit& c, double type) { fullDevice(c, type, p.length); };
}

const std::vector<BiasPoint> kChannelPoints = {
    {"weak inversion, saturation-conductance floor", bias(2, 0.3, 0, 0)},
    {"weak inversion near von", bias(1, 0.85, 0, 0)},
    {"linear", bias(0.5, 3, 0, -1)},
    {"saturation", bias(3, 2, 0, 0)},
    {"reverse", bias(-0.8, 2.5, 0, -1.2)},
    {"forward-biased bulk", bias(1, 2, 0, 0.3)},
    {"raised source", bias(3, 3, 1, 0)},
    {"punch-through", bias(6, 2, 0, 0), 1e-6},
};

TEST(Mos3Harness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (int spice3Diode : {0, 1})
    for (const BiasPoint& p : kChannelPoints) {
      SCOPED_TRACE(std::string(p.label) + (spice3Diode ? ", linear reverse junction" : ""));
      mos_harness::expectDcJacobian(
          [&](PassiveCircuit& c, double type) {
            fullDevice(c, type, p.length);
            c.options().useSpice3MosDiode = spice3Diode;
          },
          p.x);
    }
}

// Below von the current is the strong-inversion current at von times an
// exponential that starts at 1: no step at von.
TEST(Mos3Channel, WeakInversionIsContinuousAtVon) {
  PassiveCircuit c;
  DEVinstance* m = fullDevice(c);
  ASSERT_EQ(c.setup(), OK);
  const MOS3_instance& d = fields(m);
  const MOS3_model& model = mos3Model(m->model);
  const double von = mos3DrainCurrent(d, model, 0.0, 2.0, -0.5).von.v;
  const double below = mos3DrainCurrent(d, model, von - 1e-9, 2.0, -0.5).ids.v;
  const double above = mos3DrainCurrent(d, model, von + 1e-9, 2.0, -0.5).ids.v;
  EXPECT_GT(below, 0);
  EXPECT_NEAR(below, above, 1e-6 * above);
  // A decade of current per xn vt ln 10 below von.
  const double lower = mos3DrainCurrent(d, model, von - 0.1, 2.0, -0.5).ids.v;
  EXPECT_LT(lower, 0.1 * below);
}

// The table's punch-through point: the channel shortening, read from the
// current against that without channel-length modulation (kappa 0) as
// delxl = L (1 - ids0 / ids), is beyond half the effective length and kept
// below the length.
TEST(Mos3Channel, PunchThroughKeepsTheShorteningBelowTheLength) {
  PassiveCircuit c, without;
  DEVinstance* m = fullDevice(c, 1.0, 1e-6);
  DEVinstance* m0 = fullDevice(without, 1.0, 1e-6);
  without.setModel(m0->model, "kappa", 0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(without.setup(), OK);
  const double ids = mos3DrainCurrent(fields(m), mos3Model(m->model), 2.0, 6.0, 0.0).ids.v;
  const double ids0 = mos3DrainCurrent(fields(m0), mos3Model(m0->model), 2.0, 6.0, 0.0).ids.v;
  const double length = fields(m).effLength;
  const double delxl = length * (1 - ids0 / ids);
  EXPECT_GT(delxl, 0.5 * length);
  EXPECT_LT(delxl, length);
}

// The Meyer capacitances by region of vgst = vgs - von (von = vto here),
// with cox the oxide capacitance of the channel: cgb alone far below, cgb
// and cgs in shallow depletion, 2/3 cox in saturation, the linear-region
// values blended at vds = 0 so that source and drain see the same.
TEST(Mos3Channel, MeyerRegions) {
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* m = c.add(mosModel(c, "nm", {{"vto", 1}, {"phi", 0.6}}), "m1", {"d", "g", "0", "0"});
  c.set(m, "w", 10e-6);
  c.set(m, "l", 2e-6);
  ASSERT_EQ(c.setup(), OK);
  const MOS3_instance& d = fields(m);
  const MOS3_model& model = mos3Model(m->model);
  const double cox = d.oxideCap;
  const double third = 0.333333333333333, twothirds = 0.666666666666667;
  const struct {
    const char* label;
    double vgst, vds;
    double gb, gs, gd;
  } cases[] = {
      {"accumulation", -0.7, 1, cox, 0, 0},
      {"at -phi", -0.6, 1, cox, 0, 0},
      {"deep depletion", -0.45, 1, 0.75 * cox, 0, 0},
      {"at 0", 0, 1, 0, 2 * third * cox, 0},
      {"shallow depletion", -0.15, 1, 0.25 * cox, 2 * (twothirds * -0.25 + third) * cox, 0},
      {"saturation", 0.5, 1, 0, 2 * third * cox, 0},
      {"linear, above the smoothing", 1, 0.5, 0, 2 * cox * (1 - 0.25 / 2.25) * third,
       2 * cox * (1 - 1 / 2.25) * third},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const Mos3Channel<double> ch = mos3DrainCurrent(d, model, 1 + k.vgst, k.vds, 0.0);
    ASSERT_NEAR(ch.von.v, 1, 1e-12);
    const Mos3GateCaps<double> caps = mos3MeyerCapacitances(d, model, ch);
    EXPECT_NEAR(caps.gb.v, k.gb, 1e-9 * cox);
    EXPECT_NEAR(caps.gs.v, k.gs, 1e-9 * cox);
    EXPECT_NEAR(caps.gd.v, k.gd, 1e-9 * cox);
  }
  const Mos3GateCaps<double> zero = mos3MeyerCapacitances(d, model, mos3DrainCurrent(d, model, 1.05, 0.0, 0.0));
  EXPECT_NEAR(zero.gs.v, zero.gd.v, 1e-12 * cox);
  // nocap 1: nothing but the overlaps.
  c.setModel(m->model, "nocap", 1);
  const Mos3GateCaps<double> none = mos3MeyerCapacitances(d, model, mos3DrainCurrent(d, model, 2.0, 1.0, 0.0));
  EXPECT_EQ(none.gs.v, d.gsOverlapCap);
  EXPECT_EQ(none.gd.v, 0.0);
}

// The charges in a transient step from the same point: the junction charges
// below and above fc pb and the Meyer capacitances in every region, with the
// smoothing above the threshold and the blend at small drain-source voltage.
const std::vector<BiasPoint> kChargePoints = {
    {"accumulation", bias(1, -0.5, 0, 0)},
    {"depletion", bias(1, 0.5, 0, 0)},
    {"smoothed and blended", bias(0.02, 1.0, 0, 0)},
    {"linear", bias(0.5, 3, 0, 0)},
    {"blended", bias(0.05, 2, 0, 0)},
    {"saturation", bias(2, 1.5, 0, 0)},
    {"reverse, blended", bias(-0.05, 2, 0, -1)},
    {"reverse, linear", bias(-0.5, 2, 0, -1)},
    {"forward junction past fc pb", bias(1, 2, 0, 0.45)},
};

TEST(Mos3Harness, TransientChargeJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const BiasPoint& p : kChargePoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectTransientJacobian(deviceFor(p), p.x);
  }
}

TEST(Mos3Harness, ThePrecisionsAgree) {
  for (const BiasPoint& p : kChannelPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectPrecisionsAgree(deviceFor(p), p.x, {1e-12, 1e-24, 1e-20});
  }
}

TEST(Mos3Harness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const BiasPoint& p : kChannelPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectAcStampAtZeroFrequency(deviceFor(p), p.x);
  }
}

// A new binding (a new matrix) drops the binary128 cells the last quad load
// found; the next quad load finds the cells of the present matrix.
TEST(Mos3Harness, BindingLooksTheBinary128CellsUpAgain) {
  PassiveCircuit c(5);
  DEVinstance* m = fullDevice(c);
  ASSERT_EQ(c.setup(), OK);
  const device_harness::Linearisation before = device_harness::linearise(c, kChannelPoints[2].x);
  ASSERT_TRUE(fields(m).quadElementsBound);
  Quad* stale[kMos3CellCount];
  std::copy(std::begin(fields(m).quadElements), std::end(fields(m).quadElements), stale);
  for (Quad*& cell : fields(m).quadElements)
    cell = nullptr;
  ASSERT_EQ(MOS3_DC_dev.DEVbindMatrix(c, m, 2), OK);
  EXPECT_FALSE(fields(m).quadElementsBound);
  const device_harness::Linearisation after = device_harness::linearise(c, kChannelPoints[2].x);
  for (int k = 0; k < kMos3CellCount; ++k)
    EXPECT_EQ(fields(m).quadElements[k], stale[k]) << "cell " << k;
  EXPECT_EQ(after.matrix, before.matrix);
}

TEST(Mos3Harness, PChannelIsTheMirrorImage) {
  for (const BiasPoint& p : kChannelPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectPChannelMirror(deviceFor(p), p.x);
  }
}

} // namespace
} // namespace mos3_load_test
