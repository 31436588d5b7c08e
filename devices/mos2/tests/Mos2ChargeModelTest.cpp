// The level-2 charge-model variant: its registration and rows, the channel
// current of the level-2 device, the charge model's regions against
// hand-worked values, the DC pass that writes no charges, and the shared
// checks over model variants: the transient Jacobian of its charges, the AC
// stamp at zero frequency and the precisions against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosLevelHarness.h"
#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos2/tests/Mos2TestCircuit.h"

using namespace mos2_test;
using mos_harness::bias;

namespace mos2_charge_model_test {
namespace {

struct Variant {
  const char* label;
  Params params;
};

const std::vector<Variant> kVariants = {
    {"lambda", {{"lambda", 0.03}}},
    {"subthreshold slope", {{"nfs", 1e11}, {"lambda", 0.02}}},
    {"velocity saturation", {{"vmax", 5e4}, {"neff", 2}, {"nsub", 1e16}, {"lambda", 0.02}}},
    {"junction depth, depletion length, work function", {{"xj", 5e-7}, {"nsub", 2e16}, {"nss", 1e10}}},
};

struct BiasPoint {
  const char* label;
  std::vector<double> x;
};

// Away from zero bulk-source voltage, where the depletion root changes form.
const std::vector<BiasPoint> kPoints = {
    {"accumulation", bias(1, -1.5, 0, -0.1)},
    {"depletion", bias(1, 0.4, 0, -0.1)},
    {"linear", bias(0.5, 3, 0, -1)},
    {"saturation", bias(3, 2, 0, -0.1)},
    {"reverse", bias(-0.8, 2.5, 0, -1.2)},
    {"forward junction past fc pb", bias(1, 2, 0, 0.45)},
};

TEST(Mos2ChargeModel, NmosAndPmosAtLevelThirtyTwoSelectTheDevice) {
  mos_setup_checks::expectSelectedByLevel(32, "MOS2_YC");
  EXPECT_EQ(kMos2ChargeModelInstanceParmCount, 36);
  EXPECT_EQ(kMos2ChargeModelModelParmCount, 63);
  const struct {
    std::string_view keyword;
    int id;
  } rows[] = {{"ic", 20015}, {"qbulk", 20003}, {"qsource", 20004}, {"qdrain", 20005}, {"capgs", 20006},
              {"vcrit_drain", 20014}};
  for (const auto& row : rows) {
    int found = -1;
    for (int k = 0; k < kMos2ChargeModelInstanceParmCount; ++k)
      if (kMos2ChargeModelInstanceParms[k].keyword == row.keyword)
        found = kMos2ChargeModelInstanceParms[k].id;
    EXPECT_EQ(found, row.id) << row.keyword;
  }
  // "nocap" leaves the operating point alone here; "meyer_smooth" is not
  // marked so.
  for (int k = 0; k < kMos2ChargeModelModelParmCount; ++k) {
    const std::string_view keyword = kMos2ChargeModelModelParms[k].keyword;
    if (keyword == "nocap" || keyword == "meyer_smooth") {
      EXPECT_EQ((kMos2ChargeModelModelParms[k].type & 0x80000) != 0, keyword == "nocap") << keyword;
    }
  }
  PassiveCircuit c;
  DEVinstance* m = c.add(c.model(MOS2_DC_YC_dev.name, "nm"), "m1", {"d", "g", "0", "0"});
  EXPECT_EQ(c.set(m, "ic", {1.5, 2.0}), OK);
  EXPECT_EQ(fields(m).icvgs, 2.0);
}

// The channel current and its derivatives are the level-2 device's.
TEST(Mos2ChargeModel, ChannelCurrentIsTheLevelTwoCurrent) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      PassiveCircuit a, b;
      DEVinstance* level2 = fullDevice(a, MOS2_DC_dev.name, v.params);
      DEVinstance* level32 = fullDevice(b, MOS2_DC_YC_dev.name, v.params);
      ASSERT_EQ(a.setup(), OK);
      ASSERT_EQ(b.setup(), OK);
      device_harness::linearise(a, p.x);
      device_harness::linearise(b, p.x);
      EXPECT_EQ(fields(level32).r.chanShuntCurrent, fields(level2).r.chanShuntCurrent);
      EXPECT_EQ(fields(level32).r.gm, fields(level2).r.gm);
      EXPECT_EQ(fields(level32).r.gds, fields(level2).r.gds);
      EXPECT_EQ(fields(level32).r.vdsat, fields(level2).r.vdsat);
    }
}

