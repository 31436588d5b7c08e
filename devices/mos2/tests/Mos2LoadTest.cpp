// The level-2 load: the channel current and saturation voltage against the
// closed forms without velocity saturation, the velocity-saturated
// saturation voltage against the quartic it solves, and the shared checks
// over model variants (subthreshold slope, velocity saturation, junction
// depth, depletion-width length modulation with punch-through) and bias
// points: the stamped Jacobian against differences of the loaded currents,
// in DC and in a transient step, the precisions against each other, the AC
// stamp at zero frequency, and the mirror image of a p-channel device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosLevelHarness.h"
#include "devices/mos2/tests/Mos2TestCircuit.h"

using namespace mos2_test;
using mos_harness::bias;

namespace mos2_load_test {
namespace {

// V(g), V(d) and V(b) drive the device; the source is grounded.
DEVinstance* drivenDevice(PassiveCircuit& c, const Params& params, double vgs, double vds, double vbs) {
  atRoomTemperature(c);
  c.voltageSource("vd", "d", "0", vds);
  c.voltageSource("vg", "g", "0", vgs);
  c.voltageSource("vb", "b", "0", vbs);
  DEVmodel* model = c.model(MOS2_DC_dev.name, "m", {});
  for (const auto& [keyword, value] : params)
    c.setModel(model, keyword, value);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "b"});
  c.set(m, "w", 20e-6);
  c.set(m, "l", 4e-6);
  return m;
}

// Without velocity saturation, narrow-channel term or junction depth the
// level-2 current is the bulk-charge law
//   I = beta ((vgs - vbi - vds/2) vds - 2/3 gamma ((phi + vds - vbs)^1.5 - (phi - vbs)^1.5)),
// vbi = vto - gamma sqrt(phi), up to the saturation voltage where dI/dvds = 0,
//   vdsat = a + gamma^2/2 (1 - sqrt(1 + 4 (a + phi - vbs)/gamma^2)), a = vgs - vbi,
// and the value there beyond it.
TEST(Mos2OperatingPoint, BulkChargeLawAndItsSaturationVoltage) {
  const double kp = 4e-5, vto = 0.8, gamma = 0.5, phi = 0.7, w = 20e-6, l = 4e-6;
  const double beta = kp * w / l;
  const double vbi = vto - gamma * std::sqrt(phi);
  const auto current = [&](double vgs, double vds, double vbs) {
    return beta * ((vgs - vbi - vds / 2) * vds -
                   2.0 / 3 * gamma * (std::pow(phi + vds - vbs, 1.5) - std::pow(phi - vbs, 1.5)));
  };
  const auto saturation = [&](double vgs, double vbs) {
    const double a = vgs - vbi, p = phi - vbs, g2 = gamma * gamma;
    return a + g2 / 2 * (1 - std::sqrt(1 + 4 * (a + p) / g2));
  };
  const struct {
    const char* label;
    double vgs, vds, vbs;
  } cases[] = {{"linear", 3, 0.5, 0}, {"linear, back bias", 3, 0.4, -1.5}, {"saturation", 2, 3, 0},
               {"saturation, back bias", 2.5, 4, -1}};
  for (const auto& k : cases)
    for (int conv : {0, 3, 5}) {
      SCOPED_TRACE(std::string(k.label) + ", conv " + std::to_string(conv));
      PassiveCircuit c(conv);
      DEVinstance* m =
          drivenDevice(c, {{"vto", vto}, {"kp", kp}, {"gamma", gamma}, {"phi", phi}}, k.vgs, k.vds, k.vbs);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
      const double vdsat = saturation(k.vgs, k.vbs);
      EXPECT_NEAR(fields(m).r.vdsat, vdsat, 1e-12);
      const double expected = current(k.vgs, std::min(k.vds, vdsat), k.vbs);
      EXPECT_NEAR(fields(m).r.chanShuntCurrent, expected, 1e-10 * expected);
    }
}

// With vmax the saturation voltage r^2 - P makes r the smallest positive
// root of the quartic the load forms; it is below the value without vmax.
TEST(Mos2OperatingPoint, VelocitySaturationLowersTheSaturationVoltage) {
  const Params base = {{"vto", 0.8}, {"kp", 4e-5}, {"gamma", 0.5}, {"phi", 0.7}, {"nsub", 1e16}, {"tox", 4e-8},
                       {"u0", 600}};
  double without = 0, with = 0;
  for (double vmax : {0.0, 5e4}) {
    PassiveCircuit c;
    Params params = base;
    params.push_back({"vmax", vmax});
    params.push_back({"neff", 1});
    DEVinstance* m = drivenDevice(c, params, 3, 4, 0);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
    (vmax == 0 ? without : with) = fields(m).r.vdsat;
  }
  EXPECT_GT(with, 0);
  EXPECT_LT(with, 0.95 * without);
}

