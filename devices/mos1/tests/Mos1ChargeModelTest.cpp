// The level-1 charge-model variant: its registration at level 31, the charge
// model's values (the channel charge all at the source in saturation, "nocap",
// a model without oxide and without vt0), and the stamped Jacobian of its
// integrated branch charges over accumulation, depletion and inversion in
// both directions, in every precision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosLevelHarness.h"
#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos1/tests/Mos1TestCircuit.h"

using namespace mos1_test;
using mos_harness::bias;

namespace mos1_charge_model_test {
namespace {

TEST(Mos1ChargeModel, SelectedByLevel31Only) {
  mos_setup_checks::expectSelectedByLevel(31, "MOS1_YC");
  PassiveCircuit c;
  DEVinstance* m = c.add(c.model(MOS1_DC_YC_dev.name, "yc"), "m1", {"d", "g", "0", "0"});
  EXPECT_EQ(c.set(m, "ic", {1.0, 2.0}), OK);
  EXPECT_EQ(fields(m).icvgs, 2.0);
  int status = OK;
  c.ask(m, "vdsat", &status);
  EXPECT_NE(status, OK) << "the variant has no vdsat row";
}

constexpr double kTox = 2e-8, kW = 10e-6, kL = 2e-6;
constexpr double kCoxWL = 3.45314379969e-11 / kTox * kW * kL;

// The small-signal refresh of an operating point of the variant, source and
// bulk grounded.
struct Refreshed {
  Refreshed(double vgs, double vds, std::initializer_list<std::pair<const char*, double>> params) {
    atRoomTemperature(c);
    c.voltageSource("vd", "d", "0", vds);
    c.voltageSource("vg", "g", "0", vgs);
    DEVmodel* model = c.model(MOS1_DC_YC_dev.name, "yc");
    for (const auto& [keyword, value] : params)
      c.setModel(model, keyword, value);
    m = c.add(model, "m1", {"d", "g", "0", "0"});
    c.set(m, "w", kW);
    c.set(m, "l", kL);
    EXPECT_EQ(c.setup(), OK);
    EXPECT_EQ(c.newton(1, 2, 1, 100), OK);
    EXPECT_EQ(loadCircuit(c, 0, false, LoadMode(1, 3)), OK);
  }
  PassiveCircuit c;
  DEVinstance* m = nullptr;
};

TEST(Mos1ChargeModel, SaturationPutsTheChannelChargeAtTheSource) {
  Refreshed s(2, 3, {{"vto", 1}, {"tox", kTox}, {"cgso", 2e-10}, {"gamma", 0.5}});
  const double vgst = 1.0; // von = vto at vbs = 0
  EXPECT_NEAR(s.c.askReal(s.m, "qsource"), -0.666666666666667 * vgst, 1e-12);
  EXPECT_EQ(s.c.askReal(s.m, "qdrain"), 0.0);
  // The bulk charge held at its threshold value: R = 4 (von - vfb) + gamma^2
  // with vfb = vto - phi - gamma sqrt(phi).
  const double phi = 0.6, gamma = 0.5, vfb = 1 - phi - std::sqrt(phi) * gamma;
  const double R = 4 * (1 - vfb) + gamma * gamma;
  EXPECT_NEAR(s.c.askReal(s.m, "qbulk"), -gamma / 2 * (std::sqrt(R) - gamma), 1e-12);
  EXPECT_NEAR(s.c.askReal(s.m, "capgs"), 2e-10 * kW * 2 + 0.666666666666667 * vgst * kCoxWL, 1e-12 * kCoxWL);
}

TEST(Mos1ChargeModel, NocapLeavesTheOverlapCharges) {
  Refreshed s(2, 3, {{"vto", 1}, {"tox", kTox}, {"cgso", 2e-10}, {"nocap", 1}});
  EXPECT_EQ(s.c.askReal(s.m, "qsource"), 0.0);
  EXPECT_EQ(s.c.askReal(s.m, "qbulk"), 0.0);
  EXPECT_NEAR(s.c.askReal(s.m, "capgs"), 2e-10 * kW * 2, 1e-25);
}

// Without tox and without vt0 the flat-band voltage would be 0/0; with no
// oxide capacitance there is no intrinsic charge, and the overlap charges
// and their coefficients stay numbers.
TEST(Mos1ChargeModel, NoOxideAndNoThresholdGivesNoNaN) {
  Refreshed s(2, 3, {{"cgbo", 1e-10}, {"cgso", 2e-10}});
  EXPECT_EQ(s.c.askReal(s.m, "qbulk"), 0.0);
  EXPECT_NEAR(s.c.askReal(s.m, "capgb"), 1e-10 * kL * 2, 1e-26);
  const Mos1Results<double>& r = fields(s.m).r;
  for (double coefficient : {r.gbChargeDerivG, r.gbChargeDerivD, r.gbChargeDerivB, r.gsChargeDerivG})
    EXPECT_FALSE(std::isnan(coefficient));
  EXPECT_NEAR(r.gbChargeDerivG, 1e-10 * kL, 1e-26);
}

void chargeDevice(PassiveCircuit& c, double) {
  atRoomTemperature(c);
  DEVmodel* model = c.model(MOS1_DC_YC_dev.name, "yc");
  for (const auto& [keyword, value] :
       {std::pair{"vto", 0.8}, std::pair{"kp", 5e-5}, std::pair{"gamma", 0.4}, std::pair{"phi", 0.65},
        std::pair{"lambda", 0.03}, std::pair{"rd", 1e3}, std::pair{"rs", 500.0}, std::pair{"rg", 2e3},
        std::pair{"rb", 5e3}, std::pair{"tox", 2e-8}, std::pair{"cgso", 3e-10}, std::pair{"cgdo", 3e-10},
        std::pair{"cgbo", 2e-10}, std::pair{"cj", 2e-4}, std::pair{"tt", 1e-9}})
    c.setModel(model, keyword, value);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
  for (const auto& [keyword, value] : {std::pair{"w", 10e-6}, std::pair{"l", 2e-6}, std::pair{"ad", 20e-12},
                                       std::pair{"as", 20e-12}})
    c.set(m, keyword, value);
}

// von = vto at vbs = 0; vfb = vto - phi - gamma sqrt(phi) = 0.4775.
const std::vector<std::pair<const char*, std::vector<double>>> kChargePoints = {
    {"accumulation", bias(1, 0.2, 0, 0)},
    {"depletion", bias(1, 0.6, 0, 0)},
    {"linear", bias(0.5, 2, 0, 0)},
    {"saturation", bias(2, 1.5, 0, 0)},
    {"reverse, linear", bias(-0.5, 2, 0, -1)},
    {"reverse, saturation", bias(-2, 0.5, 0, -2.5)},
};

TEST(Mos1ChargeModel, BranchChargeJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const auto& [label, x] : kChargePoints) {
    SCOPED_TRACE(label);
    mos_harness::expectTransientJacobian(chargeDevice, x, 0, 10);
  }
}

TEST(Mos1ChargeModel, ThePrecisionsAgreeInATransientStep) {
  for (const auto& [label, x] : kChargePoints) {
    SCOPED_TRACE(label);
    mos_harness::expectPrecisionsAgree(chargeDevice, x, {1e-10, 1e-22, 1e-18}, true);
  }
}

} // namespace
} // namespace mos1_charge_model_test
