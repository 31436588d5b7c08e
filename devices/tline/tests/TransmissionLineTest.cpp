// The lossless line as a device: its registration, the delay and impedance
// it takes from its parameters, the operating point that joins its ports, the
// shared Jacobian, precision and AC checks, and its readbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/tests/DeviceJacobianHarness.h"
#include "devices/tline/TransmissionLine.h"

using passive_test::PassiveCircuit;

namespace {

DEVinstance* addLine(PassiveCircuit& c, std::initializer_list<std::pair<const char*, double>> params) {
  DEVinstance* t = c.add(TL_dev.name, "t1", {"a", "0", "b", "0"});
  for (const auto& [keyword, value] : params)
    EXPECT_EQ(c.set(t, keyword, value), OK) << keyword;
  return t;
}

TEST(TransmissionLine, IsTheDeviceOfTLines) {
  const int index = findModelMapEntry(PassiveCircuit::modelMap(), "$$TL", 0, "");
  ASSERT_GE(index, 0);
  EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, "TL");
}

TEST(TransmissionLine, DelayAndImpedanceFromTheParameters) {
  const struct {
    std::initializer_list<std::pair<const char*, double>> params;
    double delay, impedance;
  } cases[] = {
      {{}, 1e-9, 50},
      {{{"td", 2e-9}, {"f", 1e6}}, 2e-9, 50},       // td wins over f
      {{{"f", 25e6}}, 0.25 / 25e6, 50},             // a quarter wavelength at f
      {{{"f", 25e6}, {"nl", 0.5}}, 0.5 / 25e6, 50}, // nl wavelengths at f
      {{{"f", 0}}, 1e-9, 50},                       // f not above 0: the default td
      {{{"z0", 0}}, 1e-9, 50},
      {{{"z0", 75}, {"abs", -3}, {"rel", 7}}, 1e-9, 75},
  };
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVinstance* t = addLine(c, k.params);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_DOUBLE_EQ(tlInstance(t).tdEff, k.delay);
    EXPECT_EQ(tlInstance(t).z0Eff, k.impedance);
  }
  PassiveCircuit c;
  DEVinstance* t = addLine(c, {{"abs", -3}, {"rel", 7}});
  EXPECT_EQ(c.askReal(t, "abs"), -3) << "accepted and read back, used by nothing";
  EXPECT_EQ(c.askReal(t, "rel"), 7);
}

TEST(TransmissionLine, ANegativeDelayStopsTheAnalysis) {
  PassiveCircuit c;
  addLine(c, {{"td", -1e-9}}); // past the table's limits, which only the netlist reader applies
  EXPECT_EQ(c.setup(), ER_GENERAL);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 't1': the delay must not be negative"});
}

// 1 V through 10 ohm into port 1, 40 ohm on port 2: at DC the ports are
// joined, so 20 mA flows; with m = 2 the same equations with that factor.
TEST(TransmissionLine, TheOperatingPointJoinsThePorts) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE(conv);
    PassiveCircuit c(conv);
    c.voltageSource("v1", "in", "0", 1.0);
    c.set(c.add("Resistor", "rs", {"in", "a"}), "r", 10.0);
    c.set(c.add("Resistor", "rl", {"b", "0"}), "r", 40.0);
    DEVinstance* t = addLine(c, {{"$multiplier", 2.0}});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("a"), 0.8, 1e-12);
    EXPECT_NEAR(c.v("b"), 0.8, 1e-12);
    EXPECT_NEAR(c.askReal(t, "Ip1"), 0.02, 1e-14);
    EXPECT_NEAR(c.askReal(t, "In1"), -0.02, 1e-14);
    EXPECT_NEAR(c.askReal(t, "Ip2"), -0.02, 1e-14);
    EXPECT_NEAR(c.askReal(t, "In2"), 0.02, 1e-14);
  }
}

// Equations: a = 1, b = 2, then the internal nodes delayed1 and delayed2.
const std::vector<std::vector<double>> kPoints = {{0, 1.0, 0.5, 0.2, -0.1}, {0, -2.0, 3.0, 1.0, 0.4}};

void lineForHarness(PassiveCircuit& c) { addLine(c, {{"z0", 75}, {"m", 1.5}, {"$multiplier", 2}}); }

TEST(TransmissionLineHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const std::vector<double>& x : kPoints) {
    PassiveCircuit c;
    lineForHarness(c);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.node("t1#delayed1"), 3);
    device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
  }
}

TEST(TransmissionLineHarness, ThePrecisionsAgreeAndTheAcStampAtZeroFrequencyIsTheJacobian) {
  for (const std::vector<double>& x : kPoints) {
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      lineForHarness(c);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, x));
    }
    for (std::size_t k = 1; k < results.size(); ++k)
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-14);
    PassiveCircuit c;
    lineForHarness(c);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

TEST(TransmissionLine, ProbesWriteThePortCurrents) {
  PassiveCircuit c;
  c.voltageSource("v1", "a", "0", 1.0);
  c.set(c.add("Resistor", "rl", {"b", "0"}), "r", 50.0);
  DEVinstance* t = addLine(c, {});
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  EXPECT_EQ(TL_dev.DEVprobeRegister(c, t, kTlIn2, 3), OK);
  EXPECT_EQ(TL_dev.DEVprobeRegister(c, t, kTlParamPower, 4), E_BADPARM);
  passive_test::RecordingSink sink;
  TL_dev.DEVprobeWrite(c, c->modelLists[t->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 1u);
  EXPECT_EQ(sink.written[0].first, 3);
  EXPECT_NEAR(sink.written[0].second, 0.02, 1e-14);
}

} // namespace
