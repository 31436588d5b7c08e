// The switch: registration and model defaults, its messages, the three
// conductance laws, the control-voltage limiter, the hysteresis in DC, the
// shared Jacobian, precision and AC checks, readbacks and the audit.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/load/ModeWord.h"
#include "devices/switch/Switch.h"
#include "devices/switch/SwitchConductance.h"
#include "devices/tests/DeviceJacobianHarness.h"

using passive_test::PassiveCircuit;

namespace {

// The model is called "sm", which the expected error messages below rely on. Parameters go in by
// keyword, so their given flags are set as for a user's model, and a refused one fails the test
// under its name.
DEVmodel* switchModelWith(PassiveCircuit& c, std::initializer_list<std::pair<const char*, double>> params) {
  DEVmodel* model = c.model(Switch_DC_dev.name, "sm");
  for (const auto& [keyword, value] : params)
    EXPECT_EQ(c.setModel(model, keyword, value), OK) << keyword;
  return model;
}

// P = 1, N = ground, CP = 2, CN = ground.
DEVinstance* addSwitch(PassiveCircuit& c, DEVmodel* model) { return c.add(model, "s1", {"p", "0", "cp", "0"}); }

// The conductance of a DC load with the control voltage vc and 1 V across.
double loadedConductance(PassiveCircuit& c, DEVinstance* s, double vc) {
  // The node voltages are written straight into the solution and one load is run; nothing is
  // solved, so the conductance belongs to exactly these voltages unless the limiter steps in.
  c->solution[c.node("p")] = 1.0;
  c->solution[c.node("cp")] = vc;
  EXPECT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
  return switchInstance(s).conductance;
}

TEST(SwitchSetup, BothModelTypesSelectTheSwitch) {
  for (const char* type : {"SW", "vswitch"}) {
    const int index = findModelMapEntry(PassiveCircuit::modelMap(), type, 0, "");
    // A negative index means that the type was not found. The assertion ends the test before the
    // index is cast to an unsigned type and used.
    ASSERT_GE(index, 0) << type;
    EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, "Switch");
  }
}

TEST(SwitchSetup, DefaultsFollowTheParameterisation) {
  // The rows cover no parameters at all, the hysteresis default of roff, given values beating the
  // defaults, and a td_on that overrides td while tdOff still follows it.
  const struct {
    std::initializer_list<std::pair<const char*, double>> params;
    double roff, tdOn, tdOff;
  } cases[] = {
      {{}, 1e6, 0, 0},
      {{{"vt", 0.5}}, 1e12, 0, 0},
      {{{"vt", 0.5}, {"roff", 1e3}, {"td", 2e-6}}, 1e3, 2e-6, 2e-6},
      {{{"td", 2e-6}, {"td_on", 1e-6}}, 1e6, 1e-6, 2e-6},
  };
  // Each case needs a fresh circuit, because a parameter given in one case would still count as
  // given in the next.
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVmodel* m = switchModelWith(c, k.params);
    addSwitch(c, m);
    ASSERT_EQ(c.setup(), OK);
    const SwitchModel& model = switchModel(m);
    EXPECT_EQ(model.roff, k.roff);
    EXPECT_EQ(model.tdOn, k.tdOn);
    EXPECT_EQ(model.tdOff, k.tdOff);
    // gOff is computed in SWITCHtemperature, so this also shows that c.setup() runs the
    // temperature pass after the defaults.
    EXPECT_EQ(model.gOff, 1 / k.roff);
  }
}

