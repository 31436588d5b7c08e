// Tests of the load pass: linear circuits solved through the real solvers in
// one Newton step, the mode word, nodeset and initial-condition forcing, and
// the failure paths of the device loads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/Variable.h"
#include "kernel/expr/VariableContext.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/load/LoadPass.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/LoadPassTestCircuit.h"

using namespace load_test;

namespace {

// One Newton step: load, order and factor, solve, in the circuit's precision.
// Exact for linear circuits.
int solveLinear(Circuit* circuit, const LoadMode& mode) {
  // The load comes first because it fills the matrix and right-hand side that the factoring and
  // the solve work on. A non-zero code from it or from the factoring goes straight back to the
  // caller, so nothing is solved from a failed step.
  if (int result = loadCircuit(circuit, 0, false, mode))
    return result;
  // loadLinear picks its cells by this same precision mode, so the factoring and the solve must
  // follow it too. With the wrong choice they would work on cells and vectors that took no stamps.
  const bool quad = circuit->precisionMode == PrecisionQuad;
  if (int result = circuit->solver->orderAndFactor(circuit->matrix, 1e-13, 1e-3, 0.0, true, quad))
    return result;
  if (quad)
    circuit->solver->solveQuad(circuit->matrix, circuit->rhsQuad, circuit->solutionQuad, true);
  else
    circuit->solver->solve(circuit->matrix, circuit->rhs, circuit->solution, true);
  return OK;
}

// Reads the vector that solveLinear filled for the circuit's precision and narrows the entry to
// double. Given a branch node it returns a current, since the branch unknowns sit in the same
// vector.
double voltage(Circuit* circuit, int node) {
  if (circuit->precisionMode == PrecisionQuad)
    return static_cast<double>(circuit->solutionQuad[node]);
  return static_cast<double>(circuit->solution[node]);
}

// One combination of options. The test copies the fields into the circuit's options before setup,
// because setup is where the solver is chosen.
struct SolverCase {
  const char* spSolver;
  int conv;
  int mnaPreorder;
  int useDcMatrix;
};

// Every solver with every precision it takes ("conv" 5 and 7 are binary128,
// which only the KLU solver has), every MNA preorder and both DC matrix forms.
std::vector<SolverCase> solverCases() {
  // "default" and "KLU" take four conv values each and "ksparse" takes two. These ten pairs times
  // three preorders and two DC matrix forms give 60 cases.
  std::vector<SolverCase> cases;
  for (const char* solver : {"default", "KLU", "ksparse"})
    for (int conv : {0, 3, 5, 7}) {
      if ((conv == 5 || conv == 7) && std::string(solver) == "ksparse")
        continue;
      for (int preorder : {0, 1, 2})
        for (int dc : {0, 1})
          cases.push_back({solver, conv, preorder, dc});
    }
  return cases;
}

} // namespace

