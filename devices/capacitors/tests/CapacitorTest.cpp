// The basic capacitor "Capacitor": registration, the batching rule, the
// initial condition in the three modes, series resistance in AC, the
// voltage-dependent charge against its integral, readbacks and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "loadservices/tests/TransientTestJob.h"
#include "devices/capacitors/Capacitor.h"
#include "devicetypes/DeviceLetterTable.h"
#include "devices/tests/PassiveTestCircuit.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace capacitor_test {

using namespace passive_test;

namespace {

CAPinstance& fields(DEVinstance* instance) { return capInstance(instance); }

TEST(Capacitor, RegistersTheModelTypeCapV1) {
  const ModelMapEntry* entry = PassiveCircuit::mapEntry("cap_v1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->internalName, "Capacitor");
  EXPECT_EQ(entry->lineKind, lineKindFromLetter('C'));
}

TEST(Capacitor, BatchingRule) {
  struct Case {
    const char* label;
    const char* instanceParam; // given on the instance, or null
    double value;
    bool modelVc1;
    bool batched;
    int states;
  };
  const Case cases[] = {
      {"plain", nullptr, 0, false, true, 0},       {"ic", "ic", 1, false, false, 3},
      {"esr 0", "esr", 0, false, false, 5},        {"vc2", "vc2", 0, false, false, 3},
      {"ptaVal", "ptaVal", 1e-9, false, false, 3}, {"model vc1", nullptr, 0, true, false, 3},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    DEVmodel* model = c.model("Capacitor", "cm");
    if (t.modelVc1)
      c.setModel(model, "vc1", 0.0);
    DEVinstance* cap = c.add(model, "c1", {"1", "0"});
    c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e3);
    c.set(cap, "c", 1e-6);
    if (t.instanceParam)
      c.set(cap, t.instanceParam, t.value);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(cap->excludedFromLoad, t.batched);
    EXPECT_EQ(fields(cap).batchHandle >= 0, t.batched);
    EXPECT_EQ(capModel(model).allBatched, t.batched);
    if (!t.batched) {
      EXPECT_GE(c->numStates - cap->firstState, t.states);
    }
  }
}

// 5 V through 1 kΩ onto a capacitor with "ic" 2 V: the operating point
// leaves it open (mode 0), holds it at 2 V (mode 1), or pulls it towards 2 V
// through 1 S (mode 2); "noinit" opens the branch form.
TEST(Capacitor, InitialConditionInTheThreeModes) {
  struct Case {
    const char* label;
    int initCondMode;
    bool noinit;
    bool branchOff; // "_branch" given as 0
    double expected;
  };
  const Case cases[] = {{"mode 0", 0, false, false, 5.0},
                        {"mode 1", 1, false, false, 2.0},
                        {"mode 1 noinit", 1, true, false, 5.0},
                        {"mode 1 _branch 0", 1, false, true, 5.0},
                        {"mode 2", 2, false, false, (5e-3 + 2.0) / (1e-3 + 1.0)}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    c.options().initCondMode = t.initCondMode;
    c.voltageSource("v1", "1", "0", 5.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 1e3);
    DEVinstance* cap = c.add("Capacitor", "c1", {"2", "0"});
    DEVinstance* plain = c.add("Capacitor", "c2", {"2", "0"}); // no "ic": no forcing
    c.set(cap, "c", 1e-6);
    c.set(plain, "c", 1e-6);
    c.set(cap, "ic", 2.0);
    if (t.noinit)
      c.set(cap, "noinit", 1.0);
    if (t.branchOff)
      c.set(cap, "_branch", 0.0);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(fields(cap).useBranch, t.initCondMode == 1 && !t.branchOff);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("2"), t.expected, 1e-12);
  }
}

// "uic" with initCondMode 0: the charge of the first transient step starts
// at C * ic, and the first backward-Euler step of RC dv/dt = -v from 2 V gives
// v1 = v0 / (1 + h / RC).
TEST(Capacitor, UseInitialConditionsStartsTheChargeFromIc) {
  constexpr double resistance = 1e3, capacitance = 1e-6, ic = 2.0, h = 1e-5;
  PassiveCircuit c;
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", resistance);
  DEVinstance* cap = c.add("Capacitor", "c1", {"1", "0"});
  c.set(cap, "c", capacitance);
  c.set(cap, "ic", ic);
  TransientTestJob job(c);
  job.uic = true;
  CurrentJobScope scope(c, &job);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_FALSE(fields(cap).useBranch);
  c.beginTransient();
  ASSERT_EQ(c.step(h, true), OK);
  EXPECT_NEAR(c.v("1"), ic / (1 + h / (resistance * capacitance)), 1e-12);
}

