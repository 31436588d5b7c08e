// The inductor: registration, a short in DC, the initial current in its three
// modes, an RL step in both forms against the closed form of backward Euler,
// jωL in AC, loss conductance, readbacks, probes and the audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "loadservices/tests/TransientTestJob.h"
#include "devices/inductors/Inductor.h"
#include "devicetypes/DeviceLetterTable.h"
#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;

namespace {

IND1instance& fields(DEVinstance* instance) { return indInstance(instance); }

TEST(Inductor, RegistersAsTheDeviceOfLLines) {
  const ModelMapEntry* entry = PassiveCircuit::mapEntry("$$ind");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->internalName, "IND1");
  EXPECT_EQ(entry->lineKind, lineKindFromLetter('L'));
  EXPECT_TRUE(entry->isLetterDefault);
}

TEST(Inductor, ValueAndLSetTheInductance) {
  PassiveCircuit c;
  DEVinstance* a = c.add("IND1", "l1", {"1", "0"});
  DEVinstance* b = c.add("IND1", "l2", {"1", "0"});
  DEVinstance* d = c.add("IND1", "l3", {"1", "0"});
  c.set(a, "value", 2e-3);
  c.set(b, "l", 3e-3);
  EXPECT_EQ(fields(a).inductance, 2e-3);
  EXPECT_EQ(fields(b).inductance, 3e-3);
  EXPECT_EQ(fields(a).given[indGivenInductance], 1);
  EXPECT_EQ(fields(b).given[indGivenInductance], 1);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(d).inductance, 1e-6); // the default
}

// 5 V through 1 kΩ and an inductor to ground: the inductor is a short and
// its branch carries 5 mA, in every precision.
TEST(Inductor, ShortInDc) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE(conv);
    PassiveCircuit c(conv);
    c.voltageSource("v1", "1", "0", 5.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 1e3);
    DEVinstance* l = c.add("IND1", "l1", {"2", "0"});
    c.set(l, "inductance", 1e-3);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("2"), 0.0, 1e-15);
    EXPECT_NEAR(c.v(fields(l).branchNode), 5e-3, 1e-15);
    EXPECT_NEAR(c.askReal(l, "IP"), 5e-3, 1e-15);
  }
}

// An initial current of 2 mA against a 5 mA circuit at the operating point:
// icmode 1 makes the inductor a 2 mA source (nodal form, branch unknown 0);
// icmode 2 forces its branch current to 2 mA through 1e9; icmode 0 leaves the
// short; a DC sweep job takes icmode 0 whatever the option says.
TEST(Inductor, InitialCurrentAtTheOperatingPoint) {
  struct Case {
    const char* label;
    int initCondMode;
    int analysisMode;
    bool nodal;
    double current; // through the inductor
  };
  const Case cases[] = {{"icmode 0", 0, AnalysisDCOP, false, 5e-3},
                        {"icmode 1", 1, AnalysisDCOP, true, 2e-3},
                        {"icmode 2", 2, AnalysisDCOP, false, 2e-3},
                        {"DC sweep", 1, AnalysisDCTransfer, false, 5e-3}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    c.options().initCondMode = t.initCondMode;
    c.voltageSource("v1", "1", "0", 5.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 1e3);
    DEVinstance* l = c.add("IND1", "l1", {"2", "0"});
    c.set(l, "inductance", 1e-3);
    c.set(l, "ic", 2e-3);
    c->analysisMode = t.analysisMode;
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(fields(l).branch == 0, t.nodal);
    EXPECT_EQ(c.askReal(l, "_n"), t.nodal ? 1.0 : 0.0);
    ASSERT_EQ(c.operatingPoint(), OK);
    // The resistor carries what the inductor does.
    // icmode 2 holds the current to within V / 1e9.
    EXPECT_NEAR((5.0 - c.v("2")) / 1e3, t.current, 1e-8);
    EXPECT_NEAR(c.askReal(l, "IP"), t.current, 1e-8);
    if (t.nodal) {
      EXPECT_EQ(c.v(fields(l).branchNode), 0.0);
    }
    if (t.initCondMode == 2 && t.analysisMode == AnalysisDCOP) { // within V / 1e9
      EXPECT_NEAR(c.v(fields(l).branchNode), 2e-3, std::fabs(c.v("2")) / 1e9 * 1.01);
    }
  }
}