// A 10 V source over 1 kΩ and 3 kΩ gives 7.5 V at the middle; a
// transconductance of 10 mS from there into 100 Ω gives -7.5 V; a voltage gain
// of 2 from there gives 15 V over 2 kΩ.
TEST(LoadPass, LinearCircuitSolvesExactlyWithEverySolver) {
  for (const SolverCase& s : solverCases()) {
    SCOPED_TRACE(std::string(s.spSolver) + " conv " + std::to_string(s.conv) + " preorder " +
                 std::to_string(s.mnaPreorder) + " dc " + std::to_string(s.useDcMatrix));
    LoadCircuit c(4);
    // The branch rows are requested before the devices are added, because a source's node list
    // must already hold the index of its branch row.
    const int branchV = c.node("v1#branch");
    const int branchE = c.node("e1#branch");
    c.add("LV", "v1", {1, 0, branchV}, 10.0);
    c.add("LR", "r1", {1, 2}, 1.0 / 1000);
    c.add("LR", "r2", {2, 0}, 1.0 / 3000);
    // The stamp puts +0.01 in row 3, column 2, so the current leaves node 3. Its row reads 0.01 *
    // 7.5 + v3 / 100 = 0, which is why v3 comes out negative.
    c.add("LG", "g1", {3, 0, 2, 0}, 0.01);
    c.add("LR", "r3", {3, 0}, 1.0 / 100);
    c.add("LE", "e1", {4, 0, 2, 0, branchE}, 2.0);
    c.add("LR", "r4", {4, 0}, 1.0 / 2000);
    c.options().spSolver = s.spSolver;
    c.options().conv = s.conv;
    c.options().spMnaPreorder = s.mnaPreorder;
    c.options().spUseDcMatrix = s.useDcMatrix;
    c->analysisMode = 1;
    ASSERT_EQ(c.setupForLoad(), OK);
    ASSERT_EQ(solveLinear(c, LoadMode(1, 1)), OK);
    EXPECT_NEAR(voltage(c, 1), 10.0, 1e-12 * 10);
    EXPECT_NEAR(voltage(c, 2), 7.5, 1e-12 * 7.5);
    EXPECT_NEAR(voltage(c, 3), -7.5, 1e-12 * 7.5);
    EXPECT_NEAR(voltage(c, 4), 15.0, 1e-12 * 15);
    EXPECT_NEAR(voltage(c, branchV), -10.0 / 4000, 1e-12 * 2.5e-3); // source current, into the + node
    // Row 4 sums the resistor current and the branch current to zero: 15 V over 2 kΩ is 7.5 mA, so
    // the branch carries -7.5 mA.
    EXPECT_NEAR(voltage(c, branchE), -15.0 / 2000, 1e-12 * 7.5e-3);
  }
}

TEST(LoadPass, ModeWordFromLoadMode) {
  struct Case {
    int mode;
    int initMode;
    bool initFixFlag;
    bool snapshot;
    bool useIc;
    std::uint32_t word;
  };
  // The fix flag takes the place of initJunction and initSmallSignal but is added beside
  // initPredict. An init mode of 9 or a mode of 9 contributes no bits, while the other half of the
  // word is still formed. Initial-condition use and snapshot restore each add one bit.
  const Case cases[] = {
      {1, 2, false, false, false, modeDcOp | initJunction},
      {1, 2, true, false, false, modeDcOp | initFix},
      {1, 1, false, false, false, modeDcOp | initFloat},
      {2, 4, false, false, false, modeTransient | initTransient},
      {2, 5, false, false, false, modeTransient | initPredict},
      {2, 5, true, false, false, modeTransient | initFix | initPredict},
      {3, 3, false, false, false, modeAc | initSmallSignal},
      {3, 3, true, false, false, modeAc | initFix},
      {4, 1, false, false, true, modeTransientOp | initFloat | modeUseIc},
      {5, 1, false, false, false, 0x50 | initFloat},
      {5, 1, false, true, false, 0x50 | initFloat | modeSnapshotRestore},
      {1, 9, false, false, false, modeDcOp},
      {9, 1, false, false, false, initFloat},
      {0, 0, false, false, false, 0},
  };
  for (const Case& c : cases) {
    LoadMode mode(c.mode, c.initMode);
    mode.initFix = c.initFixFlag;
    mode.snapshotRestore = c.snapshot;
    EXPECT_EQ(CKTmodeWord(mode, c.useIc), c.word) << c.mode << " " << c.initMode << " fix " << c.initFixFlag;
  }
}

TEST(LoadPass, ApplyLoadModeTellsEveryInstanceOfTheActiveTypes) {
  LoadCircuit c(2);
  c.add("P1", "a", {1, 0});
  c.add("P1", "b", {2, 0});
  c.add("P0", "c", {1, 2});
  c.options().conv = 7;
  ASSERT_EQ(c.setupForLoad(), OK);
  // The probes' setup calls write to the same log, so it is emptied here to leave only the mode
  // entries.
  passLog().clear();
  EXPECT_EQ(CKTapplyLoadMode(c, LoadMode(1, 2)), OK);
  EXPECT_EQ(c->mode, modeDcOp | initJunction);
  // probeSetMode logs the mode it finds in the circuit, so these entries also show that the new
  // word is stored before the instances are told. The ":q" comes from the binary128 precision that
  // conv 7 selects.
  const std::string word = std::to_string(modeDcOp | initJunction);
  EXPECT_EQ(passLog(), (std::vector<std::string>{"mode:a:q:" + word, "mode:b:q:" + word, "mode:c:q:" + word}));
}