// A zero capacitance in branch form: the stamps fall back to gmin, so that
// the branch is a 1/gmin resistance in transient and AC instead of a division
// by zero.
TEST(Capacitor, ZeroCapacitanceInBranchFormUsesGmin) {
  constexpr double gmin = 1e-12;
  PassiveCircuit c;
  c->gmin = gmin;
  DEVinstance* v = c.voltageSource("v1", "1", "0", 0.0, 1.0);
  c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 1e3);
  DEVinstance* cap = c.add("Capacitor", "c1", {"2", "0"});
  c.set(cap, "c", 0.0);
  c.set(cap, "_branch", 1.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.transientOperatingPoint(), OK);
  c.beginTransient();
  source(v).value = 5.0;
  ASSERT_EQ(c.step(1e-6, true), OK);
  EXPECT_NEAR(c.v("2"), 5.0 / (1 + 1e3 * gmin), 1e-12);
  ASSERT_EQ(c.acPoint(1e3), OK);
  // 1 V across 1 kΩ in series with -j / gmin.
  const std::complex<double> z(0, -1 / gmin);
  const std::complex<double> v2(static_cast<double>(c->rhs[c.node("2")]), static_cast<double>(c->rhsImag[c.node("2")]));
  EXPECT_NEAR(std::abs(v2 - z / (1e3 + z)), 0.0, 1e-12);
}

TEST(Capacitor, BranchFormOnShortedTerminalsIsReported) {
  PassiveCircuit c;
  c.options().initCondMode = 1;
  DEVinstance* cap = c.add("Capacitor", "c1", {"1", "1"});
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e3);
  c.set(cap, "ic", 1.0);
  EXPECT_EQ(c.setup(), ER_GENERAL);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'c1': shorted capacitor with initial condition"});
}

// 1 V AC through 1 kΩ onto C in series with its esr: V2 = Z / (R + Z) with
// Z = esr + 1/(jωC); the same with "_branch" 1, which stamps the branch form.
TEST(Capacitor, SeriesResistanceInAc) {
  const double r = 1e3, capacitance = 1e-6, esr = 200.0, omega = 2e3;
  for (int branch : {0, 1}) {
    SCOPED_TRACE(branch);
    PassiveCircuit c;
    c.voltageSource("v1", "1", "0", 0.0, 1.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "r", r);
    DEVinstance* cap = c.add("Capacitor", "c1", {"2", "0"});
    c.set(cap, "c", capacitance);
    c.set(cap, "esr", esr);
    c.set(cap, "_branch", branch);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    ASSERT_EQ(c.acPoint(omega), OK);
    const std::complex<double> z = esr + 1.0 / std::complex<double>(0, omega * capacitance);
    const std::complex<double> expected = z / (r + z);
    const std::complex<double> v2(static_cast<double>(c->rhs[c.node("2")]),
                                  static_cast<double>(c->rhsImag[c.node("2")]));
    EXPECT_NEAR(std::abs(v2 - expected), 0.0, 1e-12);
  }
}

// A 1 mA current into C(v) = C0 (1 + vc1 v + vc2 v^2): the charge
// q(v) = C0 (v + vc1 v^2 / 2 + vc2 v^3 / 3) grows by I h each backward-Euler
// step, whatever the voltage.
TEST(Capacitor, VoltageDependentChargeIntegratesTheCurrent) {
  const double c0 = 1e-6, vc1 = 0.2, vc2 = 0.05, current = 1e-3, h = 1e-4;
  for (const char* device : {"Capacitor", "CAP1"}) {
    SCOPED_TRACE(device);
    PassiveCircuit c;
    DEVinstance* i = c.currentSource("i1", "0", "1", 0.0);
    c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e12); // a DC path
    DEVinstance* cap = c.add(device, "c1", {"1", "0"});
    c.set(cap, "c", c0);
    c.set(cap, "vc1", vc1);
    c.set(cap, "vc2", vc2);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    c.beginTransient();
    source(i).value = current;
    for (int n = 1; n <= 20; ++n) {
      ASSERT_EQ(c.step(h, n == 1), OK);
      const double v = c.v("1");
      const double q = c0 * (v + vc1 * v * v / 2 + vc2 * v * v * v / 3);
      ASSERT_NEAR(q, n * current * h, 1e-6 * n * current * h) << n;
    }
  }
}

