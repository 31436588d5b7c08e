// An RC step through every capacitor model, batched or loaded, in the three
// precisions, both forms of the right-hand side and both integration orders,
// and in the pseudo-transient phase, against the closed form of the discrete
// scheme.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;

namespace {

struct CapacitorCase {
  const char* label;
  const char* device;
  const char* extra; // a parameter that makes the model load the instance itself, or null
  double extraValue;
};

const CapacitorCase kCases[] = {
    {"CAP2", "CAP2", nullptr, 0},
    {"Capacitor batched", "Capacitor", nullptr, 0},
    {"Capacitor loaded", "Capacitor", "esr", 0},
    {"CAP1", "CAP1", nullptr, 0},
    {"CAP1 with vc1 0", "CAP1", "vc1", 0},
    {"CAP3", "CAP3", nullptr, 0},
    {"CAP3 with esr", "CAP3", "esr", 1e-3},
};

TEST(CapacitorRcStep, EveryModelFollowsTheDiscreteClosedForm) {
  constexpr double resistance = 1e3, capacitance = 1e-6, amplitude = 2.0, h = 1e-5;
  constexpr int steps = 50;
  for (const CapacitorCase& t : kCases)
    for (int conv : {0, 3, 5})
      for (int incremental : {0, 1})
        for (int order : {1, 2}) {
          SCOPED_TRACE(std::string(t.label) + " conv " + std::to_string(conv) + (incremental ? " incremental" : "") +
                       " order " + std::to_string(order));
          PassiveCircuit c(conv);
          c.options().enableIncrementalIteration = incremental;
          DEVinstance* v = c.voltageSource("v1", "1", "0", 0.0);
          c.set(c.add("Resistor", "r1", {"1", "2"}), "resistance", resistance);
          DEVinstance* cap = c.add(t.device, "c1", {"2", "0"});
          ASSERT_EQ(c.set(cap, "c", capacitance), OK);
          if (t.extra) {
            ASSERT_EQ(c.set(cap, t.extra, t.extraValue), OK);
          }
          ASSERT_EQ(c.setup(), OK);
          ASSERT_EQ(c.transientOperatingPoint(), OK);
          c.beginTransient();
          source(v).value = amplitude;
          // The series resistance of the capacitor adds to the time constant;
          // node 2 is the divider of the two resistances from there.
          const double esr = t.extra && std::string(t.extra) == "esr" ? t.extraValue : 0.0;
          const double tau = (resistance + esr) * capacitance;
          for (int n = 1; n <= steps; ++n) {
            ASSERT_EQ(c.step(h, n == 1, n == 1 ? 1 : order), OK) << n;
            const double vc = amplitude * discreteStepResponse(n, h, tau, order);
            const double expected = amplitude - resistance * (amplitude - vc) / (resistance + esr);
            ASSERT_NEAR(c.v("2"), expected, 1e-9 * amplitude) << n;
          }
        }
}

// Backward-Euler steps of the pseudo-transient phase: the capacitance in use
// is "ptaval" when given; without it CAP1 and CAP3 use the nominal
// capacitance and the basic capacitor its temperature-adjusted one. At 60 °C
// with tc1 = 1e-2 the adjusted capacitance is 1.33 times the nominal one.
TEST(CapacitorRcStep, PseudoTransientStepsUseThePtaCapacitance) {
  constexpr double resistance = 1e3, capacitance = 1e-6, tc1 = 1e-2, h = 1e-5;
  const double adjusted = capacitance * (1 + tc1 * 33);
  struct Case {
    const char* device;
    const char* pta; // the parameter name, given as 2 µF, or null
    double inUse;
  };
  const Case cases[] = {
      {"CAP1", nullptr, capacitance},
      {"CAP1", "ptaval", 2e-6},
      {"CAP3", nullptr, capacitance},
      {"CAP3", "ptaval", 2e-6},
      {"Capacitor", nullptr, adjusted},
      {"Capacitor", "ptaVal", 2e-6},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::string(t.device) + (t.pta ? " with ptaval" : ""));
    PassiveCircuit c;
    c->temperature = 273.15 + 60;
    c.options().nomTemp = 273.15 + 27;
    DEVinstance* v = c.voltageSource("v1", "1", "0", 0.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "resistance", resistance);
    DEVinstance* cap = c.add(t.device, "c1", {"2", "0"});
    ASSERT_EQ(c.set(cap, "c", capacitance), OK);
    ASSERT_EQ(c.set(cap, "tc1", tc1), OK);
    if (t.pta) {
      ASSERT_EQ(c.set(cap, t.pta, 2e-6), OK);
    }
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    c.beginTransient();
    c->inPseudoTransient = true;
    source(v).value = 1.0;
    for (int n = 1; n <= 10; ++n) {
      ASSERT_EQ(c.step(h, n == 1), OK) << n;
      ASSERT_NEAR(c.v("2"), discreteStepResponse(n, h, resistance * t.inUse, 1), 1e-9) << n;
    }
  }
}

} // namespace
