// Tests of the DC operating-point strategy: the first solve, each stepping
// stage on a circuit that needs it, their failure codes and events, the
// sequence option, the singular-matrix report and nodesets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "analysis/oppoint/CktOp.h"
#include "analysis/oppoint/OperatingPoint.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/RecordingRunControl.h"
#include "analysis/tests/ScriptedSolver.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

namespace {

// 100 V through 1 MΩ into a diode: the junction start is far off, and a
// limit of 6 iterations makes the first solve fail, while the steps of each
// strategy converge within it.
void buildHardDiode(EngineCircuit& c) {
  c.junctionBehindConductance(100.0, 1e-6);
  c.options().itl1 = 6;
}

// The diode equation holds at the found point within 1e-6 relative.
void expectDiodePoint(EngineCircuit& c) {
  const double vd = c.voltage("a");
  const double resistorCurrent = (100.0 - vd) * 1e-6;
  const double diodeCurrent = 1e-14 * (std::exp(vd / 0.025852) - 1.0);
  EXPECT_NEAR(diodeCurrent, resistorCurrent, 1e-6 * resistorCurrent);
}

int operatingPoint(EngineCircuit& c) {
  if (int result = setupCircuit(c))
    return result;
  return runOperatingPoint(c, nullptr, nullptr, 1, c.options().itl1, 2, false);
}

void setSequence(EngineCircuit& c, const char* sequence) { c.options().dcopSequence = sequence; }

// The events without the "Load failed" of every unconverged last iteration.
std::vector<std::string> stageEvents(Circuit* circuit) {
  std::vector<std::string> out;
  for (const std::string& e : events(circuit))
    if (e.rfind("Load failed", 0) != 0)
      out.push_back(e.back() == ';' ? e.substr(0, e.size() - 1) : e);
  return out;
}

} // namespace

TEST(OperatingPoint, FirstSolveThatConvergesNeverStartsTheSequence) {
  RecordingRunControl control;
  EngineCircuit c;
  buildHardDiode(c);
  c.options().itl1 = 100;
  ASSERT_EQ(operatingPoint(c), OK);
  expectDiodePoint(c);
  EXPECT_EQ(eventNames(c), std::vector<std::string>{"Operating point complete"});
  EXPECT_EQ(control.status.modes, (std::vector<std::string>{"JI-Iteration", "Done"}));
  EXPECT_GT(c->statistics->firstAttemptIterations, 0);
  EXPECT_EQ(c->dcopStrategy, 0);
}

// Each stage, named alone in the sequence, finds the point the first solve
// missed.
TEST(OperatingPoint, EachSteppingStageRescuesAFailedFirstSolve) {
  struct Case {
    const char* sequence;
    const char* startEvent;
    int CircuitStatistics::*iterations;
  } cases[] = {
      {"SOURCE", "Source step started", &CircuitStatistics::sourceSteppingIterations},
      {"GMIN", "GMIN step started", &CircuitStatistics::diagGminIterations},
      {"JUNCGMIN", "GMIN step started", &CircuitStatistics::juncGminIterations},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sequence);
    RecordingRunControl control;
    EngineCircuit c;
    buildHardDiode(c);
    setSequence(c, k.sequence);
    const double gminBefore = c->gmin;
    ASSERT_EQ(operatingPoint(c), OK);
    expectDiodePoint(c);
    EXPECT_EQ(stageEvents(c), (std::vector<std::string>{k.startEvent, "Operating point complete"}));
    EXPECT_GT(c->statistics->*k.iterations, 0);
    EXPECT_EQ(c->gmin, gminBefore);
    EXPECT_EQ(c->sourceFactor, 1.0);
  }
}

// The default sequence without lateral MOS devices is SOURCE|GMIN|PTA: when
// source stepping runs out of iterations, GMIN stepping follows.
TEST(OperatingPoint, DefaultSequenceGoesOnToGminWhenSourceSteppingFails) {
  RecordingRunControl control;
  EngineCircuit c;
  buildHardDiode(c);
  c.options().sourceMaxIters = 1;
  ASSERT_EQ(operatingPoint(c), OK);
  expectDiodePoint(c);
  EXPECT_EQ(stageEvents(c), (std::vector<std::string>{"Source step started",
                                                      "Iteration limit exceeded;Source Stepping", "GMIN step started",
                                                      "Operating point complete"}));
  EXPECT_EQ(control.status.modes,
            (std::vector<std::string>{"JI-Iteration", "Source Stepping", "DIAG GMIN Stepping", "Done"}));
}

