// The controlled sources E, F, G and H on linear circuits solved through the
// real solver: gains against closed forms in every precision, the multiplier
// rules, the output conductance, the currents in AC output and the error
// texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kernel/AnalysisJob.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/vsrc/tests/SourceTestCircuit.h"

namespace {

using source_test::SourceCircuit;

// "conv" 0 is double, 3 80-bit, 5 binary128.
constexpr int kPrecisions[] = {0, 3, 5};

// 10 V over 1 kOhm and 3 kOhm gives 7.5 V; E doubles it into 2 kOhm; F sends
// 3 x the source current into 1 kOhm; H turns that current into volts; G
// draws 1 mS x V(mid) through 500 Ohm.
TEST(ControlledSource, GainsAgainstClosedFormsInEveryPrecision) {
  for (int conv : kPrecisions) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    SourceCircuit c;
    c.options().conv = conv;
    DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
    c.set(v1, "dc", 10.0);
    c.conductance("R1", "in", "mid", 1e-3);
    c.conductance("R2", "mid", "0", 1.0 / 3000);
    DEVinstance* e1 = c.add("VCVS", "E1", {"e", "0", "mid", "0"});
    c.set(e1, "gain", 2.0);
    c.conductance("RE", "e", "0", 1.0 / 2000);
    DEVinstance* f1 = c.add("CCCS", "F1", {"f", "0"});
    c.setText(f1, "control", "V1");
    c.set(f1, "gain", 3.0);
    c.conductance("RF", "f", "0", 1e-3);
    DEVinstance* h1 = c.add("CCVS", "H1", {"h", "0"});
    c.setText(h1, "control", "V1");
    c.set(h1, "gain", 100.0);
    c.conductance("RH", "h", "0", 1e-3);
    DEVinstance* g1 = c.add("VCCS", "G1", {"0", "g", "mid", "0"});
    c.set(g1, "gain", 1e-3);
    c.conductance("RG", "g", "0", 1.0 / 500);
    ASSERT_EQ(c.setup(), OK) << (c.errors().empty() ? "" : c.errors().front());
    ASSERT_EQ(c.solve(), OK);

    const double current = -2.5e-3; // the branch current of V1 (into p)
    EXPECT_NEAR(c.v("mid"), 7.5, 1e-12);
    EXPECT_NEAR(c.v("e"), 15.0, 1e-12);
    EXPECT_NEAR(c.v("f"), -3 * current * 1e3, 1e-12) << "F draws gain x I from p into n";
    EXPECT_NEAR(c.v("h"), 100 * current, 1e-12);
    EXPECT_NEAR(c.v("g"), 1e-3 * 7.5 * 500, 1e-12);
    if (conv != 5) {
      EXPECT_NEAR(c.ask(v1, "ip"), current, 1e-15);
      EXPECT_NEAR(c.ask(e1, "ip"), -15.0 / 2000, 1e-15);
      EXPECT_NEAR(c.ask(f1, "ip"), 3 * current, 1e-15);
      EXPECT_NEAR(c.ask(g1, "ip"), 1e-3 * 7.5, 1e-15);
      EXPECT_NEAR(c.ask(e1, "pwr"), 15.0 * -15.0 / 2000, 1e-12);
    }
  }
}