// An RL step: V through R into L from a zero operating point, with tau = L/R,
// in branch and in nodal form, three precisions, both forms of the
// right-hand side and both integration orders, against the discrete scheme.
TEST(Inductor, RlStepFollowsTheDiscreteClosedForm) {
  constexpr double resistance = 100.0, inductance = 1e-3, amplitude = 1.0, h = 1e-6;
  constexpr double tau = inductance / resistance;
  for (bool nodal : {false, true})
    for (int conv : {0, 3, 5})
      for (int incremental : {0, 1})
        for (int order : {1, 2}) {
          SCOPED_TRACE(std::string(nodal ? "nodal" : "branch") + " conv " + std::to_string(conv) +
                       (incremental ? " incremental" : "") + " order " + std::to_string(order));
          PassiveCircuit c(conv);
          c.options().enableIncrementalIteration = incremental;
          DEVinstance* v = c.voltageSource("v1", "1", "0", 0.0);
          c.set(c.add("Resistor", "r1", {"1", "2"}), "r", resistance);
          DEVinstance* l = c.add("IND1", "l1", {"2", "0"});
          c.set(l, "inductance", inductance);
          if (nodal)
            c.set(l, "branch", 0.0);
          ASSERT_EQ(c.setup(), OK);
          ASSERT_EQ(c.transientOperatingPoint(), OK);
          c.beginTransient();
          source(v).value = amplitude;
          for (int n = 1; n <= 40; ++n) {
            ASSERT_EQ(c.step(h, n == 1, n == 1 ? 1 : order), OK) << n;
            const double expected = amplitude / resistance * discreteStepResponse(n, h, tau, order);
            ASSERT_NEAR((amplitude - c.v("2")) / resistance, expected, 1e-9 * amplitude / resistance) << n;
          }
        }
}

// Backward-Euler steps of the pseudo-transient phase in branch form: the RL
// step integrates with "ptaval" when given and with the inductance otherwise.
TEST(Inductor, PseudoTransientStepsUsePtaval) {
  constexpr double resistance = 100.0, inductance = 1e-3, h = 1e-6;
  for (double ptaval : {0.0, 4e-3}) { // 0: not given
    SCOPED_TRACE(ptaval);
    PassiveCircuit c;
    DEVinstance* v = c.voltageSource("v1", "1", "0", 0.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "r", resistance);
    DEVinstance* l = c.add("IND1", "l1", {"2", "0"});
    c.set(l, "inductance", inductance);
    if (ptaval > 0)
      c.set(l, "ptaval", ptaval);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    c.beginTransient();
    c->inPseudoTransient = true;
    source(v).value = 1.0;
    const double tau = (ptaval > 0 ? ptaval : inductance) / resistance;
    for (int n = 1; n <= 10; ++n) {
      ASSERT_EQ(c.step(h, n == 1), OK) << n;
      ASSERT_NEAR((1.0 - c.v("2")) / resistance, discreteStepResponse(n, h, tau, 1) / resistance, 1e-12) << n;
    }
  }
}

// "uic": the first transient step starts from the initial current instead of
// the solution.
TEST(Inductor, UseInitialConditionsStartsFromIc) {
  PassiveCircuit c;
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 100.0);
  DEVinstance* l = c.add("IND1", "l1", {"1", "0"});
  c.set(l, "inductance", 1e-3);
  c.set(l, "ic", 10e-3);
  TransientTestJob job(c);
  job.uic = true;
  CurrentJobScope scope(c, &job);
  ASSERT_EQ(c.setup(), OK);
  c.beginTransient();
  // The first step of L di/dt = -R i from 10 mA: i1 = i0 / (1 + h R / L).
  const double h = 1e-6;
  ASSERT_EQ(c.step(h, true), OK);
  EXPECT_NEAR(c.v(fields(l).branchNode), 10e-3 / (1 + h * 100.0 / 1e-3), 1e-12);
}

