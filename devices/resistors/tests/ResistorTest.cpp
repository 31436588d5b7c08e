// The basic resistor: registration, the choice of batched, conductance or
// branch form, temperature laws, its messages, DC, AC and noise against closed
// forms, the incremental right-hand side and the binary128 load.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/resistors/Resistor.h"
#include "devicetypes/DeviceLetterTable.h"
#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;

namespace {

constexpr double kBoltzmann = 1.3806226e-23;

RESinstance& fields(DEVinstance* instance) { return resInstance(instance); }

bool contains(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& s : list)
    if (s.find(text) != std::string::npos)
      return true;
  return false;
}

TEST(Resistor, RegistersResAndRAsTheDefaultOfItsLetter) {
  const ModelMapEntry* res = PassiveCircuit::mapEntry("res");
  const ModelMapEntry* r = PassiveCircuit::mapEntry("R");
  ASSERT_TRUE(res && r);
  EXPECT_EQ(res->internalName, "Resistor");
  EXPECT_EQ(r->internalName, "Resistor");
  EXPECT_FALSE(res->isLetterDefault);
  EXPECT_TRUE(r->isLetterDefault);
  EXPECT_EQ(r->lineKind, lineKindFromLetter('R'));
}

// Which of the three forms setup chooses.
TEST(Resistor, FormChoice) {
  enum Form { Batched, Conductance, Branch };
  struct Case {
    const char* label;
    double resistance; // < 0: not given
    double resThresh;
    double acRes; // < 0: not given
    bool flickerModel;
    bool shorted;
    bool expression;
    bool sensitivity;
    Form form;
  };
  const Case cases[] = {
      {"plain 1k", 1e3, 1e-6, -1, false, false, false, false, Batched},
      {"zero", 0, 1e-6, -1, false, false, false, false, Branch},
      {"at threshold", 1e-6, 1e-6, -1, false, false, false, false, Branch},
      {"above threshold", 2e-6, 1e-6, -1, false, false, false, false, Batched},
      {"raised threshold", 1.0, 2.0, -1, false, false, false, false, Branch},
      {"acRes 0", 1e3, 1e-6, 0, false, false, false, false, Branch},
      {"acRes 2k", 1e3, 1e-6, 2e3, false, false, false, false, Conductance},
      {"model kf", 1e3, 1e-6, -1, true, false, false, false, Conductance},
      {"sensitivity job", 1e3, 1e-6, -1, false, false, false, true, Conductance},
      {"zero with expression", 0, 1e-6, -1, false, false, true, false, Conductance},
      {"zero shorted", 0, 1e-6, -1, false, true, false, false, Conductance},
      {"shorted 1k", 1e3, 1e-6, -1, false, true, false, false, Batched},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    c.options().resThresh = t.resThresh;
    DEVmodel* model = c.model("Resistor", "rm");
    if (t.flickerModel) {
      ASSERT_EQ(c.setModel(model, "kf", 0.0), OK);
    }
    DEVinstance* r = c.add(model, "r1", {"1", t.shorted ? "1" : "2"});
    if (t.resistance >= 0) {
      ASSERT_EQ(c.set(r, "resistance", t.resistance), OK);
    }
    if (t.acRes >= 0) {
      ASSERT_EQ(c.set(r, "acRes", t.acRes), OK);
    }
    if (t.expression) {
      IFparamValue e;
      e.setExpression("a+b");
      ASSERT_EQ(devif_SetInstanceParam(c, "tc1", r, &e, -1), OK);
    }
    if (t.sensitivity)
      c->analysisMode = AnalysisSensitivity;
    c.setup();
    const RESinstance& f = fields(r);
    EXPECT_EQ(f.useBranch, t.form == Branch);
    EXPECT_EQ(f.batchHandle >= 0, t.form == Batched);
    EXPECT_EQ(r->excludedFromLoad, t.form == Batched);
    EXPECT_EQ(resRare(f).branch != 0, t.form == Branch);
    // A resistor that loads itself finds its cells in its rare fields; a
    // batched one has neither.
    EXPECT_EQ(f.rare && f.rare->cells[resPP], t.form != Batched);
  }
}

