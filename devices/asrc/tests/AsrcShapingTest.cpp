// How the arbitrary source shapes its value: the pseudo-transient ramp with
// its spread by link group, the slew limit, scale and the limits.
#include <gtest/gtest.h>

#include <string>

#include "kernel/AnalysisJob.h"
#include "devices/asrc/tests/AsrcTestCircuit.h"
#include "devices/load/ModeWord.h"

namespace {

using asrc_test::AsrcCircuit;

// A current source into 1 Ohm, or a voltage source across it: the node
// voltage is the loaded value.
struct OneSource {
  explicit OneSource(const char* expression, const char* param = "i") {
    const bool voltage = std::string(param) == "v";
    b = c.source("B1", voltage ? "a" : "0", voltage ? "0" : "a", param, expression);
    c.conductance("R1", "a", "0", 1.0);
  }
  double loaded() {
    EXPECT_EQ(c.solve(), OK);
    return c.v("a");
  }
  AsrcCircuit c;
  DEVinstance* b;
};

TEST(AsrcShaping, PseudoTransientRampSpreadByLinkGroup) {
  struct Case {
    int group;
    double expected;
  };
  for (const Case& k : {Case{0, 0.475}, Case{16384, 0.5}, Case{32768 + 16384, 0.5}}) {
    OneSource s("1");
    ASSERT_EQ(s.c.setup(), OK);
    asrc(s.b).groupId = k.group;
    s.c->inPseudoTransient = true;
    s.c.options().ptaRampTime = 1.0;
    s.c->time = 0.5;
    EXPECT_NEAR(s.loaded(), k.expected, 1e-15) << k.group;
  }
}

TEST(AsrcShaping, SourceSteppingScalesTheLinearisedSource) {
  OneSource s("2");
  ASSERT_EQ(s.c.setup(), OK);
  s.c->sourceFactor = 0.25;
  EXPECT_NEAR(s.loaded(), 0.25 * 2 + 0.25 * 0.75 * std::ldexp(1.0, -14) * 0.1 *
                                           (asrc(s.b).groupId % 32768 - 16384) * 2,
              1e-15);
}

TEST(AsrcShaping, LimitsAndScale) {
  struct Case {
    const char* expression;
    double scale, min, max, arbSourceLimit;
    double expected;
  };
  const Case cases[] = {
      {"25", 1, 0, 0, 10, 10},  {"25", 1, 0, 0, 0, 25},   {"-25", 1, 0, 0, 10, -10},
      {"-3", 2, -1, 0, 0, -2},  {"4", 2, 0, 3, 0, 6},     {"4", 2, 0, 0, 0, 8},
  };
  for (const Case& k : cases) {
    OneSource s(k.expression);
    if (k.scale != 1)
      s.c.set(s.b, "scale", k.scale);
    if (k.min != 0)
      s.c.set(s.b, "min", k.min);
    if (k.max != 0)
      s.c.set(s.b, "max", k.max);
    s.c.options().arbSourceLimit = k.arbSourceLimit;
    ASSERT_EQ(s.c.setup(), OK);
    EXPECT_NEAR(s.loaded(), k.expected, 1e-15) << k.expression << " scale " << k.scale;
  }
}

// A limited value loads as a constant: no derivative stamps.
TEST(AsrcShaping, ALimitedValueStampsNoDerivative) {
  AsrcCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "dc", 30.0);
  DEVinstance* b = c.source("B1", "0", "b", "i", "v(a)");
  c.conductance("R1", "b", "0", 1.0);
  c.options().arbSourceLimit = 10;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  ASSERT_EQ(c.solve(), OK);
  EXPECT_NEAR(c.v("b"), 10.0, 1e-15);
  EXPECT_EQ(asrc(b).derivatives.front(), 0.0);
}

// A source limited to 1 V/us whose expression jumps by 1 V in 1 ns rises by
// 1 mV; the limit does not act at the transient operating point.
TEST(AsrcShaping, SlewLimit) {
  OneSource s("1", "v");
  s.c.set(s.b, "maxslew", 1e6);
  ASSERT_EQ(s.c.setup(), OK);
  const int base = s.b->firstState;
  s.c->states[1][base] = 1e-6;
  s.c->states[1][base + 1] = 0.0;
  s.c->analysisMode = AnalysisTran;
  s.c->time = 1e-6 + 1e-9;
  ASSERT_EQ(s.c.solve(LoadMode(2, 1)), OK);
  EXPECT_NEAR(s.c.v("a"), 1e-3, 1e-15);
  EXPECT_EQ(s.c->states[0][base], s.c->time);
  EXPECT_NEAR(s.c->states[0][base + 1], 1e-3, 1e-15);
  ASSERT_EQ(s.c.solve(LoadMode(4, 1)), OK);
  EXPECT_NEAR(s.c.v("a"), 1.0, 1e-15) << "no limit at the transient operating point";
}

} // namespace