TEST(LoadPass, LoadClearsExactlyTheEquationsAndGround) {
  LoadCircuit c(2);
  c.add("LR", "r1", {1, 2}, 1.0);
  c.add("LR", "r2", {2, 0}, 1.0);
  ASSERT_EQ(c.setupForLoad(), OK);
  const int n = c->solver->getSize(c->matrix);
  ASSERT_EQ(n, 2);
  // The resistors write nothing to the right-hand side, so the zeros expected below can only come
  // from the load's clearing. The loop includes n because entry 0 is ground and the equations are
  // 1 to n.
  for (int i = 0; i <= n; ++i)
    c->rhs[i] = 5;
  ASSERT_EQ(loadCircuit(c, -1, false, LoadMode(1, 1)), OK);
  for (int i = 0; i <= n; ++i)
    EXPECT_EQ(c->rhs[i], 0) << i;
  EXPECT_EQ(*c->solver->getElement(c->matrix, 2, 2, false), 2); // reloaded, not accumulated
}

namespace {

// Node 1 with a 0.5 S conductance to ground and a nodeset of 2 V.
struct NodesetCircuit {
  explicit NodesetCircuit(int conv = 0) {
    c.add("LR", "r1", {1, 0}, 0.5);
    CKTnode* node = c.nodeRecord("1");
    node->nodesetGiven = 1;
    node->ensureRare().nodesetValue = 2.0;
    c.options().conv = conv;
    c->analysisMode = 1;
    // A fatal ASSERT returns from its function and does not compile in a constructor, so a failed
    // setup is only recorded here and the test carries on.
    EXPECT_EQ(c.setupForLoad(), OK);
  }
  Real80 rhs() { return c->rhs[1]; }
  Real80 diagonal() { return *c->solver->getElement(c->matrix, 1, 1, false); }
  // Members are built before the constructor body runs, so node "1" already exists when the
  // resistor and the nodeset refer to it.
  LoadCircuit c{1};
};

} // namespace

TEST(LoadPass, JunctionStartForcesNodesetsScaledBySourceStepping) {
  NodesetCircuit n;
  // 4 Ω gives a forcing conductance of 0.25 S beside the resistor's 0.5 S. The source factor
  // scales only the 2 V target, to 1 V, and leaves the conductance as it is.
  n.c.options().nodeSetRes = 4.0;
  n.c->sourceFactor = 0.5;
  ASSERT_EQ(solveLinear(n.c, LoadMode(1, 2)), OK);
  // This is read after solveLinear has factored the matrix, so it relies on the solver in use
  // keeping the loaded values apart from its factors.
  EXPECT_EQ(n.diagonal(), Real80(0.75));
  // 1 V times G = 0.25 S into 0.75 S.
  EXPECT_NEAR(voltage(n.c, 1), 1.0 / 3.0, 1e-15);
}

TEST(LoadPass, NonPositiveForcingResistanceMeansOneSiemens) {
  for (double resistance : {0.0, -3.0, 2.0}) {
    NodesetCircuit n;
    n.c.options().nodeSetRes = resistance;
    LoadMode mode(1, 1);
    // Init mode 1 alone forces no nodeset here, so the flag is what brings the forcing in.
    // Resistances 0 and -3 give a right-hand side of 2 and a diagonal of 1.5; 2 Ω gives 1 and 1.
    mode.initFix = true;
    ASSERT_EQ(loadCircuit(n.c, 0, false, mode), OK);
    const double g = resistance > 0 ? 1 / resistance : 1.0;
    EXPECT_EQ(n.rhs(), Real80(2.0 * g)) << resistance;
    EXPECT_EQ(n.diagonal(), Real80(0.5 + g)) << resistance;
  }
}

TEST(LoadPass, FloatingLoadOutsidePseudoTransientForcesNothing) {
  NodesetCircuit n;
  ASSERT_EQ(loadCircuit(n.c, 0, false, LoadMode(1, 1)), OK);
  EXPECT_EQ(n.rhs(), 0);
  EXPECT_EQ(n.diagonal(), Real80(0.5));
}