TEST(Resistor, ZeroResistanceIsAnExactShortInEveryPrecision) {
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE(conv);
    PassiveCircuit c(conv);
    c.voltageSource("v1", "1", "0", 10.0);
    DEVinstance* r1 = c.add("Resistor", "r1", {"1", "2"});
    DEVinstance* r0 = c.add("Resistor", "r0", {"2", "3"});
    DEVinstance* r2 = c.add("Resistor", "r2", {"3", "0"});
    c.set(r1, "r", 1e3);
    c.set(r0, "resistance", 0.0);
    c.set(r2, "value", 3e3);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_EQ(c.v("2"), c.v("3")); // no voltage across the short
    EXPECT_NEAR(c.v("3"), 7.5, 1e-12);
    EXPECT_NEAR(c.v(resRare(fields(r0)).branch), 2.5e-3, 1e-15); // its branch carries the current
    EXPECT_TRUE(c.warnings().empty());
    EXPECT_EQ(c.askReal(r0, "rr"), 0.0);
    EXPECT_NEAR(c.askReal(r2, "ip"), 2.5e-3, 1e-15);
    EXPECT_NEAR(c.askReal(r2, "in"), -2.5e-3, 1e-15);
    EXPECT_NEAR(c.askReal(r2, "pwr"), 7.5 * 2.5e-3, 1e-14);
    EXPECT_NEAR(c.askReal(r1, "rr"), 1e3, 1e-9);
  }
}

TEST(Resistor, TemperatureLaws) {
  const double nominal = 300.15;
  struct Case {
    const char* label;
    double dT;
    double tc1, tc2; // instance coefficients (NaN: not given)
    double modelTc1, modelTc2, tce;
    double factor;
  };
  const double none = std::nan("");
  const Case cases[] = {
      {"model tc1 and tc2", 20, none, none, 1e-3, 1e-5, none, 1 + 20e-3 + 400e-5},
      {"instance overrides model", 20, 2e-3, none, 1e-3, 0, none, 1 + 40e-3},
      {"tce", 10, 5e-3, none, 0, 0, 1.0, std::pow(1.01, 10)},
      {"below nominal", -50, 1e-3, 1e-6, 0, 0, none, 1 - 50e-3 + 2500e-6},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    DEVmodel* model = c.model("Resistor", "rm");
    c.setModel(model, "tc1", t.modelTc1);
    c.setModel(model, "tc2", t.modelTc2);
    if (!std::isnan(t.tce))
      c.setModel(model, "tce", t.tce);
    DEVinstance* r = c.add(model, "r1", {"1", "0"});
    c.set(r, "resistance", 1e3);
    if (!std::isnan(t.tc1))
      c.set(r, "tc1", t.tc1);
    if (!std::isnan(t.tc2))
      c.set(r, "tc2", t.tc2);
    c->temperature = nominal + t.dT;
    ASSERT_EQ(c.setup(), OK);
    EXPECT_NEAR(fields(r).conductance, 1.0 / (1e3 * t.factor), 1e-15) << t.factor;
  }
}

