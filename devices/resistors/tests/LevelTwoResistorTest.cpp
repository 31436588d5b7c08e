// The level-2 resistors: which model selects which, the shared Jacobian,
// precision and AC checks, readbacks with the instance multiplier, the
// expression resistance with the multiplier applied once, both Newton forms
// with capacitance in transient, and the messages.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/resistors/HspiceRes.h"
#include "devices/resistors/HspiceRes2.h"
#include "devices/tests/DeviceJacobianHarness.h"

using passive_test::PassiveCircuit;

namespace {

using Params = std::initializer_list<std::pair<const char*, double>>;

// Makes a model named "rm" of the given device and sets its parameters in list order. A refused
// keyword is reported by name without ending the test, so later failures may only follow from it.
DEVmodel* resistorModel(PassiveCircuit& c, const SPICEdev& device, Params params = {}) {
  DEVmodel* model = c.model(device.name, "rm");
  for (const auto& [keyword, value] : params)
    EXPECT_EQ(c.setModel(model, keyword, value), OK) << keyword;
  return model;
}

// Looks up level 2 in the model map by type letter and version. The letter's case makes no
// difference, an empty version selects HspiceRes, and "8.0" selects HspiceRes_old.
TEST(LevelTwoResistor, TheVersionChoosesTheDevice) {
  const struct {
    const char* type;
    const char* version;
    const char* device;
  } cases[] = {{"r", "", "HspiceRes"}, {"R", "", "HspiceRes"}, {"r", "8.0", "HspiceRes_old"}};
  for (const auto& k : cases) {
    const int index = findModelMapEntry(PassiveCircuit::modelMap(), k.type, 2, k.version);
    // Stops before the cast below, which would turn a negative "not found" into a huge index.
    ASSERT_GE(index, 0) << k.type << " " << k.version;
    EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, k.device);
  }
}

// An expression of circuit quantities, handed to the device as its text as
// the netlist reader hands it over.
void setExpression(PassiveCircuit& c, DEVinstance* instance, const char* name, const char* text) {
  const IFparamInfo* info = nullptr;
  // Both the lookup's result and the pointer must hold before info->id is read. An ASSERT leaves
  // only this helper, so the calling test still runs on to its setup.
  ASSERT_TRUE(PassiveCircuit::database().instanceParamByName(name, instance->model->type, &info) && info);
  IFparamValue value;
  value.setString(text);
  ASSERT_EQ(CKTsetInstanceParam(c, instance, info->id, &value, -1), OK);
}

// A voltage-dependent resistance and a capacitance to ground: every part of
// the load that the harness can see in DC.
void expressionResistor(PassiveCircuit& c, const SPICEdev& device) {
  // With the expression set below, v(a) = 1 gives 1k * 1.1 = 1100 ohm. The current then depends on
  // v(a) both through the voltage across the resistor and through its resistance, so a load that
  // dropped the second part would fail the derivative check.
  DEVinstance* r = c.add(resistorModel(c, device), "r1", {"a", "b"});
  setExpression(c, r, "r", "1k*(1+0.1*v(a)*v(a))");
  c.set(r, "c", 1e-12);
  c.set(r, "m", 2.0);
}

// Voltages of ground, a and b. The voltage across the resistor is 0.8, -2.5 and 4 V, so both
// current directions are covered, at 1100, 1400 and 1900 ohm.
const std::vector<std::vector<double>> kPoints = {{0, 1.0, 0.2}, {0, -2.0, 0.5}, {0, 3.0, -1.0}};

TEST(LevelTwoResistorHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  for (const SPICEdev* device : {&HspiceRes2_dev, &HspiceRes_dev})
    for (const std::vector<double>& x : kPoints) {
      SCOPED_TRACE(device->name);
      // A fresh circuit for each device and point, so no state of an earlier load can hide an
      // error.
      PassiveCircuit c;
      expressionResistor(c, *device);
      ASSERT_EQ(c.setup(), OK) << (c.errors().empty() ? "" : c.errors()[0]);
      device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
    }
}