TEST(LoadPass, NodesetFadesOverThePseudoTransientRamp) {
  struct Case {
    double elapsed;
    double conductance;
  };
  // The conductance is 1 minus elapsed time over ramp time, held at zero once the ramp is over:
  // 0.025 of 0.1 leaves 0.75 S. The 2 V target does not fade, so the right-hand side is then 1.5.
  const Case cases[] = {{0.0, 1.0}, {0.025, 0.75}, {0.05, 0.5}, {0.1, 0.0}, {0.2, 0.0}};
  for (const Case& k : cases) {
    NodesetCircuit n;
    n.c.options().ptaRampTime = 0.1;
    n.c->inPseudoTransient = true;
    n.c->analysisMode = 1;
    n.c->pseudoTransientStart = 1.0;
    n.c->time = 1.0 + k.elapsed;
    ASSERT_EQ(loadCircuit(n.c, 0, false, LoadMode(1, 1)), OK);
    // The elapsed time carries the rounding of 1 + elapsed: about 1e-16 / 0.1.
    EXPECT_NEAR(static_cast<double>(n.rhs()), 2.0 * k.conductance, 1e-14) << k.elapsed;
    EXPECT_NEAR(static_cast<double>(n.diagonal()), 0.5 + k.conductance, 1e-14) << k.elapsed;
  }
}

TEST(LoadPass, QuadModeForcesTheBinary128CellsOnly) {
  NodesetCircuit n(7);
  LoadMode mode(1, 2);
  ASSERT_EQ(loadCircuit(n.c, 0, false, mode), OK);
  CKTnode* node = n.c.nodeRecord("1");
  ASSERT_NE(node->rareFields().diagElementQuad, nullptr);
  // The pointer kept in the node record must be the solver's own cell. Otherwise the forcing would
  // land outside the matrix that is factored.
  EXPECT_EQ(node->rareFields().diagElementQuad, n.c->solver->getQuadElement(n.c->matrix, 1, 1));
  // The 0.5 S resistor also stamps the binary128 cells in this precision.
  EXPECT_TRUE(*node->rareFields().diagElementQuad == Quad(1.5));
  EXPECT_TRUE(n.c->rhsQuad[1] == Quad(2));
  EXPECT_EQ(n.diagonal(), Real80(0)); // the 80-bit diagonal is left alone
}

TEST(LoadPass, IncrementalIterationSubtractsThePresentSolution) {
  NodesetCircuit n;
  n.c.options().enableIncrementalIteration = 1;
  n.c->solution[1] = 0.5;
  ASSERT_EQ(loadCircuit(n.c, 0, false, LoadMode(1, 2)), OK);
  // The forcing current becomes 1 S * (2 V - 0.5 V) = 1.5, where the ordinary form would give 2.
  // The resistor's load writes no right-hand side in either form, so this value comes from the
  // forcing alone.
  EXPECT_EQ(n.rhs(), Real80(1.5));
}

namespace {

// A transient job whose "uic" setting the test chooses.
class UicJob final : public JOB, public TransientStepAccess {
public:
  UicJob(Circuit* circuit, bool uic) : JOB(circuit), uic_(uic) {}
  bool isFinalStep(Circuit*) override { return false; }
  int getAnalysisType() override { return AnalysisTran; }
  double minStep() const override { return 0.0; }
  void limitMaxStep(double) override {}
  // This is the one answer the tests vary; the other overrides return fixed values. The load gets
  // at it through the circuit's currentJob.
  bool useInitialConditions() const override { return uic_; }
  int targetBreakId() const override { return -1; }
  TranStepParams* stepSettings() override { return nullptr; }

private:
  bool uic_;
};

} // namespace