TEST(ControlledSource, MultiplierRules) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
  c.set(v1, "dc", 1.0);
  c.conductance("R1", "in", "0", 1.0);
  // CCCS: "m" and the multiplier of 0 act as 1.
  DEVinstance* f0 = c.add("CCCS", "F0", {"a", "0"});
  c.setText(f0, "control", "V1");
  c.set(f0, "gain", 1.0);
  c.set(f0, "m", 0.0);
  DEVinstance* f2 = c.add("CCCS", "F2", {"b", "0"});
  c.setText(f2, "control", "V1");
  c.set(f2, "gain", 1.0);
  c.set(f2, "m", 2.0);
  c.set(f2, "$multiplier", 3.0);
  // VCCS: an "m" of 0 gives no gain; "m" 2 with the multiplier 3 six times.
  DEVinstance* g0 = c.add("VCCS", "G0", {"0", "c", "in", "0"});
  c.set(g0, "gain", 1.0);
  c.set(g0, "m", 0.0);
  DEVinstance* g6 = c.add("VCCS", "G6", {"0", "d", "in", "0"});
  c.set(g6, "gain", 1.0);
  c.set(g6, "m", 2.0);
  c.set(g6, "$multiplier", 3.0);
  // VCVS accepts "$multiplier" and ignores it; CCVS refuses it.
  DEVinstance* e1 = c.add("VCVS", "E1", {"e", "0", "in", "0"});
  c.set(e1, "gain", 1.0);
  EXPECT_EQ(c.set(e1, "$multiplier", 4.0), OK);
  DEVinstance* h1 = c.add("CCVS", "H1", {"h", "0"});
  EXPECT_EQ(c.set(h1, "$multiplier", 4.0), E_BADPARM);
  c.setText(h1, "control", "V1");
  c.set(h1, "gain", 1.0);
  for (const char* n : {"a", "b", "c", "d", "e", "h"})
    c.conductance((std::string("R") + n).c_str(), n, "0", 1.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  const double i = -1.0;
  EXPECT_NEAR(c.v("a"), -i, 1e-12);
  EXPECT_NEAR(c.v("b"), -6 * i, 1e-12);
  EXPECT_NEAR(c.v("c"), 0.0, 1e-12);
  EXPECT_NEAR(c.v("d"), 6.0, 1e-12);
  EXPECT_NEAR(c.v("e"), 1.0, 1e-12);
  EXPECT_NEAR(c.v("h"), i, 1e-12);
}

TEST(ControlledSource, OutputConductanceAndPspiceGmin) {
  SourceCircuit c;
  c.options().pspiceGmin = 1;
  c->gmin = 1e-6;
  DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
  c.set(v1, "dc", 1.0);
  // The conductance given its own "gout" of 0 gets no gmin.
  c.set(c.conductance("R1", "in", "0", 1.0), "gout", 0.0);
  DEVinstance* f1 = c.add("CCCS", "F1", {"0", "a"});
  c.setText(f1, "control", "V1");
  c.set(f1, "gain", 1.0);
  DEVinstance* g1 = c.add("VCCS", "G1", {"0", "b", "in", "0"});
  c.set(g1, "gain", 1e-3);
  c.set(g1, "gout", 1e-3);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  // F1 pushes -1 A into "a" through gmin alone; G1 pushes 1 mA into 1 mS.
  EXPECT_NEAR(c.v("a"), -1.0 / 1e-6, 1e-6);
  EXPECT_NEAR(c.v("b"), 1.0, 1e-12);
  EXPECT_EQ(c.ask(f1, "gout"), 1e-6);
  const CapacitorSetupData* batch = CKTcapSetupData(c);
  int named = 0;
  for (const CapacitorElemDef& def : batch->conductances)
    named += def.name && (std::string(def.name) == "F1_gout" || std::string(def.name) == "G1_gout");
  EXPECT_EQ(named, 2);
}