TEST(LevelTwoResistorHarness, ThePrecisionsAgreeAndAcAtZeroFrequencyIsTheJacobian) {
  for (const std::vector<double>& x : kPoints) {
    // One linearisation per precision at the same point; the first, from conv 0, is the reference
    // for the other two.
    std::vector<device_harness::Linearisation> results;
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      DEVinstance* r = c.add(resistorModel(c, HspiceRes2_dev, {{"tc1r", 1e-3}}), "r1", {"a", "b"});
      c.set(r, "r", 1.5e3);
      c.set(r, "dtemp", 20.0);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, x));
    }
    for (std::size_t k = 1; k < results.size(); ++k)
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-14);
    PassiveCircuit c;
    c.set(c.add(resistorModel(c, HspiceRes2_dev), "r1", {"a", "b"}), "r", 2e3);
    // Set before setup, so that setup already sees an AC analysis.
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

// 1 V across, M = 2, m = 1: the current of two 1 kohm resistors.
TEST(LevelTwoResistor, TheMultiplierScalesStampsAndReadbacksOnce) {
  // Runs both devices with the resistance as a number and as an expression, since the multiplier
  // could be lost or doubled on either path.
  for (const SPICEdev* device : {&HspiceRes2_dev, &HspiceRes_dev})
    for (bool expression : {false, true}) {
      SCOPED_TRACE(std::string(device->name) + (expression ? ", expression" : ", number"));
      PassiveCircuit c;
      c.voltageSource("v1", "a", "0", 1.0);
      DEVinstance* r = c.add(resistorModel(c, *device), "r1", {"a", "0"});
      if (expression)
        setExpression(c, r, "r", "1k");
      else
        c.set(r, "r", 1e3);
      c.set(r, "$multiplier", 2.0);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      // 1 V / 1 kohm * 2 = 2 mA. A multiplier left out would read 1 mA, one applied twice 4 mA.
      EXPECT_NEAR(c.askReal(r, "IP"), 2e-3, 1e-15);
      EXPECT_NEAR(c.askReal(r, "IN"), -2e-3, 1e-15);
      // The source's branch current counts as positive when it enters the plus terminal, so a
      // source that delivers current reads negative. This checks the stamps, while the two lines
      // above check the readbacks.
      EXPECT_NEAR(-c.v("v1#branch"), 2e-3, 1e-15) << "the circuit sees two resistors";
    }
}

TEST(LevelTwoResistor, ValuesFromTheModelAndReadbacks) {
  PassiveCircuit c;
  DEVmodel* m = resistorModel(c, HspiceRes2_dev, {{"res", 250}, {"cap", 2e-12}, {"cratio", 0.25}});
  DEVinstance* fromModel = c.add(m, "r1", {"a", "0"});
  DEVinstance* negative = c.add(m, "r2", {"b", "0"});
  c.set(negative, "r", -5.0);
  ASSERT_EQ(c.setup(), OK);
  // "Res" reads the resistance in use, here the model's 250, whereas "r" below reads the instance
  // parameter.
  EXPECT_EQ(c.askReal(fromModel, "Res"), 250.0);
  EXPECT_EQ(c.ask(fromModel, "r").real(), 1000.0) << "neither r nor value given: both read back 1000";
  EXPECT_EQ(c.ask(fromModel, "value").real(), 1000.0);
  // The model's 2 pF is split by cratio: 0.25 * 2 pF = 0.5 pF, and the remaining 1.5 pF is Cap2.
  EXPECT_DOUBLE_EQ(c.askReal(fromModel, "Cap1"), 0.5e-12);
  EXPECT_DOUBLE_EQ(c.askReal(fromModel, "Cap2"), 1.5e-12);
  EXPECT_EQ(c.askReal(negative, "Res"), 1.0) << "a negative resistance becomes 1 ohm";
  EXPECT_TRUE(c.errors().empty());
}