// The normalised charges and the gate-branch charges after the small-signal
// refresh, worked by hand for vto 1, phi 0.6, gamma 0 (so that the bulk
// charge is vfb - vgb in accumulation, vfb = vto - phi, and 0 beyond) or
// gamma 0.5 (whose bulk charge at the threshold is -gamma sqrt(phi)):
//   saturation: qs = -2/3 vgst, qd = 0;
//   linear: E = vds^2 / (4 (vgst - vds/2)), qd = -(vgst/2 - 3/4 vds + E/2),
//           qs = -(vgst/2 + vds/4 - E/6);
// reverse (vds = -1, vgs = 3): vgst = 3 by the drain and the gate-drain
// branch takes the source share.
TEST(Mos2ChargeModel, ChargeRegionsAgainstHandWorkedValues) {
  const double cgso = 3e-10, cgdo = 4e-10, cgbo = 2e-10, w = 10e-6, l = 5e-6;
  const double cox = 3.45314379969e-11 / 2e-8 * w * l;
  const struct {
    const char* label;
    double gamma, nocap, vgs, vds;
    double qb, qs, qd, capgs, capgd;
  } cases[] = {
      {"accumulation", 0, 0, 0, 1, 0.4, 0, 0, 0, -cgdo * w},
      {"flat band is depletion", 0, 0, 0.4, 1, 0, 0, 0, 0.4 * cgso * w, -0.6 * cgdo * w},
      {"depletion", 0, 0, 0.7, 1, 0, 0, 0, 0.7 * cgso * w, -0.3 * cgdo * w},
      {"saturation", 0, 0, 3, 5, 0, -4.0 / 3, 0, 3 * cgso * w + cox * 4.0 / 3, -2 * cgdo * w},
      {"linear", 0, 0, 3, 1, 0, -(1.25 - 1.0 / 36), -(0.25 + 1.0 / 12), 3 * cgso * w + cox * (1.25 - 1.0 / 36),
       2 * cgdo * w + cox * (0.25 + 1.0 / 12)},
      {"reverse", 0, 0, 3, -1, 0, -(1.75 - 0.1 / 6), -0.8, 3 * cgso * w + cox * 0.8,
       4 * cgdo * w + cox * (1.75 - 0.1 / 6)},
      {"inversion with body effect", 0.5, 0, 3, 5, -0.5 * std::sqrt(0.6), -4.0 / 3, 0,
       3 * cgso * w + cox * 4.0 / 3, -2 * cgdo * w},
      {"nocap", 0, 1, 3, 1, 0, 0, 0, 3 * cgso * w, 2 * cgdo * w},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVmodel* model = c.model(MOS2_DC_YC_dev.name, "nm",
                              {{"vto", 1}, {"phi", 0.6}, {"gamma", k.gamma}, {"tox", 2e-8}, {"cgso", cgso},
                               {"cgdo", cgdo}, {"cgbo", cgbo}, {"nocap", k.nocap}});
    DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
    c.set(m, "w", w);
    c.set(m, "l", l);
    ASSERT_EQ(c.setup(), OK);
    std::vector<double> x(static_cast<std::size_t>(c->solver->getSize(c->matrix)) + 1, 0.0);
    x[static_cast<std::size_t>(c.node("d"))] = k.vds;
    x[static_cast<std::size_t>(c.node("g"))] = k.vgs;
    device_harness::linearise(c, x, LoadMode(1, 3));
    const MOS2_instance& d = fields(m);
    EXPECT_NEAR(d.qbulk, k.qb, 1e-12);
    EXPECT_NEAR(d.qsource, k.qs, 1e-12);
    EXPECT_NEAR(d.qdrain, k.qd, 1e-12);
    EXPECT_NEAR(d.r.capgs, k.capgs, 1e-12 * std::fabs(k.capgs) + 1e-30);
    EXPECT_NEAR(d.r.capgd, k.capgd, 1e-12 * std::fabs(k.capgd) + 1e-30);
    EXPECT_EQ(c.askReal(m, "qbulk"), d.qbulk);
    EXPECT_EQ(c.askReal(m, "qdrain"), d.qdrain);
    EXPECT_EQ(c.askReal(m, "capgd"), d.r.capgd);
  }
}