// 1 V AC through R into L: V_L = jωL / (R + jωL); a lossy inductor adds its
// parallel conductance losstc / L.
TEST(Inductor, AcImpedanceIsJOmegaL) {
  const double r = 100.0, inductance = 1e-3, omega = 1e5;
  for (double losstc : {0.0, 1e-5}) {
    for (bool nodal : {false, true}) {
      SCOPED_TRACE(std::to_string(losstc) + (nodal ? " nodal" : ""));
      PassiveCircuit c;
      c.voltageSource("v1", "1", "0", 0.0, 1.0);
      c.set(c.add("Resistor", "r1", {"1", "2"}), "r", r);
      DEVinstance* l = c.add("IND1", "l1", {"2", "0"});
      c.set(l, "inductance", inductance);
      c.set(l, "losstc", losstc);
      if (nodal)
        c.set(l, "branch", 0.0);
      c->analysisMode = AnalysisAC;
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      ASSERT_EQ(c.acPoint(omega), OK);
      const std::complex<double> y = 1.0 / std::complex<double>(0, omega * inductance) + losstc / inductance;
      const std::complex<double> z = 1.0 / y;
      const std::complex<double> expected = z / (r + z);
      const std::complex<double> v2(static_cast<double>(c->rhs[c.node("2")]),
                                    static_cast<double>(c->rhsImag[c.node("2")]));
      EXPECT_NEAR(std::abs(v2 - expected), 0.0, 1e-12);
      const std::complex<double> ip = c.ask(l, "IP").complexValue();
      EXPECT_NEAR(std::abs(ip - (1.0 - v2) / r), 0.0, 1e-14);
    }
  }
}

TEST(Inductor, ZeroInductanceAndLossWithoutInductanceDoNotDivide) {
  PassiveCircuit c;
  c.voltageSource("v1", "1", "0", 1.0);
  c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 100.0);
  DEVinstance* l = c.add("IND1", "l1", {"2", "0"});
  c.set(l, "inductance", 0.0);
  c.set(l, "losstc", 1e-6);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_FALSE(stampsTerminals(fields(l)));
  ASSERT_EQ(c.transientOperatingPoint(), OK);
  c.beginTransient();
  ASSERT_EQ(c.step(1e-6, true), OK);
  EXPECT_TRUE(std::isfinite(c.v("2")));
  EXPECT_EQ(fields(l).lossConductance, 0.0);
}

TEST(Inductor, CurrentsAreCachedAndProbed) {
  PassiveCircuit c;
  c.voltageSource("v1", "1", "0", 5.0);
  c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 1e3);
  DEVinstance* l = c.add("IND1", "l1", {"2", "0"});
  c.set(l, "$multiplier", 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  EXPECT_NEAR(c.askReal(l, "IP"), 5e-3, 1e-15); // M times the per-inductor current
  fields(l).kclCurrent = 1.0;                   // not read again before the next load
  EXPECT_NEAR(c.askReal(l, "IP"), 5e-3, 1e-15);
  EXPECT_NEAR(c.askReal(l, "IN"), -5e-3, 1e-15);
  ASSERT_EQ(c.operatingPoint(), OK);
  EXPECT_EQ(IND1_dev.DEVprobeRegister(c, l, kIndCurrentN, 3), OK);
  EXPECT_EQ(IND1_dev.DEVprobeRegister(c, l, kIndParamPower, 4), E_BADPARM);
  RecordingSink sink;
  IND1_dev.DEVprobeWrite(c, c->modelLists[l->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 1u);
  EXPECT_EQ(sink.written[0].first, 3);
  EXPECT_NEAR(sink.written[0].second, -5e-3, 1e-15);
}

TEST(Inductor, AuditFindsOutOfRangeInductances) {
  PassiveCircuit c;
  c.set(c.add("IND1", "lneg", {"1", "0"}), "l", -1.0);
  c.set(c.add("IND1", "lbig", {"1", "0"}), "l", 11.0);
  c.set(c.add("IND1", "lok", {"1", "0"}), "l", 1e-6);
  EXPECT_EQ(c.auditFindings(), (std::vector<std::string>{"lbig 8 INDUCTANCE > 10", "lneg 7 INDUCTANCE < 0"}));
}

} // namespace
