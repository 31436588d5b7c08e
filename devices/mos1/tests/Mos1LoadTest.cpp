// The level-1 load: operating points against the square law in the three
// precisions, and the shared checks over a table of bias points: the stamped
// Jacobian against differences of the loaded currents (channel regions, both
// junction forms, and in transient the junction and Meyer charges with their
// smoothing and blend), the precisions against each other, the AC stamp at
// zero frequency, and the mirror image of a p-channel device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosLevelHarness.h"
#include "devices/mos1/tests/Mos1TestCircuit.h"

using namespace mos1_test;
using mos_harness::bias;

namespace mos1_load_test {
namespace {

// The n-channel square law with channel-length modulation, forward or
// reverse (by the sign of vds), without body effect.
struct SquareLaw {
  double kp = 2e-5;
  double w = 1e-4;
  double l = 1e-4;
  double vt0 = 0;
  double lambda = 0;

  double operator()(double vgs, double vds) const {
    if (vds < 0)
      return -(*this)(vgs - vds, -vds);
    const double vgst = vgs - vt0;
    if (vgst <= 0)
      return 0;
    const double beta = kp * w / l * (1 + lambda * vds);
    return vgst <= vds ? 0.5 * beta * vgst * vgst : beta * vds * (vgst - 0.5 * vds);
  }
};

struct SquareLawCase {
  const char* label;
  double vgs, vds;
};

const SquareLawCase kSquareLaw[] = {
    {"cut-off", 0.5, 2}, {"linear", 3, 0.5}, {"saturation", 2, 3}, {"edge of saturation", 2, 1}, {"reverse", 2, -0.5},
};

// V(g) and V(d) drive the device; source and bulk are grounded. Without body
// effect the channel current is the square law with lambda.
TEST(Mos1OperatingPoint, ChannelCurrentIsTheSquareLawInEveryPrecision) {
  SquareLaw law;
  law.kp = 5e-5;
  law.w = 10e-6;
  law.l = 2e-6;
  law.vt0 = 1;
  law.lambda = 0.02;
  for (const SquareLawCase& k : kSquareLaw)
    for (double type : {1.0, -1.0})
      for (int conv : {0, 3, 5}) {
        SCOPED_TRACE(std::string(k.label) + (type > 0 ? ", NMOS" : ", PMOS") + ", conv " + std::to_string(conv));
        PassiveCircuit c(conv);
        atRoomTemperature(c);
        c.voltageSource("vd", "d", "0", type * k.vds);
        c.voltageSource("vg", "g", "0", type * k.vgs);
        DEVmodel* model = mosModel(c, "m", {{"vto", type * law.vt0}, {"kp", law.kp}, {"lambda", law.lambda}});
        if (type < 0)
          c.setModel(model, "pmos", 1);
        DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
        c.set(m, "w", law.w);
        c.set(m, "l", law.l);
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
        const double expected = type * law(k.vgs, k.vds);
        EXPECT_NEAR(fields(m).r.chanCurrent, expected, 1e-9 * std::fabs(expected) + 1e-15);
        // Kirchhoff: the four terminal currents sum to zero.
        c->sweepAnalysisType = AnalysisDCOP;
        const double sum = c.askReal(m, "ID") + c.askReal(m, "IG") + c.askReal(m, "IS") + c.askReal(m, "IB");
        EXPECT_NEAR(sum, 0, 1e-18);
      }
}

// Every branch of the device: the four series resistances, the shunt, body
// effect, lambda, junction capacitances with two gradings and transit time,
// gate oxide and overlaps. Equations: d, g, s, b, then b', g', s', d'.
void fullDevice(PassiveCircuit& c, double type) {
  atRoomTemperature(c);
  DEVmodel* model = mosModel(c, "full",
                             {{"vto", 0.8 * type}, {"kp", 5e-5}, {"gamma", 0.4}, {"phi", 0.65}, {"lambda", 0.03},
                              {"rd", 1e3},         {"rs", 500},  {"rg", 2e3},    {"rb", 5e3},   {"rds", 1e6},
                              {"tox", 2e-8},       {"cgso", 3e-10}, {"cgdo", 3e-10}, {"cgbo", 2e-10},
                              {"cj", 2e-4},        {"cjsw", 1e-9},  {"mj", 0.45},    {"mjsw", 0.33},
                              {"tt", 1e-9}});
  if (type < 0)
    c.setModel(model, "pmos", 1);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
  for (const auto& [keyword, value] : {std::pair{"w", 10e-6}, std::pair{"l", 2e-6}, std::pair{"ad", 20e-12},
                                       std::pair{"as", 20e-12}, std::pair{"pd", 14e-6}, std::pair{"ps", 14e-6}})
    c.set(m, keyword, value);
}

struct BiasPoint {
  const char* label;
  std::vector<double> x;
};

const std::vector<BiasPoint> kChannelPoints = {
    {"cut-off", bias(2, 0.3, 0, 0)},
    {"linear", bias(0.5, 3, 0, -1)},
    {"saturation", bias(3, 2, 0, 0)},
    {"reverse", bias(-0.8, 2.5, 0, -1.2)},
    {"forward-biased bulk", bias(1, 2, 0, 0.3)},
    {"raised source", bias(3, 3, 1, 0)},
};

TEST(Mos1Harness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (int spice3Diode : {0, 1})
    for (const BiasPoint& p : kChannelPoints) {
      SCOPED_TRACE(std::string(p.label) + (spice3Diode ? ", linear reverse junction" : ""));
      mos_harness::expectDcJacobian(
          [&](PassiveCircuit& c, double type) {
            fullDevice(c, type);
            c.options().useSpice3MosDiode = spice3Diode;
          },
          p.x);
    }
}

// The charges in a transient step from the same point: the junction charges
// below and above fc pb and the Meyer capacitances in every region, with the
// smoothing above the threshold and the blend at small drain-source voltage.
// von is vto at vbs = 0.
const std::vector<BiasPoint> kChargePoints = {
    {"accumulation", bias(1, -0.5, 0, 0)},
    {"deep depletion", bias(1, 0.35, 0, 0)},
    {"shallow depletion", bias(1, 0.6, 0, 0)},
    {"smoothed and blended", bias(0.02, 0.85, 0, 0)},
    {"linear", bias(0.5, 2, 0, 0)},
    {"blended", bias(0.05, 2, 0, 0)},
    {"saturation", bias(2, 1.5, 0, 0)},
    {"reverse, blended", bias(-0.05, 2, 0, -1)},
    {"reverse, linear", bias(-0.5, 2, 0, -1)},
    {"forward junction past fc pb", bias(1, 2, 0, 0.45)},
};

TEST(Mos1Harness, TransientChargeJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const BiasPoint& p : kChargePoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectTransientJacobian(fullDevice, p.x);
  }
}

TEST(Mos1Harness, ThePrecisionsAgree) {
  for (const BiasPoint& p : kChannelPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectPrecisionsAgree(fullDevice, p.x, {1e-12, 1e-24, 1e-20});
  }
}

TEST(Mos1Harness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const BiasPoint& p : kChannelPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectAcStampAtZeroFrequency(fullDevice, p.x);
  }
}

TEST(Mos1Harness, PChannelIsTheMirrorImage) {
  for (const BiasPoint& p : kChannelPoints) {
    SCOPED_TRACE(p.label);
    mos_harness::expectPChannelMirror(fullDevice, p.x);
  }
}

} // namespace
} // namespace mos1_load_test