// The source and drain shares meet at vds = vgst from the linear side, and
// each is -vgst/2 at vds = 0; in saturation the gate's capacitance by its own
// voltage is two thirds of the oxide's plus the three overlaps.
TEST(Mos2ChargeModel, SharesAreContinuousIntoSaturation) {
  const auto charges = [](double vds) {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVmodel* model =
        c.model(MOS2_DC_YC_dev.name, "nm",
                {{"vto", 1}, {"gamma", 0.4}, {"tox", 2e-8}, {"cgso", 3e-10}, {"cgdo", 3e-10}, {"cgbo", 2e-10}});
    DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
    c.set(m, "w", 10e-6);
    c.set(m, "l", 2e-6);
    EXPECT_EQ(c.setup(), OK);
    std::vector<double> x(static_cast<std::size_t>(c->solver->getSize(c->matrix)) + 1, 0.0);
    x[static_cast<std::size_t>(c.node("d"))] = vds;
    x[static_cast<std::size_t>(c.node("g"))] = 3;
    device_harness::linearise(c, x, LoadMode(1, 3));
    const MOS2_instance& d = fields(m);
    const double cgg = d.r.gdChargeDerivG + d.r.gsChargeDerivG + d.r.gbChargeDerivG;
    return std::vector<double>{d.qsource, d.qdrain, 3 - d.r.von, cgg, d.effWidth, d.effLength};
  };
  const std::vector<double> zero = charges(0);
  const double vgst = zero[2];
  EXPECT_NEAR(zero[0], -0.5 * vgst, 1e-12);
  EXPECT_NEAR(zero[1], -0.5 * vgst, 1e-12);
  const std::vector<double> edge = charges(vgst * (1 - 1e-9));
  EXPECT_NEAR(edge[0], -0.666666666666667 * vgst, 1e-8);
  EXPECT_NEAR(edge[1], 0.0, 1e-8);
  const std::vector<double> saturated = charges(5);
  const double cox = 3.45314379969e-11 / 2e-8 * saturated[4] * saturated[5];
  const double expected = 0.666666666666667 * cox + 3e-10 * saturated[4] * 2 + 2e-10 * saturated[5];
  EXPECT_NEAR(saturated[3], expected, 1e-9 * expected);
}

// A DC operating point writes no gate charges, charge currents or charge
// states, and keeps the normalised charges of the last charge evaluation.
TEST(Mos2ChargeModel, DcPassWritesNoCharges) {
  PassiveCircuit c;
  DEVinstance* m = fullDevice(c, MOS2_DC_YC_dev.name);
  ASSERT_EQ(c.setup(), OK);
  device_harness::linearise(c, bias(0.5, 3, 0, -1));
  const MOS2_instance& d = fields(m);
  EXPECT_EQ(d.r.capgs, 0.0);
  EXPECT_EQ(d.r.capgd, 0.0);
  EXPECT_EQ(d.r.gdChargeCurrent, 0.0);
  EXPECT_EQ(d.r.gdChargeDerivG, 0.0);
  EXPECT_EQ(d.qbulk, 0.0) << "no charge evaluation yet";
  for (int k = 6; k < kMosChargeModelDoubleStates; ++k)
    EXPECT_EQ(c->states[0][m->firstState + k], 0.0) << "slot " << k;
  device_harness::linearise(c, bias(0.5, 3, 0, -1), LoadMode(1, 3));
  const double qsource = d.qsource;
  EXPECT_LT(qsource, 0.0);
  device_harness::linearise(c, bias(2, 1, 0, -1));
  EXPECT_EQ(d.qsource, qsource);
}

