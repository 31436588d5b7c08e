// The geometric diode's operations on its last load: the noise sources, the
// convergence test, and the binary128 cells after a new binding.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/device/ConvFailRecord.h"
#include "devices/diode/tests/Diode3TestCircuit.h"

namespace diode3_dynamics_test {

using diode3_test::diode3Model;
using diode3_test::fields;
using diode3_test::kRoomKelvin;
using diode3_test::PassiveCircuit;

// Flicker kf |J|^af, thermal 4kT / RS(T) and shot 2q |J|, each times
// mult Aeff and the instance multiplier; J is the current per unit area.
TEST(Diode3Noise, FlickerThermalAndShotDensities) {
  const double f = 1e3, k = 1.3806226e-23, q = 1.6021918e-19;
  const struct {
    double kf, rs;
  } cases[] = {{1e-16, 10}, {0, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE("kf " + std::to_string(t.kf) + ", rs " + std::to_string(t.rs));
    PassiveCircuit c;
    c->temperature = kRoomKelvin;
    DEVinstance* d =
        c.add(diode3Model(c, "dm", {{"is", 1e-4}, {"kf", t.kf}, {"af", 1.5}, {"rs", t.rs}}), "d1", {"1", "0"});
    c.set(d, "area", 1e-10);
    c.set(d, "mult", 2.0);
    c.set(d, "$multiplier", 3.0);
    ASSERT_EQ(c.setup(), OK);
    c->solution[1] = c->solution[fields(d).innerNode] = 0.6;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
    const double j = fields(d).junction, scale = 2e-10 * 3;
    for (int i = 0; i <= c->solver->getSize(c->matrix); ++i)
      c->rhs[i] = c->rhsImag[i] = 0;
    c->rhs[fields(d).innerNode] = 1;
    c->omega = 2 * M_PI * f;
    d->word = 0;
    RefArray<double> outputs(4);
    double total = 0;
    ASSERT_EQ(DIODE3_dev.DEVnoise(1, 2, c->modelLists[d->model->type], c, &outputs, &total), OK);
    const double flicker = t.kf * std::pow(j, 1.5) * scale / f;
    const double thermal = t.rs != 0 ? 4 * k * kRoomKelvin / t.rs * scale : 0.0;
    const double shot = 2 * q * j * scale;
    const double expected[4] = {flicker, thermal, shot, flicker + thermal + shot};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(outputs[static_cast<std::size_t>(i)], std::sqrt(expected[i]), 1e-6 * std::sqrt(expected[i]))
          << DIODE3_dev.noiseSourceNames[i];
    EXPECT_NEAR(total, expected[3], 1e-6 * expected[3]);
  }
}

// reltol 1e-3, abstol 1e-12, pointTol 1e-3, a junction current of 1 mA and a
// largest magnitude of 2 mA so far: a change of 2 uA against 1.004001 uA
// fails, 0.5 uA against 1.002501 uA passes.
TEST(Diode3Convergence, CurrentChangeAgainstItsTolerance) {
  const struct {
    double change;
    bool fails;
  } cases[] = {{2e-6, true}, {0.5e-6, false}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    c.options().reltol = 1e-3;
    c.options().abstol = 1e-12;
    c.options().pointTol = 1e-3;
    DEVinstance* d = c.add(diode3Model(c, "dm"), "d1", {"1", "0"});
    ASSERT_EQ(c.setup(), OK);
    fields(d).cds = 1e-3;
    fields(d).gds = 1.0;
    c->states[1][d->firstState + kDiode3StateLargestCurrent] = 2e-3;
    c->solution[1] = 0.7;
    c->rhs[1] = 0.7 + k.change;
    c->nonConvergedCount = 0;
    ConvTestReport report{false, false, -1};
    ASSERT_EQ(DIODE3_dev.DEVconvTest(c->modelLists[d->model->type], c, &report, nullptr), OK);
    EXPECT_EQ(c->nonConvergedCount, k.fails ? 1 : 0) << k.change;
    EXPECT_EQ(c->states[0][d->firstState + kDiode3StateLargestCurrent], 2e-3);
  }
}

// A new binding (a new matrix) makes the binary128 load look its cells up
// again instead of stamping the cells of the previous one.
TEST(Diode3QuadCells, LookedUpAgainAfterEveryBinding) {
  PassiveCircuit c(5);
  c.currentSource("i1", "0", "a", 1e-3);
  DEVinstance* d = c.add(diode3Model(c, "dm", {{"is", 1e-4}, {"rs", 10}}), "d1", {"a", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  const double first = c.v("a");
  Quad stale[d3EntryCount] = {};
  for (int k = 0; k < d3EntryCount; ++k)
    fields(d).quadElements[k] = &stale[k]; // as cells of a matrix since freed would be
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  for (int k = 0; k < d3EntryCount; ++k)
    EXPECT_EQ(stale[k], 0) << "entry " << k;
  EXPECT_NEAR(c.v("a"), first, 1e-12);
}

} // namespace diode3_dynamics_test