TEST(LoadPass, InitialConditionsForcedByModeUicAndInitCondMode) {
  struct Case {
    int mode;
    int analysisMode;
    int initCondMode;
    int job; // 0 none, 1 transient with uic, 2 transient without
    bool pseudoTransient;
    bool forced;
  };
  // Mode 4 forces the value unless the job uses initial conditions, and also without a job. An
  // initCondMode of 2 forces it in modes 1 and 5, but only with analysis mode 1. In
  // pseudo-transient, analysis mode 2 forces it and analysis mode 1 does not.
  const Case cases[] = {
      {4, 2, 0, 2, false, true},  {4, 2, 0, 1, false, false}, {4, 2, 0, 0, false, true},
      {1, 1, 0, 0, false, false}, {1, 1, 2, 0, false, true},  {5, 5, 2, 0, false, false},
      {5, 1, 2, 0, false, true},  {1, 2, 0, 0, true, true},   {1, 1, 0, 0, true, false},
      {2, 2, 2, 2, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.mode) + "/" + std::to_string(k.analysisMode) + "/" +
                 std::to_string(k.initCondMode) + "/" + std::to_string(k.job) + "/" +
                 std::to_string(k.pseudoTransient));
    LoadCircuit c(1);
    c.add("LR", "r1", {1, 0}, 0.5);
    CKTnode* node = c.nodeRecord("1");
    node->icGiven = 1;
    node->ensureRare().icValue = 3.0;
    c->analysisMode = k.analysisMode;
    ASSERT_EQ(c.setupForLoad(), OK);
    c.options().initCondMode = k.initCondMode;
    c.options().ptaRampTime = 0.1;
    c->inPseudoTransient = k.pseudoTransient;
    c->time = 1.0; // past the pseudo-transient ramp
    UicJob job(c, k.job == 1);
    c->currentJob = k.job ? &job : nullptr;
    // A non-fatal check, so that a failure still reaches the next line. The job is destroyed
    // before the circuit at the end of each round, and the circuit must not be left pointing at
    // it.
    EXPECT_EQ(loadCircuit(c, 0, false, LoadMode(k.mode, 1)), OK);
    c->currentJob = nullptr;
    EXPECT_EQ(c->rhs[1], k.forced ? Real80(3.0) : Real80(0));
  }
}

TEST(LoadPass, PredictorExtrapolatesFromTheTwoPreviousStates) {
  LoadCircuit c(2);
  c.add("LR", "r1", {1, 2}, 1.0);
  c.add("LR", "r2", {2, 0}, 1.0);
  // Set before setup, which reserves the predictor states that the count below confirms. The test
  // then indexes the state vectors from their start.
  c.options().rhsPred = 1;
  ASSERT_EQ(c.setupForLoad(), OK);
  ASSERT_EQ(c->predictorStateCount, 2);
  const int base = c->predictorStateStart;
  c->states[1][base] = 2.0;
  c->states[2][base] = 1.0;
  c->states[1][base + 1] = 4.0;
  c->states[2][base + 1] = 8.0;
  c->timeStep = 1e-3;
  // The step ratio is 1e-3 / 2e-3 = 0.5, the weight of the linear extrapolation worked out below.
  c->previousSteps[1] = 2e-3;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(2, 5)), OK);
  EXPECT_EQ(c->solution[0], Real80(2.5)); // (1 + 0.5) * 2 - 0.5 * 1
  EXPECT_EQ(c->solution[1], Real80(2.0)); // (1 + 0.5) * 4 - 0.5 * 8
  EXPECT_EQ(c->states[0][base], 2.5);

  c->previousSteps[1] = 0.0; // ratio 0: the previous state
  // The first load did not shift the history, so states 1 and 2 still hold the values written
  // above and the expected results are simply those of state 1.
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(2, 5)), OK);
  EXPECT_EQ(c->solution[0], Real80(2.0));
  EXPECT_EQ(c->solution[1], Real80(4.0));
}

TEST(LoadPass, OrderResetRequestIsConsumedByTheNextLoad) {
  LoadCircuit c(1);
  c.add("LR", "r1", {1, 0}, 1.0);
  ASSERT_EQ(c.setupForLoad(), OK);
  c->integOrder = 2;
  // The next load drops the order from 2 to 1 and clears the request, so one request lowers the
  // order only once.
  c->resetOrderRequested = true;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(2, 1)), OK);
  EXPECT_EQ(c->integOrder, 1);
  EXPECT_FALSE(c->resetOrderRequested);
}