TEST(Resistor, TcVectorTempDtempAndModelTemperatures) {
  PassiveCircuit c;
  DEVmodel* model = c.model("Resistor", "rm");
  DEVmodel* hot = c.model("Resistor", "hot");
  c.setModel(hot, "t_abs", 100.0);
  DEVinstance* r1 = c.add(model, "r1", {"1", "0"});
  DEVinstance* r2 = c.add(model, "r2", {"1", "0"});
  DEVinstance* r3 = c.add(hot, "r3", {"1", "0"});
  DEVinstance* r4 = c.add(model, "r4", {"1", "0"});
  for (DEVinstance* r : {r1, r2, r3, r4})
    c.set(r, "r", 1e3);
  EXPECT_EQ(c.set(r1, "tc", {1e-3, 2e-5}), OK);
  EXPECT_EQ(c.set(r2, "tc", {3e-3}), OK);
  EXPECT_EQ(c.set(r4, "tc", {1.0, 2.0, 3.0}), E_BADPARM);
  EXPECT_EQ(c.set(r1, "temp", 57.0), OK);
  EXPECT_EQ(c.set(r1, "dtemp", 10.0), OK); // not applied: "temp" was given
  EXPECT_EQ(c.set(r2, "dtemp", 10.0), OK);
  EXPECT_EQ(c.set(r3, "dtemp", 5.0), OK);
  c->temperature = 300.15;
  ASSERT_EQ(c.setup(), OK);

  EXPECT_EQ(resRare(fields(r1)).tc1, 1e-3);
  EXPECT_EQ(resRare(fields(r1)).tc2, 2e-5);
  EXPECT_EQ(resRare(fields(r2)).tc2, 0.0);
  EXPECT_NEAR(c.askReal(r1, "temp"), 57.0, 1e-12);
  EXPECT_NEAR(c.askReal(r2, "temp"), 37.0, 1e-12);
  EXPECT_NEAR(c.askReal(r3, "temp"), 105.0, 1e-12);
  EXPECT_NEAR(fields(r1).conductance, 1e-3 / (1 + 30e-3 + 900 * 2e-5), 1e-15);
  EXPECT_NEAR(fields(r2).conductance, 1e-3 / (1 + 30e-3), 1e-15);
}

// A divider of 1 kΩ over 1 kΩ with tc1 = 1e-2 on the lower one, batched or
// loading itself, solved at 27 °C and again after a temperature pass at
// 127 °C: the lower resistor becomes 2 kΩ (V2 = 10 * 2/3) and keeps its form.
TEST(Resistor, ANewTemperaturePassReachesTheSolution) {
  for (bool batched : {true, false}) {
    SCOPED_TRACE(batched ? "batched" : "loads itself");
    PassiveCircuit c;
    c.voltageSource("v1", "1", "0", 10.0);
    c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 1e3);
    DEVinstance* r2 = c.add("Resistor", "r2", {"2", "0"});
    c.set(r2, "r", 1e3);
    c.set(r2, "tc1", 1e-2);
    if (!batched)
      c.set(r2, "acRes", 1e3);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("2"), 5.0, 1e-12);
    c->temperature = 300.15 + 100;
    ASSERT_EQ(c.temperaturePass(), OK);
    EXPECT_EQ(fields(r2).batchHandle >= 0, batched);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("2"), 10.0 * 2 / 3, 1e-12);
  }
}

TEST(Resistor, NegativeResistanceAtTemperatureIsReportedAndLoaded) {
  PassiveCircuit c;
  DEVinstance* r = c.add("Resistor", "r1", {"1", "0"});
  c.set(r, "resistance", 1e3);
  c.set(r, "tc1", -0.1);
  c->temperature = 320.15; // dT = 20: factor -1
  ASSERT_EQ(c.setup(), OK);
  EXPECT_NEAR(fields(r).conductance, -1e-3, 1e-18);
  EXPECT_EQ(c.warnings(), std::vector<std::string>{"Resistor 'r1': Resistance is negative at temperature 47"});
}

TEST(Resistor, ZeroWithAnExpressionBecomesOneMicroOhm) {
  PassiveCircuit c;
  DEVinstance* r = c.add("Resistor", "r1", {"1", "0"});
  c.set(r, "resistance", 0.0);
  IFparamValue e;
  e.setExpression("a+b");
  ASSERT_EQ(devif_SetInstanceParam(c, "tc1", r, &e, -1), OK);
  c.setup();
  EXPECT_EQ(fields(r).resistance, 1e-6);
  EXPECT_NEAR(fields(r).conductance, 1e6, 1e-6);
  EXPECT_TRUE(contains(c.warnings(), "Instance 'r1': Resistance=0, set to 1E-6"));
}

