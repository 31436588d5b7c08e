// The diode's charge and small-signal behaviour: reverse recovery of the
// stored transit-time charge in a transient, the junction capacitance and the
// AC terminal current, the noise sources, and the binary128 cells after a
// new binding.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/diode/tests/DiodeTestCircuit.h"

using namespace diode_test;

namespace {

// 50 V through 10 kOhm drives the diode forward; the source then steps to
// -50 V. The stored charge tt i keeps the junction forward while a nearly
// constant reverse current removes it: the junction current is
// iR + (iF - iR) exp(-t / tt) and crosses 0 after tt ln(1 + iF / |iR|).
TEST(DiodeTransient, ReverseRecoveryRemovesTheTransitTimeCharge) {
  const double tt = 1e-8, r = 1e4, h = 1e-11;
  for (int conv : {0, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    PassiveCircuit c(conv);
    atRoomTemperature(c);
    DEVinstance* v = c.voltageSource("v1", "in", "0", 50);
    c.set(c.add("Resistor", "r1", {"in", "a"}), "r", r);
    DEVinstance* d = c.add(diodeModel(c, "dm", {{"tt", tt}}), "d1", {"a", "0"});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    const double forward = (50 - c.v("a")) / r;
    c.beginTransient();
    passive_test::source(v).value = -50;
    double reverse = 0, previous = fields(d).iJ, crossing = -1;
    for (int step = 1; step <= 3000 && crossing < 0; ++step) {
      ASSERT_EQ(c.step(h, step == 1), OK) << "step " << step;
      if (step == 1)
        reverse = (-50 - c.v("a")) / r;
      const double now = fields(d).iJ;
      if (now < 0) // interpolated between the two points
        crossing = (step - 1 + previous / (previous - now)) * h;
      previous = now;
    }
    ASSERT_GT(crossing, 0) << "the stored charge should be gone within 30 ns";
    EXPECT_NEAR(crossing, tt * std::log(1 + forward / -reverse), 0.01 * tt);
  }
}

// The small-signal refresh stores the capacitance: depletion (three forms
// below fc vj, the linear extension above) plus tt g. The AC terminal
// current is the resistor's current, V(in) being an AC source of 1 V.
TEST(DiodeSmallSignal, CapacitanceAndAcCurrent) {
  const double cjo = 1e-12, vj = 0.8, fc = 0.5, r = 1e3, omega = 2 * M_PI * 1e8;
  const struct {
    const char* label;
    double bias;
    double m;
    double tt;
  } cases[] = {{"reverse, m 1/2", -2, 0.5, 0}, {"reverse, m 1", -2, 1, 0}, {"reverse, m 1/3", -2, 0.33, 0},
               {"forward past fc vj, with transit time", 5, 0.5, 1e-9}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    atRoomTemperature(c);
    c.voltageSource("v1", "in", "0", k.bias, 1.0);
    c.set(c.add("Resistor", "r1", {"in", "a"}), "r", r);
    DEVinstance* d =
        c.add(diodeModel(c, "dm", {{"cjo", cjo}, {"vj", vj}, {"m", k.m}, {"fc", fc}, {"tt", k.tt}}), "d1", {"a", "0"});
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    const double vd = c.v("a");
    ASSERT_EQ(c.acPoint(omega), OK);
    const double depletion = vd >= fc * vj ? cjo / std::pow(1 - fc, 1 + k.m) * (1 - fc * (1 + k.m) + k.m * vd / vj)
                                           : cjo / std::pow(1 - vd / vj, k.m);
    const double g = c.askReal(d, "g");
    EXPECT_NEAR(c.askReal(d, "c"), depletion + k.tt * g, 1e-9 * (depletion + k.tt * g));
    const std::complex<double> va(static_cast<double>(c->rhs[c.node("a")]),
                                  static_cast<double>(c->rhsImag[c.node("a")]));
    const std::complex<double> ip = c.ask(d, "IP").complexValue();
    EXPECT_NEAR(std::abs(ip - (1.0 - va) / r), 0.0, 1e-9 * std::abs(ip));
    EXPECT_EQ(c.ask(d, "IN").complexValue(), -ip);
  }
}

// With a unit transfer from the internal node to the output: flicker
// kf |iJ|^af / f, thermal 4kT/rs, shot 2q|iJ|, each times mult.
TEST(DiodeNoise, ShotThermalAndFlickerDensities) {
  const double f = 1e3;
  const struct {
    double kf;
    double rs;
  } cases[] = {{1e-16, 10}, {0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE("kf " + std::to_string(k.kf) + ", rs " + std::to_string(k.rs));
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* d = c.add(diodeModel(c, "dm", {{"kf", k.kf}, {"af", 1.5}, {"rs", k.rs}}), "d1", {"1", "0"});
    c.set(d, "m", 2.0);
    ASSERT_EQ(c.setup(), OK);
    c->solution[1] = c->solution[fields(d).innerNode] = 0.6;
    ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
    const double iJ = fields(d).iJ;
    for (int i = 0; i <= c->solver->getSize(c->matrix); ++i)
      c->rhs[i] = c->rhsImag[i] = 0;
    c->rhs[fields(d).innerNode] = 1;
    c->omega = 2 * M_PI * f;
    d->word = 0;
    RefArray<double> outputs(4);
    double total = 0;
    ASSERT_EQ(DIODE1_dev.DEVnoise(1, 2, c->modelLists[d->model->type], c, &outputs, &total), OK);
    const double flicker = 2 * k.kf * std::pow(iJ, 1.5) / f;
    const double thermal = k.rs != 0 ? 4 * 1.3806226e-23 * kRoomKelvin / k.rs * 2 : 0.0;
    const double shot = 2 * 1.6021918e-19 * iJ * 2;
    const double expected[4] = {flicker, thermal, shot, flicker + thermal + shot};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(outputs[static_cast<std::size_t>(i)], std::sqrt(expected[i]), 1e-6 * std::sqrt(expected[i]))
          << DIODE1_dev.noiseSourceNames[i];
    EXPECT_NEAR(total, expected[3], 1e-6 * expected[3]);
  }
}

// A new binding (a new matrix) makes the binary128 load look its cells up
// again instead of stamping the cells of the previous one.
TEST(DiodeQuadCells, LookedUpAgainAfterEveryBinding) {
  PassiveCircuit c(5);
  atRoomTemperature(c);
  c.currentSource("i1", "0", "a", 1e-3);
  DEVinstance* d = c.add(diodeModel(c, "dm", {{"rs", 10}}), "d1", {"a", "0"});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  const double first = c.v("a");
  Quad stale[dioEntryCount] = {};
  for (int k = 0; k < dioEntryCount; ++k)
    fields(d).quadElements[k] = &stale[k]; // as cells of a matrix since freed would be
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  for (int k = 0; k < dioEntryCount; ++k)
    EXPECT_EQ(stale[k], 0) << "entry " << k;
  EXPECT_NEAR(c.v("a"), first, 1e-12);
}

} // namespace