// The instance temperature and the capacitance it gives, C(T) = scale C
// (1 + tc1 dT + tc2 dT^2), from the circuit at 60 °C and the option nomTemp
// 27 °C unless the model or instance says otherwise.
TEST(Capacitor, TemperatureOfTheInstance) {
  struct Case {
    const char* label;
    const char* instanceParam; // "temp" or "dtemp", or null
    double instanceValue;
    const char* modelParam; // "tnom", "t_abs" or "t_rel_global", or null
    double modelValue;
    double temperature; // °C
    double dT;
  };
  const Case cases[] = {
      {"circuit", nullptr, 0, nullptr, 0, 60, 33},
      {"dtemp", "dtemp", 10, nullptr, 0, 70, 43},
      {"temp wins over dtemp", "temp", 50, nullptr, 0, 50, 23},
      {"tnom", nullptr, 0, "tnom", 50, 60, 10},
      {"t_abs", "dtemp", 5, "t_abs", 100, 105, 78},
      {"t_rel_global", nullptr, 0, "t_rel_global", -20, 40, 13},
  };
  constexpr double tc1 = 1e-3, tc2 = 1e-5, scale = 2.0, capacitance = 1e-6;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    c->temperature = 273.15 + 60;
    c.options().nomTemp = 273.15 + 27;
    DEVmodel* model = c.model("Capacitor", "cm");
    c.setModel(model, "tc1", tc1);
    c.setModel(model, "tc2", tc2);
    c.setModel(model, "cap", scale);
    if (t.modelParam)
      c.setModel(model, t.modelParam, t.modelValue);
    DEVinstance* cap = c.add(model, "c1", {"1", "0"});
    c.set(cap, "c", capacitance);
    if (std::string(t.instanceParam ? t.instanceParam : "") == "temp")
      c.set(cap, "dtemp", 99.0); // not applied beside "temp"
    if (t.instanceParam)
      c.set(cap, t.instanceParam, t.instanceValue);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_NEAR(c.askReal(cap, "temp"), t.temperature, 1e-9);
    EXPECT_NEAR(fields(cap).capTemp, scale * capacitance * (1 + tc1 * t.dT + tc2 * t.dT * t.dT), 1e-18);
  }
}

TEST(Capacitor, ReadbacksByAnalysis) {
  PassiveCircuit c;
  DEVinstance* i = c.currentSource("i1", "0", "1", 0.0, 1e-3);
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e3);
  DEVinstance* cap = c.add("Capacitor", "c1", {"1", "0"});
  c.set(cap, "c", 1e-6);
  c.set(cap, "esr", 0.0);
  c.set(cap, "temp", 50.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  EXPECT_NEAR(c.askReal(cap, "temp"), 50.0, 1e-12);
  c->sweepAnalysisType = AnalysisDCOP;
  ASSERT_EQ(c.transientOperatingPoint(), OK);
  EXPECT_EQ(c.askReal(cap, "ip"), 0.0);
  // A step of 1 mA: the charge current is what the resistor leaves.
  c.beginTransient();
  source(i).value = 1e-3;
  c->sweepAnalysisType = AnalysisTran;
  ASSERT_EQ(c.step(1e-5, true), OK);
  const double v = c.v("1");
  EXPECT_NEAR(c.askReal(cap, "ip"), 1e-3 - v / 1e3, 1e-12);
  EXPECT_NEAR(c.askReal(cap, "pwr"), (1e-3 - v / 1e3) * v, 1e-15);
  ASSERT_EQ(c.acPoint(1e3), OK);
  int status = OK;
  c.ask(cap, "pwr", &status);
  EXPECT_EQ(status, E_ASKPOWER);
  const std::complex<double> vac(static_cast<double>(c->rhs[1]), static_cast<double>(c->rhsImag[1]));
  EXPECT_NEAR(std::abs(c.ask(cap, "ip").complexValue() - std::complex<double>(0, 1e3 * 1e-6) * vac), 0.0, 1e-15);
}

} // namespace

}  // namespace capacitor_test
