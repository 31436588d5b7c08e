// The capacitor models CAP1 and CAP3: registration and tables, the inner
// nodes and their collapse check, the initial condition forced through a
// branch or a resistance, readbacks cached until the next load, probes and
// the audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;

namespace {

// Builds small circuits around the two capacitor models and compares voltages, currents and
// internal fields with values worked out by hand. Most tests set parameters first, then run setup,
// then solve, because setup is where inner nodes and branches are decided. The helper here gives
// direct access to an instance's fields, used to check results that no readback shows and to plant
// a state that parameters alone would not produce. The transient test depends on the sequence of
// its steps, since it follows one stored current from load to load.
CAP1instance& fields(DEVinstance* instance) { return cap13Instance(instance); }

TEST(Cap1Cap3, TablesDifferOnlyInTheVoltageCoefficients) {
  const Cap13Tables cap1 = cap13Tables(true), cap3 = cap13Tables(false);
  EXPECT_EQ(cap1.instanceCount, 24);
  EXPECT_EQ(cap3.instanceCount, 22);
  EXPECT_EQ(cap1.modelCount, 10);
  EXPECT_EQ(cap3.modelCount, 8);
  // j advances only on rows that both tables share, so the loop checks order as well as content.
  // Skipping "vc1" and "vc2" accounts for the difference between 24 and 22 rows.
  for (int k = 0, j = 0; k < cap1.instanceCount; ++k) {
    const std::string keyword = cap1.instance[k].keyword;
    if (keyword == "vc1" || keyword == "vc2")
      continue;
    EXPECT_EQ(keyword, cap3.instance[j++].keyword);
  }
  for (const char* type : {"CAP1", "CAP3"}) {
    const ModelMapEntry* entry = PassiveCircuit::mapEntry(type);
    ASSERT_TRUE(entry) << type;
    EXPECT_EQ(entry->internalName, type);
  }
}

TEST(Cap1Cap3, InnerNodesExistOnlyWhenNeeded) {
  PassiveCircuit c;
  DEVinstance* plain = c.add("CAP3", "c1", {"1", "0"});
  DEVinstance* withEsr = c.add("CAP3", "c2", {"1", "0"});
  DEVinstance* withBranch = c.add("CAP1", "c3", {"1", "0"});
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e3);
  c.set(withEsr, "esr", 10.0);
  c.set(withBranch, "branch", 1.0);
  ASSERT_EQ(c.setup(), OK);
  // Without a series resistance the inner node is the positive terminal itself, and a branch node
  // of 0 means that there is no branch. The branch alone does not create an inner node either, as
  // the last check shows.
  EXPECT_EQ(fields(plain).innerNode, fields(plain).posNode);
  EXPECT_EQ(fields(plain).branchNode, 0);
  EXPECT_EQ(fields(withEsr).innerNode, c.node("c2#PP"));
  EXPECT_EQ(fields(withBranch).branchNode, c.node("c3#BR"));
  EXPECT_EQ(fields(withBranch).innerNode, fields(withBranch).posNode);
}

TEST(Cap1Cap3, AKnownInnerNodeWithoutSeriesResistanceIsReported) {
  PassiveCircuit c;
  DEVinstance* cap = c.add("CAP3", "c1", {"1", "0"});
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e3);
  // Written before setup, so that setup meets an inner node already in place while "esr" has not
  // been set.
  fields(cap).innerNode = c.node("c1#PP"); // as a nodeset on the inner node leaves it
  EXPECT_EQ(c.setup(), ER_GENERAL);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'c1': 'ESR==0' is not valid for this device.\nThis is "
                                                 "possibly caused by a nodeset/initial condition\nattached to an "
                                                 "internal node"});
}

