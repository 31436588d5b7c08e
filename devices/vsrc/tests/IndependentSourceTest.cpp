// The independent voltage and current sources in circuits: multipliers,
// series resistance, "dcop" and "infcap", the node preset, the AC load and
// the asks, variants, element setting, branch lookup and the model audit.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/AnalysisJob.h"
#include "devices/DevicePasses.h"
#include "loadservices/TranStepParams.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/load/ModeWord.h"
#include "devices/pwls/tests/PwlTestSupport.h"
#include "devices/vsrc/tests/SourceTestCircuit.h"
#include "devices/waveform/SourceParamTable.h"
#include "platform/support/YList.h"

namespace {

using source_test::SourceCircuit;

// One volt across one siemens draws 1 A in total. With a multiplier of 2 the source counts as two
// parallel copies, so the node voltage is unchanged while the branch unknown carries the current
// of a single copy.
TEST(IndependentSource, ParallelCopiesShareTheBranchCurrent) {
  for (int conv : {0, 3, 5}) {
    SourceCircuit c;
    c.options().conv = conv;
    DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
    c.set(v1, "dc", 1.0);
    c.set(v1, "$multiplier", 2.0);
    c.conductance("R1", "a", "0", 1.0);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.solve(), OK);
    EXPECT_NEAR(c.v("a"), 1.0, 1e-15) << conv;
    // The "ip" ask reads `circuit->solution`, whereas `c.v()` picks its vector by the precision
    // mode, so only the voltage is compared for every `conv`.
    if (conv != 5) {
      // The 1 A splits into 0.5 A per copy. It is negative because branch current counts from the
      // positive node through the source, and a source that delivers power drives it the other
      // way.
      EXPECT_NEAR(c.ask(v1, "ip"), -0.5, 1e-15) << "the current of one copy";
    }
  }
}

// Both factors multiply the source value: 1e-3 A * 2 * 3 = 6e-3 A, and 6e-3 A into 1e-3 S gives 6
// V.
TEST(IndependentSource, CurrentSourceScalesByMAndTheMultiplier) {
  for (int conv : {0, 5}) {
    SourceCircuit c;
    c.options().conv = conv;
    // The positive node is ground, so current flows through the source into "a" and raises it
    // above zero.
    DEVinstance* i1 = c.add("Isource", "I1", {"0", "a"});
    c.set(i1, "dc", 1e-3);
    c.set(i1, "m", 2.0);
    c.set(i1, "$multiplier", 3.0);
    c.conductance("R1", "a", "0", 1e-3);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.solve(), OK);
    EXPECT_NEAR(c.v("a"), 6.0, 1e-12) << conv;
    // Unlike the voltage source, the current source reports the total of all copies, not the
    // current of one.
    EXPECT_NEAR(c.ask(i1, "ip"), 6e-3, 1e-18);
    EXPECT_EQ(c.ask(i1, "pos_node"), c.node("0"));
    EXPECT_EQ(c.ask(i1, "neg_node"), c.node("a"));
    if (conv == 0) {
      EXPECT_NEAR(c.ask(i1, "pwr"), 6.0 * 6e-3, 1e-12);
    }
  }
}

// The source's 1 ohm and the 1 S load form an even divider, so half of the 1 V is left at "a".
TEST(IndependentSource, SeriesResistance) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "dc", 1.0);
  c.set(v1, "res", 1.0);
  c.conductance("R1", "a", "0", 1.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(), OK);
  EXPECT_NEAR(c.v("a"), 0.5, 1e-15);
  // "res" is a generic instance field. `sourceAskShared` marks such answers as real, which lets
  // `ask()` return the value through its real branch.
  EXPECT_EQ(c.ask(v1, "res"), 1.0);
}

