// The charge, flux and integrator forms in one backward-Euler step against
// the closed forms of an RC and an RL step, in every precision.
#include <gtest/gtest.h>

#include <string>

#include "kernel/AnalysisJob.h"
#include "devices/asrc/tests/AsrcTestCircuit.h"

namespace {

using asrc_test::AsrcCircuit;

// One step of h = 1 s at order 1 from rest: ag0 = 1 / h.
void firstOrderStep(AsrcCircuit& c) {
  c->analysisMode = AnalysisTran;
  c->integOrder = 1;
  c->integMethod = 1;
  c->integCoeffs[0] = 1.0;
  c->time = 1.0;
}

// 1 V through 1 Ohm charging 1 F from 0 V: after one step v = 1 / (1 + RC/h).
TEST(AsrcTransient, ChargeAndIntegratorAreCapacitors) {
  for (int conv : {0, 3, 5})
    for (const char* form : {"q", "integ"}) {
      SCOPED_TRACE(std::string(form) + " conv " + std::to_string(conv));
      AsrcCircuit c;
      c.options().conv = conv;
      DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
      c.set(v1, "dc", 1.0);
      c.conductance("R1", "in", "x", 1.0);
      c.source("C1", "x", "0", form, std::string(form) == "q" ? "1*v(x)" : "0");
      ASSERT_EQ(c.setup(), OK);
      firstOrderStep(c);
      ASSERT_EQ(c.solve(LoadMode(2, 1)), OK);
      EXPECT_NEAR(c.v("x"), 0.5, 1e-15);
    }
}

// 1 V through 1 Ohm into 1 H carrying no current: after one step the current
// is 1 / (R + L/h) and the inductor takes half the voltage.
TEST(AsrcTransient, FluxOfADeviceCurrentIsAnInductor) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    AsrcCircuit c;
    c.options().conv = conv;
    DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
    c.set(v1, "dc", 1.0);
    c.conductance("R1", "in", "x", 1.0);
    c.source("L1", "x", "y", "flux", "1*i(VL)");
    DEVinstance* sense = c.add("Vsource", "VL", {"y", "0"});
    c.set(sense, "dc", 0.0);
    ASSERT_EQ(c.setup(), OK) << (c.errors().empty() ? "" : c.errors().front());
    firstOrderStep(c);
    ASSERT_EQ(c.solve(LoadMode(2, 1)), OK);
    EXPECT_NEAR(c.v("x"), 0.5, 1e-15);
  }
}

} // namespace