TEST(OperatingPoint, StageFailureCodesAndMessages) {
  struct Case {
    const char* sequence;
    void (*configure)(OptionBlock&);
    int code;
    const char* message;
  } cases[] = {
      {"GMIN", [](OptionBlock& o) { o.gminMaxIters = 1; }, E_GMINITERLIMIT,
       "Cannot find DC operating point - Iteration limit exceeded in GMIN stepping"},
      {"GMIN", [](OptionBlock& o) { o.itl1 = 1; }, E_GMINNOCONV,
       "Cannot find DC operating point - No convergence in GMIN stepping"},
      {"SOURCE", [](OptionBlock& o) { o.sourceMaxIters = 1; }, E_SOURCEITERLIMIT,
       "Cannot find DC operating point - Iteration limit exceeded in SOURCE stepping"},
      {"SOURCE", [](OptionBlock& o) { o.itl1 = 1; }, E_SOURCENOCONV,
       "Cannot find DC operating point - No convergence in SOURCE stepping"},
      {"none", [](OptionBlock&) {}, E_DCNOCONV, "No convergence in DC analysis"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.sequence) + " " + std::to_string(k.code));
    RecordingRunControl control;
    EngineCircuit c;
    buildHardDiode(c);
    setSequence(c, k.sequence);
    k.configure(c.options());
    EXPECT_EQ(operatingPoint(c), k.code);
    EXPECT_EQ(std::string(errorCodeMessage(k.code).c_str()), k.message);
    EXPECT_EQ(stageEvents(c).back(), "Operating point failed");
    EXPECT_EQ(control.status.modes.back(), "Failed");
  }
}

// A first GMIN solve that fails ends the stage without further steps.
TEST(OperatingPoint, GminSteppingStopsAfterAFailedFirstSolve) {
  RecordingRunControl control;
  EngineCircuit c;
  buildHardDiode(c);
  setSequence(c, "GMIN");
  c.options().itl1 = 1;
  EXPECT_EQ(operatingPoint(c), E_GMINNOCONV);
  EXPECT_EQ(c->statistics->stepCount, 0);
  EXPECT_EQ(control.status.values, std::vector<double>{0.01});
}

// On a linear circuit every GMIN step converges: the value falls by 10 per
// step to below 1e-12, then 0 is tried and ends the stage.
TEST(OperatingPoint, GminSteppingEndsWithASolveAtZero) {
  RecordingRunControl control;
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 1.0);
  c.add("R", "r1", {"in", "0"}, 1.0);
  setSequence(c, "GMIN");
  c.options().noOpIter = 1;
  ASSERT_EQ(operatingPoint(c), OK);
  ASSERT_EQ(control.status.values.size(), 13u);
  for (int k = 0; k < 12; ++k)
    EXPECT_NEAR(control.status.values[static_cast<std::size_t>(k)], std::pow(10.0, -2 - k), 1e-12 * std::pow(10.0, -2 - k)) << k;
  EXPECT_EQ(control.status.values.back(), 0.0);
  EXPECT_EQ(c->statistics->stepCount, 12);
}