TEST(Resistor, GeometryGivesTheResistanceAndMissingGeometryFailsTheTemperaturePass) {
  PassiveCircuit c;
  DEVmodel* model = c.model("Resistor", "sheet");
  c.setModel(model, "rsh", 100.0);
  DEVinstance* good = c.add(model, "r1", {"1", "0"});
  DEVinstance* bad = c.add(model, "r2", {"1", "0"});
  c.set(good, "l", 10e-6);
  c.set(good, "w", 2e-6);
  c.set(bad, "l", 10e-6);
  EXPECT_EQ(c.setup(), ER_GENERAL);
  EXPECT_NEAR(fields(good).resistance, 500.0, 1e-9);
  EXPECT_NEAR(fields(good).conductance, 1.0 / 500.0, 1e-15);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'r2': Resistance not specified"});
}

TEST(Resistor, ShortedTerminalsCarryNoConductance) {
  for (double resistance : {1e3, 0.0}) {
    PassiveCircuit c;
    DEVinstance* r = c.add("Resistor", "r1", {"1", "1"});
    c.set(c.add("Resistor", "r2", {"1", "0"}), "resistance", 1e3);
    c.set(r, "resistance", resistance);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(fields(r).conductance, 0.0);
    EXPECT_EQ(resAcConductance(r), 0.0);
    EXPECT_EQ(resRare(fields(r)).branch, 0);
    EXPECT_TRUE(c.errors().empty() && c.warnings().empty());
  }
}

// 1 V AC over 1 kΩ into 2 kΩ: DC always divides 1:2 (3 V gives 2 V); in AC
// an AC resistance of 2 kΩ divides 1:1 and one of 0 is a short. "ip" in AC is
// the DC conductance times the AC voltage; "pwr" in AC is no answer.
TEST(Resistor, AcResistanceActsInAcOnly) {
  struct Case {
    double acRes;
    double acVoltage;
  };
  for (const Case t : {Case{2e3, 0.5}, Case{0.0, 1.0}}) {
    SCOPED_TRACE(t.acRes);
    PassiveCircuit c;
    c.voltageSource("v1", "1", "0", 3.0, 1.0);
    DEVinstance* r1 = c.add("Resistor", "r1", {"1", "2"});
    DEVinstance* r2 = c.add("Resistor", "r2", {"2", "0"});
    c.set(r1, "resistance", 1e3);
    c.set(r1, "ac", t.acRes);
    c.set(r2, "resistance", 2e3);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("2"), 2.0, 1e-12);
    ASSERT_EQ(c.acPoint(1e3), OK);
    const double v2 = static_cast<double>(c->rhs[c.node("2")]);
    EXPECT_NEAR(v2, t.acVoltage, 1e-12);
    const std::complex<double> ip = c.ask(r1, "ip").complexValue();
    EXPECT_NEAR(ip.real(), (1.0 - v2) / 1e3, 1e-15);
    EXPECT_NEAR(ip.imag(), 0.0, 1e-18);
    int status = OK;
    c.ask(r1, "pwr", &status);
    EXPECT_EQ(status, E_ASKPOWER);
  }
}

