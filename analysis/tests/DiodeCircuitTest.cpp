// The diode in the engine's analyses: the operating point of a source,
// resistor and diode against the diode equation in the three precisions, and
// the reverse recovery of its transit-time charge in a transient run, and a
// transient that starts the junction at its initial condition.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/oppoint/OperatingPoint.h"
#include "analysis/tests/RecordingRunControl.h"
#include "analysis/tests/TranFixture.h"
#include "devices/diode/Diode.h"
#include "devices/vsrc/VsrcInstance.h"

using engine_test::RecordingRunControl;
using engine_test::TranRun;

namespace {

constexpr double kVt = 8.61708691805813e-05 * 300.15;

DEVmodel* diodeModel(passive_test::PassiveCircuit& c, std::initializer_list<std::pair<const char*, double>> params) {
  DEVmodel* model = c.model(DIODE1_dev.name, "dm");
  for (const auto& [keyword, value] : params)
    EXPECT_EQ(c.setModel(model, keyword, value), OK) << keyword;
  return model;
}

// 5 V through 1 kOhm into a diode with 10 Ohm series resistance.
TEST(DiodeCircuit, OperatingPointFollowsTheDiodeEquation) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    RecordingRunControl control;
    passive_test::PassiveCircuit c(conv);
    c.options().nomTemp = 300.15;
    c.voltageSource("v1", "in", "0", 5.0);
    c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e3);
    c.add(diodeModel(c, {{"rs", 10}}), "d1", {"a", "0"});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(runOperatingPoint(c, nullptr, nullptr, 1, c.options().itl1, 2, false), OK)
        << (c.errors().empty() ? "" : c.errors().front());
    const double current = (5.0 - c.v("a")) / 1e3;
    const double vd = c.v("d1#internal");
    EXPECT_NEAR(c.v("a") - vd, 10 * current, 1e-9);
    EXPECT_NEAR(1e-14 * std::expm1(vd / kVt) + c->gmin * vd, current, 1e-6 * current);
  }
}

// 100 V through 100 kOhm holds the diode forward; at 10 ns the source steps to
// -100 V. The junction stays forward until the stored charge is gone, after
// tt ln(1 + iF / |iR|), and only then does the anode fall below 0.
TEST(DiodeCircuit, ReverseRecoveryInATransientRun) {
  const double tt = 1e-8, r = 1e5, delay = 1e-8, rise = 1e-11;
  for (int conv : {0, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    TranRun run(conv);
    run.c.options().nomTemp = 300.15;
    DEVinstance* v = run.c.add(Vsource_dev.name, "v1", {"in", "0"});
    run.c.set(v, "pulse", {100, -100, delay, rise, rise, 1, 2});
    run.c.set(run.c.add("Resistor", "r1", {"in", "a"}), "r", r);
    run.c.add(diodeModel(run.c, {{"tt", tt}}), "d1", {"a", "0"});
    run.times(delay + 3 * tt, 0, tt / 100);
    ASSERT_EQ(run.run(), OK) << (run.c.errors().empty() ? "" : run.c.errors().front());
    const auto trace = run.trace("a");
    ASSERT_FALSE(trace.empty());
    const double vf = trace.front().second;
    const double forward = (100 - vf) / r, reverse = (-100 - vf / 2) / r;
    double crossing = -1;
    for (std::size_t k = 1; k < trace.size() && crossing < 0; ++k) {
      const auto [t0, v0] = trace[k - 1];
      const auto [t1, v1] = trace[k];
      if (v0 > 0 && v1 <= 0)
        crossing = t0 + (t1 - t0) * v0 / (v0 - v1);
    }
    ASSERT_GT(crossing, 0) << "the anode should fall below 0";
    EXPECT_NEAR(crossing - delay - rise / 2, tt * std::log(1 + forward / -reverse), 0.02 * tt);
    EXPECT_LT(trace.back().second, -99) << "then the diode blocks";
  }
}

// With "uic" the junction starts at its "ic": -2 V across 1 nF of depletion
// capacitance, which then discharges through 1 kOhm towards 0 V.
TEST(DiodeCircuit, UseInitialConditionsStartsTheJunctionAtIc) {
  TranRun run;
  run.c.options().nomTemp = 300.15;
  run.c.set(run.c.add("Resistor", "r1", {"a", "0"}), "r", 1e3);
  DEVinstance* d = run.c.add(diodeModel(run.c, {{"cjo", 1e-9}}), "d1", {"a", "0"});
  run.c.set(d, "ic", -2.0);
  run.times(1e-5, 0, 1e-8);
  run.uic();
  ASSERT_EQ(run.run(), OK) << (run.c.errors().empty() ? "" : run.c.errors().front());
  const auto trace = run.trace("a");
  ASSERT_GT(trace.size(), 10u);
  EXPECT_LT(trace.front().second, -1.9) << "t=" << trace.front().first;
  for (std::size_t k = 1; k < trace.size(); ++k)
    EXPECT_GE(trace[k].second, trace[k - 1].second) << "t=" << trace[k].first;
  EXPECT_NEAR(trace.back().second, 0.0, 1e-3);
}

} // namespace