TEST(LoadPass, FloatingPointFailureBecomesIterationLimitWithItsEvent) {
  struct Case {
    const char* device;
    int status;
    int throwCode;
    int line; // -1: the device names no instance
    const char* text;
  };
  // A returned E_FPERROR and thrown codes 1 and 2 all end the same way. The line number is
  // appended only when positive, so 0 and -1 add nothing. A group load that names no instance is
  // reported as unknown, since the caller cannot tell which one failed.
  const Case cases[] = {
      {"P1", E_FPERROR, 0, -1, "Device: P1, Instance: x1"}, // the instance load names it
      {"P1", E_FPERROR, 0, 12, "Device: P1, Instance: x1 line: 12"},
      {"P1", E_FPERROR, 0, 0, "Device: P1, Instance: x1"},
      {"P0", E_FPERROR, 0, 3, "Device: P0, Instance: x1 line: 3"},
      {"P0", E_FPERROR, 0, -1, "Instance: unknown"},
      {"P1", 0, 1, -1, "Device: P1, Instance: x1"},
      {"P0", 0, 2, -1, "Instance: unknown"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    LoadCircuit c(1);
    c.add("LR", "r1", {1, 0}, 1.0);
    LinInstance& f = fields(c.add(k.device, "x1", {1, 0}));
    ASSERT_EQ(c.setupForLoad(), OK);
    // The fault is planted after setup because probeSetup returns the same status field and would
    // make setup itself fail.
    f.status = k.status;
    f.throwCode = k.throwCode;
    f.line = k.line;
    EXPECT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), E_ITERLIM);
    EXPECT_EQ(eventTexts(c), std::vector<std::string>{"1:" + std::string(k.text)});
  }
}

TEST(LoadPass, OtherExceptionsReachTheCaller) {
  LoadCircuit c(1);
  LinInstance& f = fields(c.add("P1", "x1", {1, 0}));
  ASSERT_EQ(c.setupForLoad(), OK);
  // Unlike codes 1 and 2, this one is not turned into an iteration limit; the exception passes
  // through loadCircuit.
  f.throwCode = 5;
  EXPECT_THROW(loadCircuit(c, 0, false, LoadMode(1, 1)), QuorvaneException);
}

TEST(LoadPass, EveryFailingLoadIsReported) {
  struct Case {
    const char* device; // the failing one
    const char* log;    // the calls made
  };
  // P0 loads in group 0 before the instances, GR in group 7 after them.
  const Case cases[] = {
      {"P0", "group:P0 inst:p1 group:GR"},
      {"P1", "group:P0 inst:p1 group:GR"},
      {"GR", "group:P0 inst:p1 group:GR"},
  };
  for (const Case& k : cases) {
    LoadCircuit c(1);
    DEVinstance* p0 = c.add("P0", "p0", {1, 0});
    DEVinstance* p1 = c.add("P1", "p1", {1, 0});
    DEVinstance* gr = c.add("GR", "gr", {1, 0});
    ASSERT_EQ(c.setupForLoad(), OK);
    std::string name = k.device;
    DEVinstance* failing = name == "P0" ? p0 : name == "P1" ? p1 : gr;
    fields(failing).status = E_BADPARM;
    passLog().clear();
    EXPECT_EQ(CKTloadDevices(c), E_BADPARM) << k.device;
    std::string log;
    for (const std::string& entry : passLog())
      log += (log.empty() ? "" : " ") + entry;
    EXPECT_EQ(log, k.log) << k.device;
    // Group 0 holds only P0's group load here, as P1 loads per instance. A failing P1 therefore
    // leaves this call OK, while P0 and GR fail in their own groups.
    EXPECT_EQ(CKTgroupLoad(c, name == "GR" ? 7 : 0), name == "P1" ? OK : E_BADPARM) << k.device;
  }
}