// Thermal noise 4kTG of the AC conductance at the output, and flicker noise
// kf V^2 / f, for a resistor whose transfer to the output is 1.
TEST(Resistor, NoiseIsFourKTGPlusFlicker) {
  PassiveCircuit c;
  DEVmodel* model = c.model("Resistor", "noisy");
  c.setModel(model, "kf", 1e-12);
  c.setModel(model, "ef", 1.0);
  DEVinstance* r = c.add(model, "r1", {"1", "0"});
  DEVinstance* batched = c.add("Resistor", "r2", {"1", "0"});
  c.set(r, "resistance", 1e3);
  c.set(r, "acRes", 2e3);
  c.set(batched, "resistance", 5e3);
  ASSERT_EQ(c.setup(), OK);
  resEnsureRare(r)->voltage = 2.0;
  c->rhs[c.node("1")] = 1;
  c->rhsImag[c.node("1")] = 0;
  const double f = 100.0;
  c->omega = 2 * M_PI * f;
  r->word = 0;
  batched->word = 3;
  RefArray<double> outputs(6);
  double total = 0;
  ASSERT_EQ(Resistor_dev.DEVnoise(0, 0, c->modelLists[model->type], c, &outputs, &total), OK);
  const double thermal = 4 * kBoltzmann * 300.15 / 2e3;
  const double flicker = 1e-12 * 4.0 / f;
  EXPECT_NEAR(outputs[0], std::sqrt(thermal), 1e-6 * std::sqrt(thermal));
  EXPECT_NEAR(outputs[1], std::sqrt(flicker), 1e-9 * std::sqrt(flicker));
  EXPECT_NEAR(outputs[2], std::sqrt(thermal + flicker), 1e-9 * std::sqrt(flicker));
  const double batchedThermal = 4 * kBoltzmann * 300.15 / 5e3;
  EXPECT_NEAR(outputs[3], std::sqrt(batchedThermal), 1e-6 * std::sqrt(batchedThermal));
  EXPECT_NEAR(total, thermal + flicker + batchedThermal, 1e-6 * (thermal + flicker));
}

// An unbatched 1 kΩ resistor with 1 V across it writes -1 mA into its P row
// and +1 mA into its N row in the incremental form, nothing in the standard.
TEST(Resistor, IncrementalFormWritesTheResidual) {
  for (int incremental : {0, 1}) {
    PassiveCircuit c;
    c.options().enableIncrementalIteration = incremental;
    DEVinstance* r = c.add("Resistor", "r1", {"1", "2"});
    c.set(c.add("Resistor", "r2", {"2", "0"}), "resistance", 1e3);
    c.set(r, "resistance", 1e3);
    c.set(r, "acRes", 1e3); // loads itself
    ASSERT_EQ(c.setup(), OK);
    c->solution[c.node("1")] = 3.0;
    c->solution[c.node("2")] = 2.0;
    c->mode = 0x10;
    std::fill(c->rhs, c->rhs + 3, 0.0L);
    ASSERT_EQ(RESinstLoad(c, r, 0, &Resistor_dev), OK);
    EXPECT_NEAR(static_cast<double>(c->rhs[c.node("1")]), incremental ? -1e-3 : 0.0, 1e-18);
    EXPECT_NEAR(static_cast<double>(c->rhs[c.node("2")]), incremental ? 1e-3 : 0.0, 1e-18);
  }
}

// The parameters kept out of the instance record: each reads back what was
// set, under its alias too, while a resistor that sets none reads the table's
// defaults and holds no rare fields at all (nor does a batched one in a
// binary128 setup); the setup after a set applies the value.
TEST(Resistor, RareParametersReadBackAndStayOutOfPlainRecords) {
  struct Case {
    const char* name;
    const char* readAs; // the name asked after the set
    double value;
    double unsetDefault;
  };
  const Case cases[] = {
      {"tc1", "tc1", 2e-3, 0.0},     {"value_1", "tc1", 3e-3, 0.0}, {"tc2", "tc2", 4e-5, 0.0},
      {"value_2", "tc2", 5e-5, 0.0}, {"acRes", "acRes", 2e3, 0.0},  {"ac", "acRes", 3e3, 0.0},
      {"l", "l", 2e-6, 0.0},         {"w", "w", 1e-6, 0.0},         {"scale", "scale", 2.0, 1.0},
      {"dtemp", "dtemp", 7.0, 0.0},
  };
  for (int conv : {0, 5}) {
    for (const Case& t : cases) {
      SCOPED_TRACE(std::string(t.name) + " conv " + std::to_string(conv));
      PassiveCircuit c(conv);
      c.voltageSource("v1", "1", "0", 1.0);
      DEVinstance* set = c.add("Resistor", "r1", {"1", "2"});
      DEVinstance* plain = c.add("Resistor", "r2", {"2", "0"});
      c.set(set, "resistance", 1e3);
      c.set(plain, "resistance", 1e3);
      ASSERT_EQ(c.set(set, t.name, t.value), OK);
      ASSERT_EQ(c.setup(), OK);
      EXPECT_EQ(c.askReal(set, t.readAs), t.value);
      EXPECT_EQ(c.askReal(plain, t.readAs), t.unsetDefault);
      EXPECT_NE(fields(set).rare, nullptr);
      EXPECT_EQ(fields(plain).rare, nullptr) << "a plain resistor is batched";
    }
  }
  // A scale of 2 halves the conductance; a given scale of 0 counts as 1.
  for (double scale : {2.0, 0.0}) {
    PassiveCircuit c;
    c.voltageSource("v1", "1", "0", 1.0);
    DEVinstance* r = c.add("Resistor", "r1", {"1", "0"});
    c.set(r, "resistance", 1e3);
    c.set(r, "scale", scale);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(fields(r).conductance, scale == 0 ? 1e-3 : 1e-3 / scale);
    EXPECT_EQ(c.askReal(r, "scale"), scale == 0 ? 1.0 : scale);
  }
}