// "dcop": a source at every operating point and an open branch in the
// transient steps; "infcap": open at the operating point, holding from time
// zero the voltage it was left with.
TEST(IndependentSource, DcopAndInfcap) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "dc", 2.0);
  c.set(v1, "dcop", 1.0);
  c.conductance("R1", "a", "0", 1.0);
  DEVinstance* i2 = c.add("Isource", "I2", {"0", "b"});
  // I2 drives 3 A into 1 S, so "b" settles at 3 V while V2 is open. The 7 V given to V2 differs on
  // purpose: it would show if V2 were driving the node.
  c.set(i2, "dc", 3.0);
  DEVinstance* v2 = c.add("Vsource", "V2", {"b", "0"});
  c.set(v2, "dc", 7.0);
  c.set(v2, "infcap", 1.0);
  c.conductance("R2", "b", "0", 1.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solve(LoadMode(1, 1)), OK);
  EXPECT_NEAR(c.v("a"), 2.0, 1e-15);
  EXPECT_NEAR(c.v("b"), 3.0, 1e-15) << "infcap is open at the operating point";
  // `VSRCaccept` captures the voltage only when the time is exactly 0, so the time is set
  // explicitly before the call.
  c->time = 0.0;
  ASSERT_EQ(Vsource_dev.DEVaccept(c, c->modelLists[c.database().findDevice("Vsource")], false, nullptr), OK);
  // The accepted point has replaced the user's 7 V with the solved 3 V, taken as positive minus
  // negative node voltage.
  EXPECT_EQ(vsrc(v2).waveform.dcValue, 3.0);
  c->analysisMode = AnalysisTran;
  // The second load uses the transient mode word. V1 is now open, so R1 pulls "a" to 0, while V2
  // drives the captured voltage.
  ASSERT_EQ(c.solve(LoadMode(2, 1)), OK);
  EXPECT_NEAR(c.v("a"), 0.0, 1e-15) << "dcop is open in the transient";
  EXPECT_NEAR(c.v("b"), 3.0, 1e-15) << "infcap now holds 3 V";
  // At 3 V, R2 takes exactly the 3 A that I2 supplies, which leaves nothing for V2's branch.
  EXPECT_NEAR(c.ask(v2, "ip"), 0.0, 1e-15);
}

// Nothing is loaded or solved here: the checked voltages come from the `DEVsetMode` calls alone. A
// source with one grounded terminal and no series resistance determines its other node, so that
// node can be preset before the first iteration.
TEST(IndependentSource, GroundedSourcePresetsItsOtherNode) {
  SourceCircuit c;
  DEVinstance* up = c.add("Vsource", "V1", {"a", "0"});
  c.set(up, "dc", 4.0);
  DEVinstance* down = c.add("Vsource", "V2", {"0", "b"});
  c.set(down, "dc", 5.0);
  DEVinstance* floating = c.add("Vsource", "V3", {"c", "d"});
  c.set(floating, "dc", 6.0);
  DEVinstance* resistive = c.add("Vsource", "V4", {"e", "0"});
  c.set(resistive, "dc", 6.0);
  c.set(resistive, "res", 2.0);
  ASSERT_EQ(c.setup(), OK);
  c->mode = modeDcOp;
  for (DEVinstance* v : {up, down, floating, resistive})
    Vsource_dev.DEVsetMode(c, v, false, c);
  EXPECT_EQ(c->solution[c.node("a")], 4.0);
  // V2 has its positive terminal on ground, so the other node lies 5 V below it.
  EXPECT_EQ(c->solution[c.node("b")], -5.0);
  // With neither terminal grounded, 6 V fixes only the difference between "c" and "d", and "c"
  // keeps its zero.
  EXPECT_EQ(c->solution[c.node("c")], 0.0);
  // V4 is grounded, but its node also depends on the current through "res", so it is not preset.
  EXPECT_EQ(c->solution[c.node("e")], 0.0);
}

TEST(IndependentSource, AcStimulusAndAsksInAcOutput) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "dc", 1.0);
  // Magnitude 2 at a phase of 90 degrees is 0 + 2j, so the real part of "a" must vanish and the
  // imaginary part must be 2.
  c.set(v1, "ac", std::vector<double>{2.0, 90.0});
  c.conductance("R1", "a", "0", 1.0);
  DEVinstance* i1 = c.add("Isource", "I1", {"0", "b"});
  c.set(i1, "acmag", 3.0);
  c.set(i1, "m", 2.0);
  c.conductance("R2", "b", "0", 1.0);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.solveAc(), OK);
  EXPECT_NEAR(static_cast<double>(c->rhs[c.node("a")]), 0.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(c->rhsImag[c.node("a")]), 2.0, 1e-15);
  // The AC magnitude scales with "m" as the DC value does: 3 * 2 = 6 A into 1 S gives 6 V.
  EXPECT_NEAR(static_cast<double>(c->rhs[c.node("b")]), 6.0, 1e-15);
  // The asks judge AC output by `sweepAnalysisType`, not by the `analysisMode` set above, so this
  // field must be set before the refusals can be seen.
  c->sweepAnalysisType = AnalysisAC;
  IFparamValue out;
  // `devif_AskInstance` is called directly because `c.ask()` expects every ask to succeed.
  EXPECT_EQ(devif_AskInstance(c, v1, SRC_IP, &out), E_ASKCURRENT);
  EXPECT_EQ(devif_AskInstance(c, v1, SRC_PWR, &out), E_ASKPOWER);
  EXPECT_EQ(devif_AskInstance(c, i1, SRC_PWR, &out), E_ASKPOWER);
  ASSERT_EQ(devif_AskInstance(c, i1, SRC_IP, &out), OK);
  EXPECT_EQ(out.kind, 3) << "a complex answer";
}