// Source factors 0, 0.2, 0.4 ... 1.0; a failure at 0.6 retries at 0.4 +
// 0.025, and the step grows again from there.
TEST(OperatingPoint, SourceSteppingFactorsAndRetry) {
  for (bool failAtSixTenths : {false, true}) {
    RecordingRunControl control;
    EngineCircuit c;
    c.add("V", "v1", {"in", "0"}, 1.0);
    c.add("R", "r1", {"in", "0"}, 1.0);
    setSequence(c, "SOURCE");
    c.options().noOpIter = 1;
    ASSERT_EQ(setupCircuit(c), OK);
    ScriptedSolver scripted(c);
    if (failAtSixTenths)
      scripted.failSolveNumber = 7; // two solves per converged factor: the first at 0.6
    ASSERT_EQ(runOperatingPoint(c, nullptr, nullptr, 1, 100, 2, false), OK);
    const std::vector<double> expected =
        failAtSixTenths ? std::vector<double>{0, 0.2, 0.4, 0.6, 0.425, 0.475, 0.575, 0.775, 0.975, 1.0}
                        : std::vector<double>{0, 0.2, 0.4, 0.6, 0.8, 1.0};
    ASSERT_EQ(control.status.values.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_NEAR(control.status.values[k], expected[k], 1e-12) << k;
    EXPECT_NEAR(c.voltage("in"), 1.0, 1e-12);
  }
}

TEST(OperatingPoint, SequenceOptionIsCheckedAndUnknownEntriesWarn) {
  EXPECT_TRUE(CKTvalidateDcopSequence("GMIN|PTA"));
  EXPECT_TRUE(CKTvalidateDcopSequence(""));
  EXPECT_TRUE(CKTvalidateDcopSequence("pta"));
  EXPECT_FALSE(CKTvalidateDcopSequence("PTA|GMIN"));
  {
    EngineCircuit c;
    buildHardDiode(c);
    setSequence(c, "PTA|GMIN");
    EXPECT_EQ(operatingPoint(c), ER_GENERAL);
    EXPECT_EQ(errorTexts(c),
              std::vector<std::string>{"Invalid dcopSequence option value. If PTA is present, it must be the last entry"});
  }
  {
    EngineCircuit c;
    buildHardDiode(c);
    setSequence(c, "FOO|GMIN");
    EXPECT_EQ(operatingPoint(c), OK);
    EXPECT_EQ(warningTexts(c), std::vector<std::string>{"Unrecognised DCOP method 'FOO' in DCOPSEQUENCE option"});
  }
}

TEST(OperatingPoint, NoOpIterStartsTheSequenceAtOnceAndNothingToTryIsAnError) {
  {
    EngineCircuit c;
    buildHardDiode(c);
    c.options().noOpIter = 1;
    setSequence(c, "SOURCE");
    EXPECT_EQ(operatingPoint(c), OK);
    EXPECT_EQ(c->statistics->firstAttemptIterations, 0);
    EXPECT_EQ(stageEvents(c).front(), "Source step started");
  }
  {
    EngineCircuit c;
    buildHardDiode(c);
    c.options().noOpIter = 1;
    setSequence(c, "none");
    EXPECT_EQ(operatingPoint(c), ER_GENERAL);
    EXPECT_EQ(errorTexts(c), std::vector<std::string>{"No DC operating point analysis specified"});
  }
}

TEST(OperatingPoint, JunctionGminJoinsTheDefaultWithTwoLateralMosInstances) {
  EngineCircuit c;
  c.add("M", "m1", {"a", "0"}, 1.0);
  EXPECT_FALSE(CKTuseJunctionGmin(c));
  c.add("M", "m2", {"a", "0"}, 1.0);
  EXPECT_TRUE(CKTuseJunctionGmin(c));
}

TEST(OperatingPoint, SingularMatrixIsReportedWithItsNode) {
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 1.0);
  c.add("R", "r1", {"in", "0"}, 1.0);
  c.add("I", "i1", {"in", "lost"}, 1e-3);
  EXPECT_EQ(operatingPoint(c), ER_SINGULAR);
  EXPECT_EQ(errorTexts(c),
            std::vector<std::string>{"Singular matrix\nThis may be due to a floating node or a loop of voltage "
                                     "sources and/or inductors.\nIn particular, check node/pin lost. Check also "
                                     "that there is a ground node.\n"});
  EXPECT_EQ(eventNames(c), (std::vector<std::string>{"Singular matrix", "Operating point failed"}));
}

// A device load that reports a node limit fails the first solve with a
// message, not silently.
TEST(OperatingPoint, NodeLimitFromADeviceIsReported) {
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 1.0);
  c.add("R", "r1", {"in", "0"}, 1.0);
  c.add("F", "f1", {"in", "0"}, E_NODELIMIT);
  EXPECT_EQ(operatingPoint(c), ER_GENERAL);
  EXPECT_EQ(errorTexts(c), std::vector<std::string>{"Node voltage limit exceeded"});
}

// Two transconductors with load resistors drive each other: a loop gain of 6
// makes a latch. From zero the solve finds the unstable middle point; a
// nodeset picks either stable state.
TEST(OperatingPoint, NodesetChoosesTheStateOfABistableCircuit) {
  for (double nodeset : {0.0, 1.0, -1.0}) {
    SCOPED_TRACE(nodeset);
    EngineCircuit c;
    c.add("R", "ra", {"a", "0"}, 1e-3);
    c.add("R", "rb", {"b", "0"}, 1e-3);
    c.add("T", "tab", {"a", "b"}, -3e-3, 0.5); // pushes 3 mA x tanh(2 V(a)) into b
    c.add("T", "tba", {"b", "a"}, -3e-3, 0.5);
    if (nodeset != 0.0) {
      c.nodeset("a", nodeset);
      c.nodeset("b", nodeset);
    }
    c.options().itl1 = 100;
    ASSERT_EQ(operatingPoint(c), OK);
    const double a = c.voltage("a");
    const double b = c.voltage("b");
    if (nodeset == 0.0) {
      EXPECT_NEAR(a, 0.0, 1e-12);
    } else {
      // Each side holds 3 V x tanh(2 x the other side's voltage).
      EXPECT_GT(a * nodeset, 2.9);
      EXPECT_NEAR(b, 3.0 * std::tanh(2.0 * a), 1e-9);
      EXPECT_NEAR(a, 3.0 * std::tanh(2.0 * b), 1e-9);
    }
  }
}

// The co-simulators' passes: a purely analogue circuit runs one pass.
TEST(OperatingPoint, AnalogueCircuitRunsOnePass) {
  EngineCircuit c;
  buildHardDiode(c);
  c.options().itl1 = 100;
  ASSERT_EQ(setupCircuit(c), OK);
  EXPECT_EQ(CKTopForJob(c, nullptr, nullptr, 1, 100), OK);
  EXPECT_EQ(c->opAlternation, 0);
  EXPECT_TRUE(c->opPassActive);
  expectDiodePoint(c);
}