// A p-channel device at the negated voltages has the same charges in device
// polarity and the same capacitances after the small-signal refresh, with
// the flat band from vt0 or from the doping's work function (without
// surface states, whose charge has one sign for both types).
DEVinstance* dopedDevice(PassiveCircuit& c, bool vt0Given, double type) {
  atRoomTemperature(c);
  DEVmodel* model = c.model(MOS2_DC_YC_dev.name, "doped",
                            {{"nsub", 1e16}, {"tox", 2e-8}, {"cgso", 3e-10}, {"cgdo", 3e-10}, {"cgbo", 2e-10},
                             {"cj", 2e-4}});
  if (vt0Given)
    c.setModel(model, "vto", 0.8 * type);
  if (type < 0)
    c.setModel(model, "pmos", 1);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
  c.set(m, "w", 10e-6);
  c.set(m, "l", 2e-6);
  return m;
}

TEST(Mos2ChargeModel, PChannelChargesAreTheMirrorImage) {
  for (const bool vt0Given : {true, false})
    for (const BiasPoint& p : kPoints) {
      SCOPED_TRACE(std::string(vt0Given ? "vt0, " : "work function, ") + p.label);
      PassiveCircuit n, pc;
      DEVinstance* a = dopedDevice(n, vt0Given, 1.0);
      DEVinstance* b = dopedDevice(pc, vt0Given, -1.0);
      ASSERT_EQ(n.setup(), OK);
      ASSERT_EQ(pc.setup(), OK);
      std::vector<double> negated = p.x;
      for (double& value : negated)
        value = -value;
      device_harness::linearise(n, p.x, LoadMode(1, 3));
      device_harness::linearise(pc, negated, LoadMode(1, 3));
      const MOS2_instance &dn = fields(a), &dp = fields(b);
      const double got[] = {dp.qbulk, dp.qsource, dp.qdrain, dp.r.capgs, dp.r.capgd, dp.r.gsChargeDerivG,
                            dp.r.gdChargeDerivD, dp.r.gbChargeDerivB};
      const double expected[] = {dn.qbulk, dn.qsource, dn.qdrain, dn.r.capgs, dn.r.capgd, dn.r.gsChargeDerivG,
                                 dn.r.gdChargeDerivD, dn.r.gbChargeDerivB};
      for (std::size_t k = 0; k < std::size(got); ++k)
        EXPECT_NEAR(got[k], expected[k], 1e-12 * std::fabs(expected[k]) + 1e-30) << "value " << k;
    }
}

// The charge-model device with every branch in one of the variants.
mos_harness::FullDevice variantDevice(const Variant& v) {
  return [&v](PassiveCircuit& c, double type) { fullDevice(c, MOS2_DC_YC_dev.name, v.params, type); };
}

TEST(Mos2ChargeModel, TransientChargeJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      mos_harness::expectTransientJacobian(variantDevice(v), p.x, 2e-12);
    }
}

TEST(Mos2ChargeModel, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      mos_harness::expectAcStampAtZeroFrequency(variantDevice(v), p.x);
    }
}

TEST(Mos2ChargeModel, ThePrecisionsAgree) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      mos_harness::expectPrecisionsAgree(variantDevice(v), p.x, {1e-10, 1e-24, 1e-20});
    }
}

} // namespace
} // namespace mos2_charge_model_test
