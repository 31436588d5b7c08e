// The level-1 device's charges and small-signal behaviour: the Meyer
// capacitances of the small-signal refresh (saturation, accumulation, the
// smoothing and the blend at vds = 0), the first transient point from the
// device's initial conditions, the convergence test, the readbacks, and the
// binary128 cells after a new binding (the channel noise is tested with the
// other levels in devices/mos/tests).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos1/tests/Mos1TestCircuit.h"

using namespace mos1_test;

namespace mos1_dynamics_test {
namespace {

constexpr double kTox = 2e-8, kW = 10e-6, kL = 2e-6;
constexpr double kCox = 3.45314379969e-11 / kTox * kW * kL; // of the gate area
constexpr double kThird = 0.333333333333333;

// V(g), V(d) drive the device with source and bulk grounded; the small-signal
// refresh of the operating point stores the gate capacitances.
struct Biased {
  Biased(double vgs, double vds, double meyerSmooth, double cgso = 0, double cgbo = 0) {
    atRoomTemperature(c);
    c.voltageSource("vd", "d", "0", vds);
    c.voltageSource("vg", "g", "0", vgs);
    m = c.add(mosModel(c, "nm",
                       {{"vto", 1}, {"tox", kTox}, {"meyer_smooth", meyerSmooth}, {"cgso", cgso}, {"cgbo", cgbo}}),
              "m1", {"d", "g", "0", "0"});
    c.set(m, "w", kW);
    c.set(m, "l", kL);
    EXPECT_EQ(c.setup(), OK);
    EXPECT_EQ(c.newton(1, 2, 1, 100), OK);
    EXPECT_EQ(loadCircuit(c, 0, false, LoadMode(1, 3)), OK);
  }
  PassiveCircuit c;
  DEVinstance* m = nullptr;
};

TEST(Mos1Meyer, SmallSignalCapacitances) {
  const double K = kCox * kThird;
  // Linear at vgst 0.25, vds 0.1 with smoothing over 0.5 V: r = 1/2.
  const double d2 = 0.4, d1 = 0.15;
  const double c1 = K * (1 - 0.0625 / (d2 * d2)), c2 = K * (1 - d1 * d1 / (d2 * d2));
  const struct {
    const char* label;
    double vgs, vds, smooth;
    double capgs, capgd, capgb;
  } cases[] = {
      {"saturation", 2, 3, 0.1, 2 * K + 2e-10 * kW, 0, 1e-10 * kL},
      {"accumulation", -1, 1, 0.1, 2e-10 * kW, 0, kCox + 1e-10 * kL},
      {"vds 0: gate capacitance shared", 3, 0, 0.001, 1.5 * K + 2e-10 * kW, 1.5 * K, 1e-10 * kL},
      {"smoothed at half the width", 1.25, 0.1, 0.5, 2 * (0.5 * K + 0.5 * c2) + 2e-10 * kW, 2 * 0.5 * c1,
       1e-10 * kL},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    Biased b(k.vgs, k.vds, k.smooth, 2e-10, 1e-10);
    EXPECT_NEAR(b.c.askReal(b.m, "capgs"), k.capgs, 1e-12 * kCox);
    EXPECT_NEAR(b.c.askReal(b.m, "capgd"), k.capgd, 1e-12 * kCox);
    EXPECT_NEAR(b.c.askReal(b.m, "capgb"), k.capgb, 1e-12 * kCox);
  }
  Biased dc(2, 3, 0.1);
  ASSERT_EQ(loadCircuit(dc.c, 0, false, LoadMode(1, 1)), OK);
  EXPECT_EQ(dc.c.askReal(dc.m, "capgs"), 0.0) << "a DC load evaluates no charge";
}

// The first point of a transient run with initial conditions starts from the
// device's own (the initial-condition pass fills those not given from the
// solution), not from zero voltages.
TEST(Mos1Transient, FirstPointStartsFromTheDeviceInitialConditions) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    PassiveCircuit c(conv);
    atRoomTemperature(c);
    DEVinstance* m = c.add(mosModel(c, "nm", {{"vto", 1}, {"tox", kTox}}), "m1", {"d", "g", "s", "0"});
    c.set(m, "ic", {2.0, 3.0});
    ASSERT_EQ(c.setup(), OK);
    c->rhs[c.node("s")] = 0.5; // the solution the initial-condition pass reads
    ASSERT_EQ(MOS1_DC_dev.DEVinitialConditions(c->modelLists[m->model->type], c, nullptr, &MOS1_DC_dev), OK);
    EXPECT_EQ(fields(m).icvbs, -0.5);
    c->mode = modeTransient | initTransient | modeUseIc;
    c->integCoeffs[0] = 1e9L;
    ASSERT_EQ(MOS1_DC_dev.DEVinstLoad(c, m, 0, &MOS1_DC_dev), OK);
    const double* s = c->states[0] + m->firstState;
    EXPECT_EQ(s[kMosStateVds], 2.0);
    EXPECT_EQ(s[kMosStateVgs], 3.0);
    EXPECT_EQ(s[kMosStateVbs], -0.5);
  }
}

TEST(Mos1Convergence, ThreeItemsAgainstTheirTolerances) {
  mos_setup_checks::expectChannelConvergence(MOS1_DC_dev, [](DEVinstance* m, double current, double gds) {
    fields(m).r.chanCurrent = current;
    fields(m).r.gds = gds;
  });
}

TEST(Mos1Readbacks, DcPointValues) {
  PassiveCircuit c;
  atRoomTemperature(c);
  c.voltageSource("vd", "d", "0", 3);
  c.voltageSource("vg", "g", "0", 2);
  DEVinstance* m = c.add(mosModel(c, "nm", {{"vto", 1}, {"rd", 100}}), "m1", {"d", "g", "0", "0"});
  c.set(m, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.newton(1, 2, 1, 100), OK);
  c->sweepAnalysisType = AnalysisDCOP;
  const double id = fields(m).r.chanCurrent - fields(m).r.bdCurrent;
  EXPECT_NEAR(c.askReal(m, "ID"), 2 * id, 1e-18);
  fields(m).r.chanCurrent = 1; // not read again until the next load
  EXPECT_NEAR(c.askReal(m, "ID"), 2 * id, 1e-18);
  EXPECT_EQ(c.askReal(m, "rgate"), 0.0) << "no gate resistance";
  EXPECT_EQ(c.askReal(m, "rdrain"), 100.0);
  EXPECT_EQ(c.askReal(m, "gbd"), -fields(m).r.bdDerivD);
  EXPECT_NEAR(c.askReal(m, "vdsat"), 1.0, 1e-9);
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
  EXPECT_NEAR(c.askReal(m, "ID"), 2 * id, 1e-12 * id) << "recomputed after the load";
  EXPECT_EQ(MOS1_DC_dev.DEVprobeRegister(c, m, kMos1CurrentG, 3), OK);
  EXPECT_EQ(MOS1_DC_dev.DEVprobeRegister(c, m, kMos1Power, 4), E_BADPARM);
}

TEST(Mos1QuadCells, LookedUpAgainAfterEveryBinding) {
  mos_setup_checks::expectQuadCellsLookedUpAgain(MOS1_DC_dev, mos1EntryCount,
                                                 [](DEVinstance* m) { return fields(m).quadCells; });
}

} // namespace
} // namespace mos1_dynamics_test