// The same divider of batched, self-loading and branch-form resistors solved
// in the three precisions and both forms: binary128 agrees with the 80-bit
// result to its rounding, and the branch-form resistor stamps the same
// binary128 cells as the 80-bit ones.
TEST(Resistor, Binary128LoadEqualsTheDoubleLoad) {
  std::vector<double> results;
  for (int incremental : {0, 1})
    for (int conv : {0, 3, 5}) {
      SCOPED_TRACE(std::to_string(conv) + (incremental ? " incremental" : ""));
      PassiveCircuit c(conv);
      c.options().enableIncrementalIteration = incremental;
      c.voltageSource("v1", "1", "0", 1.0);
      DEVinstance* r1 = c.add("Resistor", "r1", {"1", "2"});
      DEVinstance* r2 = c.add("Resistor", "r2", {"2", "3"});
      DEVinstance* r3 = c.add("Resistor", "r3", {"3", "0"});
      c.set(r1, "resistance", 1e3);
      c.set(r2, "resistance", 1e-6); // branch form
      c.set(r3, "resistance", 3e3);
      c.set(r3, "acRes", 3e3); // loads itself
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      const double expected = 3e3 / (4e3 + 1e-6);
      EXPECT_NEAR(c.v("3"), expected, 1e-15);
      results.push_back(c.v("3"));
      if (conv == 5) {
        const RESinstance& f = fields(r2);
        for (int k = 0; k < resEntryCount; ++k)
          ASSERT_NE(resRare(f).quadCells[k], nullptr) << k;
        // The divider of the conductances in use, 1/R formed in double, solved
        // in binary128: V3 = g1 / (g1 + g3 + g1 Reff g3).
        const Quad g1 = 1.0 / 1e3, g3 = 1.0 / 3e3, reff = 1.0 / fields(r2).conductance;
        const Quad exact = g1 / (g1 + g3 + g1 * reff * g3);
        EXPECT_LT(static_cast<double>(fabsq(c.vQuad(c.node("3")) - exact)), 1e-32);
      }
    }
  for (double r : results)
    EXPECT_NEAR(r, results[0], 1e-15);
}

TEST(Resistor, QuadCellsAreLookedUpAgainAfterANewSetup) {
  PassiveCircuit c(5);
  c.voltageSource("v1", "1", "0", 2.0);
  DEVinstance* r1 = c.add("Resistor", "r1", {"1", "2"});
  DEVinstance* r2 = c.add("Resistor", "r2", {"2", "0"});
  c.set(r1, "resistance", 1e3);
  c.set(r1, "acRes", 1e3);
  c.set(r2, "resistance", 1e3);
  c.set(r2, "acRes", 1e3);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CKTresetCircuit(c);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("2"), 1.0, 1e-15);
  }
}

} // namespace