// 5 V through 1 kΩ onto a capacitor with "ic" 2 V at the operating point.
TEST(Cap1Cap3, InitialConditionForcing) {
  struct Case {
    const char* label;
    int initCondMode;
    int icmode; // -1: not given
    int analysisMode;
    bool ic;
    double branch; // NaN: not given
    double sourceFactor;
    double expected;
  };
  // NaN marks an absent branch because 0 is itself a value that could be set. It compares unequal
  // even to itself, hence the isnan test below.
  const double none = std::nan("");
  // An open capacitor carries no current, so node 2 sits at the full 5 V; a voltage source pins it
  // to "ic". For icmode 2 the node balances 5 V through 1 kΩ against 2 V through icRes = 0.5 Ω:
  // 4.005 / 2.001, about 2.0015 V. With a source factor of 0.5 the forced 2 V becomes 1 V.
  const Case cases[] = {
      {"icmode 0: open", 0, -1, AnalysisDCOP, true, none, 1, 5.0},
      {"initCondMode 1: voltage source", 1, -1, AnalysisDCOP, true, none, 1, 2.0},
      {"icmode 1 scaled by source stepping", 0, 1, AnalysisDCOP, true, none, 0.5, 1.0},
      {"icmode 2: through icRes", 0, 2, AnalysisDCOP, true, none, 1, (5e-3 + 2.0 / 0.5) / (1e-3 + 1 / 0.5)},
      {"icmode 2 without ic", 0, 2, AnalysisDCOP, false, none, 1, 5.0},
      {"DC sweep: nothing forced", 1, -1, AnalysisDCTransfer, true, none, 1, 5.0},
      {"branch without ic forces 0", 0, -1, AnalysisDCOP, false, 1.0, 1, 0.0},
  };
  for (const char* device : {"CAP1", "CAP3"})
    for (const Case& t : cases) {
      SCOPED_TRACE(std::string(device) + " " + t.label);
      PassiveCircuit c;
      c.options().initCondMode = t.initCondMode;
      c.options().icRes = 0.5;
      DEVinstance* v = c.voltageSource("v1", "1", "0", 5.0);
      c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 1e3);
      DEVinstance* cap = c.add(device, "c1", {"2", "0"});
      c.set(cap, "c", 1e-6);
      // Optional parameters are set only where the case names them, so the remaining cases
      // exercise the path for a parameter that was not given.
      if (t.ic)
        c.set(cap, "ic", 2.0);
      if (t.icmode >= 0)
        c.set(cap, "icmode", t.icmode);
      if (!std::isnan(t.branch))
        c.set(cap, "branch", t.branch);
      c->analysisMode = t.analysisMode;
      ASSERT_EQ(c.setup(), OK);
      c->sourceFactor = t.sourceFactor;
      // Dividing by the factor keeps the source at 5 V after its own scaling: 10 V times 0.5. What
      // the factor changes in the result is then the forced initial condition alone.
      source(v).value = 5.0 / t.sourceFactor; // the test source scales itself
      ASSERT_EQ(c.operatingPoint(), OK);
      EXPECT_NEAR(c.v("2"), t.expected, 1e-12);
    }
}

TEST(Cap1Cap3, TcVectorAndTemperature) {
  PassiveCircuit c;
  DEVmodel* model = c.model("CAP1", "cm");
  c.setModel(model, "tnom", 50.0);
  DEVinstance* cap = c.add(model, "c1", {"1", "0"});
  c.set(cap, "c", 1e-6);
  EXPECT_EQ(c.set(cap, "tc", {1e-3, 1e-5}), OK);
  // A vector of three is refused and must leave the two coefficients set before it untouched,
  // which the capacitance checked below confirms.
  EXPECT_EQ(c.set(cap, "tc", {1.0, 2.0, 3.0}), E_BADPARM);
  c->temperature = 273.15 + 60; // dT = 10 from the model's tnom
  ASSERT_EQ(c.setup(), OK);
  // The factor is 1 + 10 * (1e-3 + 1e-4) = 1.011, so 1.011e-6 is expected.
  EXPECT_NEAR(fields(cap).capTemp, 1e-6 * (1 + 10 * (1e-3 + 1e-5 * 10)), 1e-21);
}