TEST(ControlledSource, ErrorTexts) {
  SourceCircuit c;
  c.add("VCVS", "E1", {"a", "a", "b", "0"});
  DEVinstance* e2 = c.add("VCVS", "E2", {"c", "0", "b", "0"});
  c.setText(e2, "control", "Nobody");
  DEVinstance* e3 = c.add("VCVS", "E3", {"d", "0", "b", "0"});
  c.setText(e3, "control", "G1");
  c.add("VCCS", "G1", {"b", "0", "b", "0"});
  c.add("CCCS", "F1", {"e", "0"});
  DEVinstance* f2 = c.add("CCCS", "F2", {"e", "0"});
  c.setText(f2, "control", "Vnone");
  DEVinstance* v1 = c.add("Vsource", "V1", {"f", "f"});
  DEVinstance* h1 = c.add("CCVS", "H1", {"g", "g"});
  c.setText(h1, "control", "V1");
  c.add("CCVS", "H2", {"k", "0"});
  (void)v1;
  EXPECT_EQ(c.setup(), ER_GENERAL);
  std::vector<std::string> expected = {
      "Instance 'V1': shorted voltage source",
      "Instance 'E1': shorted voltage controlled voltage source",
      "Instance 'E2': Controlling device 'Nobody' not found",
      "Instance 'E3': Controlling device 'G1' must have two terminals",
      "Instance 'F1': controlling source not specified",
      "Instance 'F2': unknown controlling source 'Vnone'",
      "Instance 'H1': shorted current controlled voltage source",
      "Instance 'H2': controlling source not specified",
  };
  std::vector<std::string> errors = c.errors();
  std::sort(errors.begin(), errors.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(errors, expected);
  // A shorted source still gets its branch.
  CKTnode* branch = nullptr;
  EXPECT_EQ(CKTfindNodeByName(c, &branch, "V1#p"), OK);
  EXPECT_EQ(CKTfindNodeByName(c, &branch, "E1#p"), OK);
}

TEST(ControlledSource, ControlGivenByATwoTerminalInstance) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
  c.set(v1, "dc", 2.0);
  c.conductance("R1", "in", "0", 1.0);
  DEVinstance* e1 = c.add("VCVS", "E1", {"out", "0", "0", "0"});
  c.set(e1, "gain", 3.0);
  c.setText(e1, "control", "V1");
  c.conductance("R2", "out", "0", 1.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  EXPECT_NEAR(c.v("out"), 6.0, 1e-12);
}

} // namespace

namespace {

// In AC output the current outputs answer complex values from the AC
// solution; the branch sources refuse, as their current is an unknown.
TEST(ControlledSource, CurrentsInAcOutput) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"in", "0"});
  c.set(v1, "ac", std::vector<double>{1.0, 90.0});
  c.conductance("R1", "in", "0", 1.0);
  DEVinstance* f1 = c.add("CCCS", "F1", {"0", "a"});
  c.setText(f1, "control", "V1");
  c.set(f1, "gain", 2.0);
  c.conductance("RA", "a", "0", 1.0);
  DEVinstance* g1 = c.add("VCCS", "G1", {"0", "b", "in", "0"});
  c.set(g1, "gain", 3.0);
  c.conductance("RB", "b", "0", 1.0);
  DEVinstance* e1 = c.add("VCVS", "E1", {"e", "0", "in", "0"});
  c.set(e1, "gain", 1.0);
  c.conductance("RE", "e", "0", 1.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solveAc(), OK);
  c->sweepAnalysisType = AnalysisAC;
  auto complexAsk = [&](DEVinstance* instance, const char* param) {
    IFparamValue out;
    const IFparamInfo* info = nullptr;
    c.database().instanceParamByName(param, instance->model->type, &info);
    EXPECT_EQ(devif_AskInstance(c, instance, info->id, &out), OK) << param;
    EXPECT_EQ(out.kind, IF_VALUE_COMPLEX);
    double parts[2];
    std::memcpy(parts, out.payload.words, sizeof parts);
    return std::make_pair(parts[0], parts[1]);
  };
  // V(in) = j, so the branch current of V1 is -j.
  const auto f = complexAsk(f1, "ip");
  EXPECT_NEAR(f.first, 0.0, 1e-15);
  EXPECT_NEAR(f.second, -2.0, 1e-15);
  const auto g = complexAsk(g1, "ip");
  EXPECT_NEAR(g.second, 3.0, 1e-15);
  IFparamValue out;
  EXPECT_EQ(devif_AskInstance(c, e1, 8, &out), E_ASKCURRENT);
  EXPECT_EQ(devif_AskInstance(c, e1, 12, &out), E_ASKPOWER);
  EXPECT_EQ(devif_AskInstance(c, f1, 8, &out), E_ASKPOWER);
}

} // namespace