namespace {

// A group load that limits: it raises the non-converged count.
int limitingGroupLoad(DEVmodel*, Circuit* circuit, DEVmodel**) {
  // The load still returns 0, so the raised count is the only sign that limiting took place.
  circuit->nonConvergedCount += 1;
  return 0;
}

// Gives P0 another group load for the life of the object.
class GroupLoadSwap {
public:
  explicit GroupLoadSwap(DEVgroupLoadFn load) { testDevices().p0.DEVgroupLoad = load; }
  // The device table is shared by all tests in the program, so the probe must come back even when
  // an ASSERT leaves the test early. It restores probeGroupLoad rather than the function it found,
  // so two swaps must not overlap.
  ~GroupLoadSwap() { testDevices().p0.DEVgroupLoad = probeGroupLoad; }
  GroupLoadSwap(const GroupLoadSwap&) = delete;
  GroupLoadSwap& operator=(const GroupLoadSwap&) = delete;
};

} // namespace

TEST(LoadPass, LoadFailedIsLoggedWhenTheFinalIterationLimits) {
  GroupLoadSwap swap(limitingGroupLoad);
  struct Case {
    bool finalIteration;
    int countBefore;
    bool logged;
  };
  // The event needs the final iteration and a count that was zero before the load. Going from 0 to
  // 1 logs it; going from 1 to 2 does not, because the iteration had already failed to converge.
  const Case cases[] = {{false, 0, false}, {true, 1, false}, {true, 0, true}};
  for (const Case& k : cases) {
    LoadCircuit c(1);
    c.add("P0", "p0", {1, 0});
    ASSERT_EQ(c.setupForLoad(), OK);
    c->nonConvergedCount = k.countBefore;
    EXPECT_EQ(loadCircuit(c, 0, k.finalIteration, LoadMode(1, 1)), OK);
    EXPECT_EQ(eventTexts(c), k.logged ? std::vector<std::string>{"18:"} : std::vector<std::string>{})
        << k.finalIteration << " " << k.countBefore;
  }
}

namespace {

// A variable that depends on circuit quantities; it remembers the solution at
// node 1 each time the per-load pass evaluates it.
class NodeFollower final : public Variable {
public:
  NodeFollower() : Variable(YString("follower"), false) {}
  double getValue(int) const override { return value; }
  bool hasControllingVariables() const override { return true; }
  void evaluateInto(Circuit* circuit, int) override {
    // The value is taken when the load evaluates the variable, and getValue then only returns it.
    // A skipped evaluation would therefore show up as a stale number.
    value = static_cast<double>(circuit->solution[1]);
    ++evaluations;
  }
  double value = 0;
  int evaluations = 0;
};

} // namespace

TEST(LoadPass, VariablesOfCircuitQuantitiesAreEvaluatedAtEveryLoad) {
  LoadCircuit c(1);
  c.add("LR", "r1", {1, 0}, 1.0);
  ASSERT_EQ(c.setupForLoad(), OK);
  auto* follower = new NodeFollower;
  CKTgetVariableContext(c)->add(follower); // the context owns it
  c->solution[1] = 0.25;
  ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
  // The counter catches a second evaluation within one load, which the value alone would not
  // reveal.
  EXPECT_EQ(follower->evaluations, 1);
  EXPECT_EQ(follower->value, 0.25);
  c->solution[1] = 0.5;
  ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
  EXPECT_EQ(follower->evaluations, 2);
  EXPECT_EQ(follower->value, 0.5);
}

TEST(LoadPass, PseudoTransientRampProgress) {
  LoadCircuit c;
  EXPECT_EQ(CKTptaRampProgress(c), 1.0);
  c.options().ptaRampTime = 0.2;
  c->inPseudoTransient = true;
  c->pseudoTransientStart = 1.0;
  // Progress is (time - start) / ramp time, held between 0 and 1: at 1.05 it is 0.05 / 0.2 = 0.25.
  // Times before the start give 0 and times past the end give 1.
  const double cases[][2] = {{0.9, 0.0}, {1.0, 0.0}, {1.05, 0.25}, {1.2, 1.0}, {2.0, 1.0}};
  for (const auto& k : cases) {
    c->time = k[0];
    EXPECT_NEAR(CKTptaRampProgress(c), k[1], 1e-12) << k[0];
  }
  // A ramp of zero length counts as finished, so there is no division by zero.
  c.options().ptaRampTime = 0.0;
  EXPECT_EQ(CKTptaRampProgress(c), 1.0);
}