// The currents of one load are computed on the first ask and kept until the
// next load; probes write the same current; AC currents are jωC V.
TEST(Cap1Cap3, CurrentsProbesAndAcReadbacks) {
  PassiveCircuit c;
  DEVinstance* i = c.currentSource("i1", "0", "1", 0.0, 1e-3);
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e3);
  DEVinstance* cap = c.add("CAP3", "c1", {"1", "0"});
  c.set(cap, "c", 1e-6);
  c.set(cap, "$multiplier", 2.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.transientOperatingPoint(), OK);
  c.beginTransient();
  // Raised only after the operating point, so that the step that follows has a change to charge
  // the capacitor with.
  source(i).value = 1e-3;
  c->sweepAnalysisType = AnalysisTran;
  ASSERT_EQ(c.step(1e-5, true), OK);
  // What the source delivers and the resistor does not take flows into the capacitor. This is the
  // total for both parallel capacitors, so the multiplier needs no separate factor.
  const double expected = 1e-3 - c.v("1") / 1e3;
  EXPECT_NEAR(c.askReal(cap, "IP"), expected, 1e-12);
  fields(cap).linCurrent = 1.0; // not read again until the next load
  EXPECT_NEAR(c.askReal(cap, "IP"), expected, 1e-12);
  EXPECT_NEAR(c.askReal(cap, "IN"), -expected, 1e-12);

  ASSERT_EQ(c.step(1e-5, false), OK);
  // The second step loads the device again, so the planted 1.0 must be gone and the current must
  // follow the new voltage.
  const double next = 1e-3 - c.v("1") / 1e3;
  EXPECT_NEAR(c.askReal(cap, "IP"), next, 1e-12);
  EXPECT_EQ(CAP3_dev.DEVprobeRegister(c, cap, kCap13CurrentP, 4), OK);
  EXPECT_EQ(CAP3_dev.DEVprobeRegister(c, cap, kCap13CurrentN, 5), OK);
  // Power cannot be probed. The refused request must leave no trace, which is why exactly two
  // values are expected in the sink below.
  EXPECT_EQ(CAP3_dev.DEVprobeRegister(c, cap, kCap13ParamPower, 6), E_BADPARM);
  RecordingSink sink;
  CAP3_dev.DEVprobeWrite(c, c->modelLists[cap->model->type], &sink, nullptr);
  ASSERT_EQ(sink.written.size(), 2u);
  EXPECT_EQ(sink.written[0].first, 4);
  EXPECT_NEAR(sink.written[0].second, next, 1e-12);
  EXPECT_NEAR(sink.written[1].second, -next, 1e-12);

  const double omega = 1e3;
  ASSERT_EQ(c.acPoint(omega), OK);
  const std::complex<double> v(static_cast<double>(c->rhs[1]), static_cast<double>(c->rhsImag[1]));
  const std::complex<double> ip = c.ask(cap, "IP").complexValue();
  // With a multiplier of 2 and 1e-6 each, the admittance at omega = 1e3 is j * 2e-3.
  EXPECT_NEAR(std::abs(ip - std::complex<double>(0, omega * 2e-6) * v), 0.0, 1e-15); // two in parallel
  // Exact equality is fair here, because changing a sign involves no rounding.
  EXPECT_EQ(c.ask(cap, "IN").complexValue(), -ip);
}

TEST(Cap1Cap3, AuditFindsOutOfRangeCapacitances) {
  PassiveCircuit c;
  DEVinstance* negative = c.add("CAP1", "cneg", {"1", "0"});
  DEVinstance* large = c.add("CAP3", "cbig", {"1", "0"});
  c.set(negative, "c", -1.0);
  c.set(large, "c", 11.0);
  // The findings are compared in order, with "cbig" first although it was added second. The values
  // lie on either side of the permitted range, -1 below 0 and 11 above 10, and no setup is run
  // before the audit.
  EXPECT_EQ(c.auditFindings(), (std::vector<std::string>{"cbig 8 CAPACITANCE > 10", "cneg 7 CAPACITANCE < 0"}));
}

} // namespace
