// The inductor and capacitor code models in an RL and an RC circuit: the
// step response against the closed form of the discrete scheme in the three
// precisions, both right-hand-side forms and both orders; the initial
// condition as a DC source; the AC response against the closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "codemodels/tests/CodeModelTestCircuit.h"
#include "devices/tests/DeviceJacobianHarness.h"

using namespace passive_test;
using namespace code_model_test;

namespace reactive_code_model_test {

struct ReactiveCase {
  const CML_SPICEdev* device; // named, so that the test program links the model in
  const char* model;
  const char* valueName;
  int portType;
};

const ReactiveCase kCases[] = {{&cm_cap_info, "cm_cap", "c", MIF_DIFF_RESISTANCE},
                               {&cm_ind_info, "cm_ind", "l", MIF_DIFF_CONDUCTANCE}};

// v1 -- r1 (1 kOhm) -- node 2 -- element -- ground.
struct SeriesCircuit {
  SeriesCircuit(PassiveCircuit& c, const ReactiveCase& t, double value, double ic) {
    source = c.voltageSource("v1", "1", "0", 0.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "resistance", 1e3);
    DEVmodel* model = c.model(t.device->name, "m1", {{t.valueName, value}, {"ic", ic}});
    element = addCodeModel(c, model, "a1", {{{t.portType, "2", "0"}}});
  }
  DEVinstance* source;
  MIFinstance* element;
};

TEST(ReactiveCodeModel, StepResponseFollowsTheDiscreteClosedForm) {
  constexpr double amplitude = 2.0, h = 1e-5;
  constexpr int steps = 50;
  for (const ReactiveCase& t : kCases)
    for (int conv : {0, 3, 5})
      for (int incremental : {0, 1})
        for (int order : {1, 2}) {
          SCOPED_TRACE(std::string(t.model) + " conv " + std::to_string(conv) + (incremental ? " incremental" : "") +
                       " order " + std::to_string(order));
          PassiveCircuit c(conv);
          c.options().enableIncrementalIteration = incremental;
          const bool capacitor = std::string(t.model) == "cm_cap";
          const double value = capacitor ? 1e-6 : 0.1; // tau 1 ms and 100 us
          SeriesCircuit s(c, t, value, 0.0);
          ASSERT_EQ(c.setup(), OK);
          ASSERT_EQ(c.transientOperatingPoint(), OK);
          EXPECT_NEAR(c.v("2"), 0.0, 1e-12);
          c.beginTransient();
          source(s.source).value = amplitude;
          const double tau = capacitor ? 1e3 * value : value / 1e3;
          for (int n = 1; n <= steps; ++n) {
            ASSERT_EQ(c.step(h, n == 1, n == 1 ? 1 : order), OK) << n;
            const double rise = discreteStepResponse(n, h, tau, order);
            // The capacitor's voltage rises; the inductor's voltage falls as its current rises.
            const double expected = capacitor ? amplitude * rise : amplitude * (1 - rise);
            ASSERT_NEAR(c.v("2"), expected, 1e-9 * amplitude) << n;
          }
        }
}

// At DC the capacitor is a source of its initial voltage, the inductor of its
// initial current; without "ic" both give 0.
TEST(ReactiveCodeModel, InitialConditionIsTheDcSource) {
  for (const ReactiveCase& t : kCases)
    for (int conv : {0, 3, 5})
      for (double ic : {0.0, 2.0}) {
        SCOPED_TRACE(std::string(t.model) + " conv " + std::to_string(conv) + " ic " + std::to_string(ic));
        PassiveCircuit c(conv);
        const bool capacitor = std::string(t.model) == "cm_cap";
        const double icValue = capacitor ? ic : ic * 1e-3;
        SeriesCircuit s(c, t, 1e-6, icValue);
        source(s.source).value = 1.0;
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.operatingPoint(), OK);
        // The inductor's current flows from node 2 to ground: 1 V - 1 kOhm * ic.
        const double expected = capacitor ? ic : 1.0 - 1e3 * icValue;
        EXPECT_NEAR(c.v("2"), expected, 1e-12);
      }
}

TEST(ReactiveCodeModel, AcResponseIsTheFirstOrderLag) {
  for (const ReactiveCase& t : kCases) {
    SCOPED_TRACE(t.model);
    PassiveCircuit c;
    const bool capacitor = std::string(t.model) == "cm_cap";
    const double value = capacitor ? 1e-6 : 1e-3;
    SeriesCircuit s(c, t, value, 0.0);
    source(s.source).acValue = 1.0;
    c->analysisMode = 3;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    for (double omega : {1e2, 1e3, 1e4}) {
      ASSERT_EQ(c.acPoint(omega), OK);
      const std::complex<double> jx = capacitor ? std::complex<double>(0, -1 / (omega * value))
                                                : std::complex<double>(0, omega * value);
      const std::complex<double> expected = jx / (1e3 + jx);
      const int n = c.node("2");
      const std::complex<double> got(static_cast<double>(c->rhs[n]), static_cast<double>(c->rhsImag[n]));
      EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-12) << omega;
    }
  }
}

// Half way up the pseudo-transient source ramp both hold their initial
// condition times the ramp factor; in AC a reactance below gmin is held at it.
TEST(ReactiveCodeModel, RampAndGminLimits) {
  for (const ReactiveCase& t : kCases) {
    SCOPED_TRACE(t.model);
    PassiveCircuit c;
    c.options().ptaRampTime = 1e-3;
    c->analysisMode = 3;
    SeriesCircuit s(c, t, 1e-6, 2.0);
    ASSERT_EQ(c.setup(), OK);
    c->inPseudoTransient = true;
    c->time = 0.5e-3;
    const int n = c->solver->getSize(c->matrix);
    device_harness::linearise(c, std::vector<double>(static_cast<std::size_t>(n) + 1, 0.0), LoadMode(2, 1));
    const MIFport& port = *s.element->conn[0]->port[0];
    EXPECT_EQ(port.outputPrecision, 1);
    EXPECT_EQ(port.output.d, 1.0);
    c->inPseudoTransient = false;
    c->gmin = 1e-12;
    ASSERT_EQ(c.acPoint(1e-9), OK);
    EXPECT_EQ(port.acGain[0][0].real, 0.0);
    EXPECT_EQ(port.acGain[0][0].imag, -1e12);
  }
}

} // namespace reactive_code_model_test