TEST(SwitchSetup, ModelErrorsStopTheAnalysis) {
  // Each row breaks exactly one rule. Equal von and voff without vt does not trip the rule against
  // mixing, and voff 0.2 with vt 0.5 leaves the on and off voltages different.
  const struct {
    std::initializer_list<std::pair<const char*, double>> params;
    const char* message;
  } cases[] = {
      {{{"von", 0.5}, {"voff", 0.5}}, "Model 'sm':On voltage must not equal off voltage"},
      {{{"ton", 0}}, "Model 'sm':TON must not equal zero"},
      {{{"toff", 0}}, "Model 'sm':TOFF must not equal zero"},
      {{{"ron", 0}}, "Model 'sm':RON must not equal zero"},
      {{{"roff", 0}}, "Model 'sm':ROFF must not equal zero"},
      {{{"voff", 0.2}, {"vt", 0.5}}, "Model 'sm':Cannot mix VON/VOFF with VT/VH"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    PassiveCircuit c;
    addSwitch(c, switchModelWith(c, k.params));
    EXPECT_EQ(c.setup(), ER_GENERAL);
    // The whole list is compared, so an extra or repeated message fails the test as well as a
    // missing one.
    EXPECT_EQ(c.errors(), std::vector<std::string>{k.message});
  }
  // A zero "ron" or "roff" is not divided by.
  PassiveCircuit c;
  // The result of setup is ignored because both zeros are model errors. What matters here is that
  // the substitutes were still stored: 1.0 for gOn and gmin for gOff.
  DEVmodel* m = switchModelWith(c, {{"ron", 0}, {"roff", 0}});
  addSwitch(c, m);
  c.setup();
  EXPECT_EQ(switchModel(m).gOn, 1.0);
  EXPECT_EQ(switchModel(m).gOff, c->gmin);
}

TEST(SwitchSetup, MixedParameterisationIsAcceptedInASensitivityAnalysis) {
  PassiveCircuit c;
  addSwitch(c, switchModelWith(c, {{"voff", 0.2}, {"vt", 0.5}}));
  // This has to be set before setup, since checkModel reads the analysis mode while setup runs.
  c->analysisMode = AnalysisSensitivity;
  EXPECT_EQ(c.setup(), OK);
}

// ron 1, roff 1e6, von 1, voff 0: gOn 1, gOff 1e-6.
TEST(SwitchConductance, TheThreeLaws) {
  const double ln = std::log(1e6);
  // Mode 2 blends the logarithm of the conductance, mode 0 the conductance and mode 1 the
  // resistance. At vc 0.25 mode 0 gives 0.25000075, while mode 1 has a resistance of 750000.25 and
  // so a conductance of about 1.33e-6. At vc 0.5 mode 2 gives the square root of 1 * 1e-6, which
  // is 1e-3.
  const struct {
    double mode, vc, g, dg;
  } cases[] = {
      {2, 0.5, 1e-3, 1.5 * ln * 1e-3},  // the geometric mean, steepest in the log
      {2, 1.0, 1.0, 0.0},               // fully on, flat
      {2, 0.0, 1e-6, 0.0},              // fully off, flat
      {2, 2.0, 1.0, 0.0},               // beyond von
      {0, 0.25, 1e-6 + 0.25 * (1 - 1e-6), 1 - 1e-6},
      {1, 0.25, 1 / (1e6 + 0.25 * (1 - 1e6)), (1e6 - 1) / std::pow(1e6 + 0.25 * (1 - 1e6), 2)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("mode " + std::to_string(k.mode) + ", vc " + std::to_string(k.vc));
    PassiveCircuit c;
    // The limiter is switched off because it could shorten the step to vc, and the conductance
    // would then belong to another control voltage than the one in the table.
    DEVinstance* s = addSwitch(c, switchModelWith(c, {{"mode", k.mode}, {"limit", 0}}));
    ASSERT_EQ(c.setup(), OK);
    EXPECT_NEAR(loadedConductance(c, s, k.vc), k.g, 1e-12 * k.g);
    // The small absolute part is for the flat rows: their expected slope is zero, which would
    // leave a purely relative tolerance at zero.
    EXPECT_NEAR(switchInstance(s).transconductance, k.dg, 1e-9 * std::fabs(k.dg) + 1e-18);
  }
}

TEST(SwitchLimiter, NewtonStepsOfTheControlVoltage) {
  PassiveCircuit c;
  DEVmodel* m = switchModelWith(c, {});
  addSwitch(c, m);
  ASSERT_EQ(c.setup(), OK);
  const SwitchModel& model = switchModel(m);
  // With the default model gOn is 1 and gOff 1e-6, so the two edge cases must stop at conductances
  // of 1e-4 and 1e-2. Steps between the outer regions land exactly on von 1 or voff 0, and steps
  // within one region or small ones pass unchanged.
  const struct {
    const char* label;
    double vOld, vNew;
    double conductance; // at the voltage reached; 0: check `reached`
    double reached;
    bool limited;
  } cases[] = {
      {"from the off edge across: to 100 gOff", 0.0, 1.5, 1e-4, 0, true},
      {"from the on edge across: to gOn / 100", 1.0, -0.5, 1e-2, 0, true},
      {"from beyond voff to beyond von: to von", -0.5, 1.5, 0, 1.0, true},
      {"from beyond von to beyond voff: to voff", 1.5, -0.5, 0, 0.0, true},
      {"both beyond von", 1.5, 3.0, 0, 3.0, false},
      {"a small step", 0.50, 0.52, 0, 0.52, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    bool limited = false;
    // The limiter is called directly, without a load, so each row depends on its two voltages and
    // the model alone.
    const double v = limitControlVoltage(model, k.vNew, k.vOld, &limited);
    EXPECT_EQ(limited, k.limited);
    // smoothConductance takes the voltage measured from the middle of the transition, which is 0.5
    // for von 1 and voff 0.
    if (k.conductance > 0)
      EXPECT_NEAR(smoothConductance(model, v - 0.5), k.conductance, 1e-3 * k.conductance);
    else
      EXPECT_EQ(v, k.reached);
  }
}

TEST(SwitchLimiter, ALimitedLoadCountsAsNotConvergedUnlessLimitingIsOff) {
  for (double limit : {1.0, 0.0}) {
    PassiveCircuit c;
    DEVinstance* s = addSwitch(c, switchModelWith(c, {{"limit", limit}}));
    ASSERT_EQ(c.setup(), OK);
    // The counter is cleared after setup so that it holds just what the single load below adds.
    c->nonConvergedCount = 0;
    const double g = loadedConductance(c, s, 1.5);
    EXPECT_EQ(c->nonConvergedCount, limit != 0 ? 1 : 0);
    // The limited load stops at the same 1e-4 as the step from 0 to 1.5 in the test above; without
    // limiting the switch is fully on at 1.5 V.
    EXPECT_NEAR(g, limit != 0 ? 1e-4 : 1.0, 1e-3 * g);
  }
}

// vt 0.5, vh 0.1: between 0.4 and 0.6 the operating point keeps "ic".
TEST(SwitchHysteresis, TheDcStateInsideAndOutsideTheBand) {
  // At 0.55 the same voltage gives off or on depending on ic. At 0.65 and 0.35, outside the band,
  // the voltage wins over an ic that says the opposite.
  const struct {
    double vc, ic;
    bool on;
  } cases[] = {{0.55, 0, false}, {0.55, 1, true}, {0.45, 1, true}, {0.65, 0, true}, {0.35, 1, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE("vc " + std::to_string(k.vc) + ", ic " + std::to_string(k.ic));
    PassiveCircuit c;
    DEVinstance* s = addSwitch(c, switchModelWith(c, {{"vt", 0.5}, {"vh", 0.1}, {"ron", 1}, {"roff", 1e6}}));
    c.set(s, "ic", k.ic);
    ASSERT_EQ(c.setup(), OK);
    // Exact equality is meant: with hysteresis the conductance is one of two values, 1/ron or
    // 1/roff, with nothing in between.
    EXPECT_EQ(loadedConductance(c, s, k.vc), k.on ? 1.0 : 1e-6);
    EXPECT_EQ(switchInstance(s).transconductance, 0.0) << "the state does not follow the iterate smoothly";
  }
}

// A switch in its transition with a control conductance, as the harness sees it.
PassiveCircuit& transitionSwitch(PassiveCircuit& c) {
  // The gin value makes the control cells part of the matrix, and the multiplier of 2 set below
  // makes a stamp that forgets the scaling show up.
  DEVinstance* s = addSwitch(c, switchModelWith(c, {{"ron", 10}, {"roff", 1e5}, {"von", 2}, {"voff", 1},
                                                    {"gin", 1e-3}, {"mode", 2}}));
  c.set(s, "m", 2.0);
  return c;
}

// Equation 1 is P, 2 CP.
const std::vector<std::vector<double>> kBiasPoints = {{0, 1.0, 1.5}, {0, -2.0, 1.2}, {0, 3.0, 1.9}, {0, 1.0, 2.5}};

TEST(SwitchHarness, StampedJacobianIsTheDerivativeOfTheLoadedCurrents) {
  // The points include a reversed switch voltage of -2 V, and a control voltage of 2.5 V, above
  // von 2, where the switch is fully on instead of in transition.
  for (const std::vector<double>& x : kBiasPoints) {
    SCOPED_TRACE("vd " + std::to_string(x[1]) + ", vc " + std::to_string(x[2]));
    PassiveCircuit c;
    transitionSwitch(c);
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
  }
}

TEST(SwitchHarness, ThePrecisionsAgree) {
  for (const std::vector<double>& x : kBiasPoints) {
    std::vector<device_harness::Linearisation> results;
    // The run with 0 comes first and serves as the reference for the other two.
    for (int conv : {0, 3, 5}) {
      PassiveCircuit c(conv);
      transitionSwitch(c);
      ASSERT_EQ(c.setup(), OK);
      results.push_back(device_harness::linearise(c, x));
    }
    for (std::size_t k = 1; k < results.size(); ++k) {
      // The matrix tolerance is purely relative, so an entry that is zero in the reference must be
      // exactly zero in the other runs. The currents below get a tiny absolute allowance as well.
      for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
        EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-12 * std::fabs(results[0].matrix[i]));
      for (std::size_t i = 0; i < results[0].current.size(); ++i)
        EXPECT_NEAR(results[k].current[i], results[0].current[i], 1e-12 * std::fabs(results[0].current[i]) + 1e-24);
    }
  }
}

TEST(SwitchHarness, AcStampAtZeroFrequencyIsTheDcJacobian) {
  for (const std::vector<double>& x : kBiasPoints) {
    PassiveCircuit c;
    transitionSwitch(c);
    // Set before setup so that the whole preparation already runs for an AC analysis.
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, x);
  }
}

// 1 V through 1 ohm and the switch, on, with a control conductance of 1 mS
// at 2 V, and M = 3.
TEST(SwitchReadbacks, TerminalCurrentsPowerAndProbes) {
  PassiveCircuit c;
  c.voltageSource("vs", "in", "0", 2.0);
  c.set(c.add("Resistor", "r1", {"in", "p"}), "r", 1.0);
  c.voltageSource("vc", "cp", "0", 2.0);
  DEVinstance* s = addSwitch(c, switchModelWith(c, {{"ron", 1}, {"gin", 1e-3}}));
  c.set(s, "$multiplier", 3.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  // Three switches of 1 ohm in parallel make 1/3 ohm in series with the 1 ohm resistor on the 2 V
  // source, so i is 1.5 A, or 0.5 A for each switch. The expected power is then 0.25 W plus 4 mW
  // in the control path, 0.254 W.
  const double i = 2.0 / (1.0 + 1.0 / 3.0);
  EXPECT_NEAR(c.askReal(s, "IP"), i, 1e-9);
  EXPECT_NEAR(c.askReal(s, "IN"), -i, 1e-9);
  // The control current is gin times 2 V, which is 2 mA, times the multiplier.
  EXPECT_NEAR(c.askReal(s, "ICP"), 3 * 2e-3, 1e-12);
  EXPECT_NEAR(c.askReal(s, "ICN"), -3 * 2e-3, 1e-12);
  EXPECT_NEAR(c.askReal(s, "Power"), (i / 3) * (i / 3) + 2e-3 * 2, 1e-9) << "one of the three in parallel";
  passive_test::RecordingSink sink;
  // One probe is registered and the power id is refused, so the write must produce a single value
  // although the switch has four currents. Three times -2 mA gives the -6e-3 expected in slot 4.
  ASSERT_EQ(Switch_DC_dev.DEVprobeRegister(c, s, kSwitchCurrentCN, 4), OK);
  EXPECT_EQ(Switch_DC_dev.DEVprobeRegister(c, s, kSwitchParamPower, 5), E_BADPARM);
  Switch_DC_dev.DEVprobeWrite(c, c->modelLists[s->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 1u);
  EXPECT_EQ(sink.written[0].first, 4);
  EXPECT_NEAR(sink.written[0].second, -6e-3, 1e-12);
}

TEST(SwitchAudit, SmallResistancesAndTimes) {
  PassiveCircuit c;
  // Equal ron and roff are no model error, so setup succeeds and the audit gets to see both
  // values.
  addSwitch(c, switchModelWith(c, {{"ron", 1e-8}, {"roff", 1e-8}, {"td_on", 1e-13}, {"ton", 1e-13}}));
  ASSERT_EQ(c.setup(), OK);
  // Each text is the instance name, the code 7 and the condition, in the order of the tests in
  // SWITCHmodelAudit. TD_OFF and TOFF are missing because their parameters were left at the
  // defaults.
  EXPECT_EQ(c.auditFindings(),
            (std::vector<std::string>{"s1 7 ROFF < 1e-07", "s1 7 RON < 1e-07", "s1 7 TD_ON < 1e-12", "s1 7 TON < 1e-12"}));
}

TEST(SwitchConvergence, CurrentChangeAgainstItsTolerance) {
  // reltol 1e-3, abstol 1e-12: 1 mA through 1 S; a change of 2 uV fails, 0.5 uV passes.
  for (const auto& [change, fails] : {std::pair{2e-6, true}, std::pair{0.5e-6, false}}) {
    PassiveCircuit c;
    c.options().reltol = 1e-3;
    c.options().abstol = 1e-12;
    // With pointTol at zero the largest current of earlier points drops out of the tolerance,
    // which leaves reltol times the larger current plus abstol.
    c.options().pointTol = 0;
    DEVinstance* s = addSwitch(c, switchModelWith(c, {}));
    ASSERT_EQ(c.setup(), OK);
    // Current and conductance are planted by hand instead of coming from a load. At 1 S a change
    // of 2 uV is 2e-6 A against a tolerance of about 1.002e-6; 0.5 uV is 0.5e-6 A against about
    // 1.0005e-6.
    switchInstance(s).current = 1e-3;
    switchInstance(s).conductance = 1.0;
    // The solution holds the old node voltage and rhs the new one, so their difference is the
    // change under test.
    c->solution[c.node("p")] = 1e-3;
    c->rhs[c.node("p")] = 1e-3 + change;
    c->nonConvergedCount = 0;
    // The report is passed with tracing off, so the detail entry is not written and just the count
    // is observed.
    ConvTestReport report{false, false, -1};
    ASSERT_EQ(Switch_DC_dev.DEVconvTest(c->modelLists[s->model->type], c, &report, nullptr), OK);
    EXPECT_EQ(c->nonConvergedCount, fails ? 1 : 0) << change;
  }
}

} // namespace