TEST(IndependentSource, VariantsStartWithTheirKind) {
  SourceCircuit c;
  DEVinstance* pulse = c.add("vpulse", "V1", {"a", "0"});
  EXPECT_EQ(c.set(pulse, "val1", 5.0), OK);
  // The rise time is the coefficient at index 3, so setting it makes the list four long, which is
  // the "order" asked for below.
  EXPECT_EQ(c.set(pulse, "rise", 1e-6), OK);
  EXPECT_EQ(c.ask(pulse, "function"), wavePulse);
  EXPECT_EQ(c.ask(pulse, "order"), 4);
  DEVinstance* plain = c.add("Vsource", "V2", {"b", "0"});
  // The call still returns OK although a DC source has no pulse list to store the value in. Only
  // the unchanged order shows that it was ignored.
  EXPECT_EQ(c.set(plain, "val1", 5.0), OK);
  EXPECT_EQ(c.ask(plain, "order"), 0) << "ignored on a DC source";
  DEVinstance* sine = c.add("isine", "I1", {"c", "0"});
  EXPECT_EQ(c.ask(sine, "function"), waveSine);
}

// An element outside the list is refused and changes nothing.
TEST(IndependentSource, ElementsOutsideTheListAreRefused) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "pulse", std::vector<double>{0, 1, 2});
  IFparamValue value;
  value.setReal(9.0);
  const IFparamInfo* info = nullptr;
  // The id is looked up by hand because `c.set()` passes -1 as the index, which addresses the
  // whole parameter and not one element.
  c.database().instanceParamByName("pulse", v1->model->type, &info);
  EXPECT_EQ(CKTsetInstanceParam(c, v1, info->id, &value, 1), OK);
  // The list has elements 0 to 2, so index 3 is the first one outside it. The write must neither
  // extend the list nor undo the earlier change at index 1.
  EXPECT_NE(CKTsetInstanceParam(c, v1, info->id, &value, 3), OK);
  EXPECT_EQ(vsrc(v1).waveform.coefficients, (std::vector<double>{0, 9, 2}));
}

TEST(IndependentSource, BranchLookupCreatesTheBranchOnce) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  // The lookup runs before setup, as happens when another device refers to this source's current
  // first, so it has to create the branch equation itself.
  const int branch = devif_FindBranch(c, v1->name);
  EXPECT_GT(branch, 0);
  CKTnode* node = nullptr;
  ASSERT_EQ(CKTfindNodeByName(c, &node, "V1#p"), OK);
  EXPECT_EQ(node->number, branch);
  EXPECT_EQ(Vsource_dev.DEVfindBranch(c, v1->model, "v1", nullptr), branch) << "names compare ignoring case";
  // An unknown name gives 0, which cannot be mistaken for a branch because real ones are positive.
  EXPECT_EQ(Vsource_dev.DEVfindBranch(c, v1->model, "V7", nullptr), 0);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(c.ask(v1, "branch"), branch) << "setup keeps the branch made earlier";
}

TEST(IndependentSource, ModelAuditFindsEdgesTooShort) {
  SourceCircuit c;
  DEVinstance* pulse = c.add("Vsource", "V1", {"a", "0"});
  // Only the rise time at index 3, 1e-13, is below the audit limit of 9.99e-13. The later times,
  // 1e-9 and 1e-6, are above it, so this source yields one finding.
  c.set(pulse, "pulse", std::vector<double>{0, 1, 0, 1e-13, 1e-9, 1e-6, 1e-5});
  DEVinstance* pwl = c.add("Vsource", "V2", {"b", "0"});
  std::vector<double> points;
  // All 20 points share the time 1e-6, which makes 19 steps of zero length, more than the audit
  // reports for one instance.
  for (int i = 0; i < 20; ++i) {
    points.push_back(1e-6);
    points.push_back(i);
  }
  c.set(pwl, "pwl", points);
  // Before preparation a pulse list may hold only its two levels.
  DEVinstance* shortList = c.add("Vsource", "V3", {"c", "0"});
  c.set(shortList, "pulse", std::vector<double>{0, 1});
  YList<AuditEntry> findings;
  ASSERT_EQ(CKTmodelAudit(c, &findings), OK);
  int rise = 0, steps = 0, others = 0;
  for (const AuditEntry& e : findings) {
    if (e.instanceName == "V1" && e.parameterName == "RiseTime" && e.condition == "RiseTime < 1e-12")
      ++rise;
    else if (e.instanceName == "V2" && e.parameterName == "StepTime @1e-06" && e.condition == "StepTime < 1e-12")
      ++steps;
    else
      ++others;
    EXPECT_EQ(e.code, 7);
  }
  EXPECT_EQ(rise, 1);
  // The audit stops at `kMostStepFindings`, so 11 of the 19 short steps are reported.
  EXPECT_EQ(steps, 11);
  // V3 must add nothing: its list ends before index 3, so the audit skips the edge checks instead
  // of reading past the end.
  EXPECT_EQ(others, 0);
}