TEST(LevelTwoResistor, MessagesStopTheAnalysis) {
  const struct {
    const SPICEdev* device;
    Params model;
    const char* text; // the instance's "r" as an expression; null: "r" = 0 (none for version 8.0)
    const char* message; // null: the expression's message
  } cases[] = {
      {&HspiceRes2_dev, {}, nullptr, "Instance 'r1':Zero resistance not supported"},
      {&HspiceRes_dev, {}, nullptr, "Instance 'r1':Zero resistance not supported"},
      {&HspiceRes_dev, {{"res", 1e3}, {"thick", 0}}, nullptr, "Model 'rm': THICK may not be zero if COX is not specified"},
      {&HspiceRes2_dev, {}, "1k*(", nullptr},
      {&HspiceRes_dev, {}, "1k*(", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.device->name) + (k.message ? k.message : ", expression"));
    PassiveCircuit c;
    DEVinstance* r = c.add(resistorModel(c, *k.device, k.model), "r1", {"a", "0"});
    // Only HspiceRes2 is given r = 0. HspiceRes gets no r, so its second row fails for want of a
    // value, and its third takes 1 kohm from the model to get as far as the THICK check.
    if (k.text)
      setExpression(c, r, "r", k.text);
    else if (k.device == &HspiceRes2_dev)
      c.set(r, "r", 0.0);
    EXPECT_EQ(c.setup(), ER_GENERAL);
    // Guards the errors()[0] reads below.
    ASSERT_FALSE(c.errors().empty());
    // Without a fixed message only the beginning is compared: rfind from position 0 can match
    // nowhere else, and the text after it is left open.
    if (k.message)
      EXPECT_EQ(c.errors()[0], k.message);
    else
      EXPECT_EQ(c.errors()[0].rfind("Instance 'r1', resistance parameter: error in resistance expression", 0), 0u)
          << c.errors()[0];
  }
}

// An RC low-pass of the resistor's own capacitance: 0 V at the operating
// point, then 1 V; backward-Euler steps in both Newton forms and the three
// precisions follow the discrete step response of R C (1 - cratio).
TEST(LevelTwoResistor, CapacitanceInTransientInBothFormsAndEveryPrecision) {
  // tau = 1 us, so h is a tenth of it, and backward Euler gives 1 - 1.1^-k: 0.0909 after the first
  // step, 0.379 after the fifth. The 0.5 is 1 - cratio, with cratio not set here; the other share
  // of the capacitance sits at "in", where the source fixes the voltage.
  const double h = 1e-7, tau = 1e3 * 2e-9 * 0.5;
  for (int conv : {0, 3, 5})
    for (int incremental : {0, 1}) {
      SCOPED_TRACE("conv " + std::to_string(conv) + ", incremental " + std::to_string(incremental));
      PassiveCircuit c(conv);
      c.options().enableIncrementalIteration = incremental;
      DEVinstance* source = c.voltageSource("v1", "in", "0", 0.0);
      DEVinstance* r = c.add(resistorModel(c, HspiceRes2_dev), "r1", {"in", "out"});
      c.set(r, "r", 1e3);
      c.set(r, "c", 2e-9);
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.transientOperatingPoint(), OK);
      c.beginTransient();
      // Raised only after the operating point and the start of the transient, so the capacitance
      // starts from 0 V and the first step sees the full jump.
      passive_test::source(source).value = 1.0;
      for (int k = 1; k <= 5; ++k) {
        // The flag marks the first step, which has no earlier transient step behind it.
        ASSERT_EQ(c.step(h, k == 1), OK);
        EXPECT_NEAR(c.v("out"), passive_test::discreteStepResponse(k, h, tau, 1), 1e-12) << "step " << k;
      }
    }
}

} // namespace