struct Variant {
  const char* label;
  Params params;
};

const std::vector<Variant> kVariants = {
    {"lambda", {{"lambda", 0.03}}},
    {"subthreshold slope", {{"nfs", 1e11}, {"lambda", 0.02}}},
    {"velocity saturation", {{"vmax", 5e4}, {"neff", 2}, {"nsub", 1e16}, {"lambda", 0.02}}},
    {"junction depth, depletion length", {{"xj", 5e-7}, {"nsub", 2e16}}},
    {"velocity-saturated depletion length, subthreshold",
     {{"vmax", 8e4}, {"neff", 1.5}, {"nsub", 1e16}, {"nfs", 5e11}, {"xj", 3e-7}}},
    {"punch-through", {{"nsub", 1e14}}},
};

struct BiasPoint {
  const char* label;
  std::vector<double> x;
};

// The subthreshold slope bends at zero bulk-source voltage, where the
// depletion root changes form, so the points keep away from it.
const std::vector<BiasPoint> kChannelPoints = {
    {"below threshold", bias(2, 0.4, 0, -0.1)},
    {"linear", bias(0.5, 3, 0, -1)},
    {"saturation", bias(3, 2, 0, -0.1)},
    {"deep saturation", bias(5, 1.5, 0, -0.5)},
    {"reverse", bias(-0.8, 2.5, 0, -1.2)},
    {"forward-biased bulk", bias(1, 2, 0, 0.3)},
    {"raised source", bias(3, 3, 1, 0)},
};

// The level's device with every branch in one of the variants.
mos_harness::FullDevice variantDevice(const Variant& v) {
  return [&v](PassiveCircuit& c, double type) { fullDevice(c, MOS2_DC_dev.name, v.params, type); };
}

TEST(Mos2Harness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kChannelPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      // The floor: differences of the drain row's microampere currents
      // below threshold are noisy at a few picosiemens.
      mos_harness::expectDcJacobian(variantDevice(v), p.x, 2e-12);
    }
}

// The charges in a transient step: the junction charges below and above
// fc pb and the Meyer capacitances in every region, with the smoothing above
// the threshold and the blend at small drain-source voltage (away from zero
// bulk-source voltage, as above).
const std::vector<BiasPoint> kChargePoints = {
    {"accumulation", bias(1, -0.5, 0, -0.1)},
    {"deep depletion", bias(1, 0.35, 0, -0.1)},
    {"shallow depletion", bias(1, 0.6, 0, -0.1)},
    {"smoothed and blended", bias(0.02, 0.9, 0, -0.1)},
    {"linear", bias(0.5, 2, 0, -0.1)},
    {"blended", bias(0.05, 2, 0, -0.1)},
    {"saturation", bias(2, 1.5, 0, -0.1)},
    {"reverse, blended", bias(-0.05, 2, 0, -1)},
    {"reverse, linear", bias(-0.5, 2, 0, -1)},
    {"forward junction past fc pb", bias(1, 2, 0, 0.45)},
};

TEST(Mos2Harness, TransientChargeJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const Variant& v : {kVariants[0], kVariants[4]})
    for (const BiasPoint& p : kChargePoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      mos_harness::expectTransientJacobian(variantDevice(v), p.x, 2e-12);
    }
}

TEST(Mos2Harness, ThePrecisionsAgree) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kChannelPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      mos_harness::expectPrecisionsAgree(variantDevice(v), p.x, {1e-10, 1e-24, 1e-20});
    }
}

TEST(Mos2Harness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kChannelPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      mos_harness::expectAcStampAtZeroFrequency(variantDevice(v), p.x);
    }
}

TEST(Mos2Harness, PChannelIsTheMirrorImage) {
  for (const Variant& v : kVariants)
    for (const BiasPoint& p : kChannelPoints) {
      SCOPED_TRACE(std::string(v.label) + ", " + p.label);
      mos_harness::expectPChannelMirror(variantDevice(v), p.x);
    }
}

} // namespace
} // namespace mos2_load_test