TEST(IndependentSource, PwlFileParameter) {
  pwl_test::TempFile file("source_pairs.txt");
  file.write("0 1\n1m 3\n");
  SourceCircuit c;
  DEVinstance* i1 = c.add("Isource", "I1", {"0", "a"});
  const std::string path = file.path();
  // Setting the file parameter also turns the DC source into a PWL one, as the "function" ask
  // confirms.
  EXPECT_EQ(c.setText(i1, "pwlfile", path.c_str()), OK);
  EXPECT_EQ(c.ask(i1, "function"), wavePwl);
  EXPECT_EQ(c.setText(i1, "pwlfile", "/no/such/file"), E_FILEOPENFAIL);
}

} // namespace

namespace {

// A transient job that keeps step settings, as the running transient does.
class StepSettingsJob final : public JOB, public TransientStepAccess {
public:
  explicit StepSettingsJob(Circuit* circuit) : JOB(circuit) {}
  bool isFinalStep(Circuit*) override { return false; }
  int getAnalysisType() override { return AnalysisTran; }
  double minStep() const override { return params.minStep; }
  void limitMaxStep(double) override {}
  bool useInitialConditions() const override { return false; }
  int targetBreakId() const override { return -1; }
  // Returns the job's own record, so a test can change `params` between runs and the next history
  // reset sees the new values.
  TranStepParams* stepSettings() override { return &params; }
  TranStepParams params;
};

// Every transient start prepares the waveforms with that run's settings, also
// after an operating point prepared them with the defaults.
TEST(IndependentSource, TransientStartPreparesWithTheRunsSettings) {
  SourceCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "pulse", std::vector<double>{0, 1});
  DEVinstance* i1 = c.add("Isource", "I1", {"0", "b"});
  c.set(i1, "sin", std::vector<double>{0, 1});
  ASSERT_EQ(c.setup(), OK);
  double value = 0;
  // `valueAtZero` prepares the waveform, which fills the missing coefficients from default step
  // settings: a rise time of 2e-5 and a sine frequency of 1e3.
  vsrc(v1).waveform.valueAtZero(c, "V1", &value);
  isrc(i1).waveform.valueAtZero(c, "I1", &value);
  EXPECT_EQ(vsrc(v1).waveform.coefficients[3], 2e-5);
  EXPECT_EQ(isrc(i1).waveform.coefficients[2], 1e3);
  StepSettingsJob job(c);
  c->currentJob = &job;
  // The missing rise time becomes `tstep` and the missing frequency 1 / `tstop`. For 1e-9 the stop
  // time is 1e-6 and the frequency 1e6. The second pass shows that values filled in by an earlier
  // run are not taken for the user's own.
  for (double tstep : {1e-9, 1e-7}) {
    job.params.tstep = tstep;
    job.params.tstop = 1000 * tstep;
    EXPECT_EQ(CKTresetHistory(c, false), OK);
    EXPECT_EQ(vsrc(v1).waveform.coefficients[3], tstep);
    EXPECT_DOUBLE_EQ(isrc(i1).waveform.coefficients[2], 1 / (1000 * tstep));
  }
  // The job is destroyed before the circuit, being declared after it, so the circuit must not keep
  // pointing to it.
  c->currentJob = nullptr;
}

TEST(IndependentSource, PwlsMessagesNameTheKindOfSource) {
  SourceCircuit c;
  for (const char* name : {"V1", "I1"}) {
    DEVinstance* s = c.add(name[0] == 'V' ? "Vsource" : "Isource", name, {"a", "0"});
    char text[] = "1 + y";
    RefArray<char*> items(1);
    items[0] = text;
    IFparamValue value;
    value.setStringVector(items);
    // Setting the malformed expression succeeds; the error is reported only later, during setup.
    ASSERT_EQ(devif_SetInstanceParam(c, "pwls", s, &value, -1), OK);
  }
  c.conductance("R1", "a", "0", 1.0);
  // The temperature pass inside `setup()` hands each waveform the kind of its source for use in
  // messages. The result is not checked because the errors are expected.
  c.setup();
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Voltage source 'V1': PWLS error: Number expected: 1 +y",
                                                  "Current source 'I1': PWLS error: Number expected: 1 +y"}));
}

} // namespace
