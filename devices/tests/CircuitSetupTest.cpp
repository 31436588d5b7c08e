// Tests of the per-job circuit setup: the solver choice and its messages, the
// precision helpers of "conv", the order of the device setup passes, and the
// mended faults (stale binary128 cells, the matrix destroyed before its
// solver, null cells stopping the setup).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/ConvOptionDecoding.h"
#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "kernel/solver/DummySolver.h"
#include "kernel/solver/ElementOwnerRecord.h"
#include "devices/tests/LoadPassTestCircuit.h"
#include "sparse/SolverChoice.h"
#include "sparse/klu/KLUSolver.h"
#include "sparse/kundert/KundertSolver.h"

using namespace load_test;

namespace {

// Copies the circuit's error texts into plain strings so that a test can compare the whole list at
// once; an empty vector means that no error was reported.
std::vector<std::string> errorsOf(Circuit* circuit) {
  std::vector<YString> texts;
  CKTgetErrors(circuit, &texts);
  std::vector<std::string> out;
  for (const YString& t : texts)
    out.emplace_back(t.c_str());
  return out;
}

// The same for the warnings, which the circuit keeps apart from its errors, so a test can check
// that a message landed in the right list.
std::vector<std::string> warningsOf(Circuit* circuit) {
  std::vector<YString> texts;
  CKTgetWarnings(circuit, &texts);
  std::vector<std::string> out;
  for (const YString& t : texts)
    out.emplace_back(t.c_str());
  return out;
}

// A resistor between nodes 1 and 2 and one to ground: three nodes' worth of
// elements for the solver to hold.
void addResistors(LoadCircuit& c) {
  c.add("LR", "r1", {1, 2}, 1.0);
  c.add("LR", "r2", {2, 0}, 1.0);
}

enum class Kind { KluReal, KluComplex, Kundert, KundertComplex };

// Reads the kind back from a circuit that has been set up. The two Kundert solvers are separate
// classes, so a cast settles them. KLU uses one class for real and complex, so those are told
// apart by the spacing of two cells. The circuit needs elements (1, 1) and (1, 2), which
// addResistors provides.
Kind solverKind(Circuit* circuit) {
  SparseSolver* solver = circuit->solver;
  if (dynamic_cast<KundertSolver*>(solver))
    return Kind::Kundert;
  if (dynamic_cast<KundertSolver_Z*>(solver))
    return Kind::KundertComplex;
  // EXPECT_NE does not stop the function: with a solver of some other class the test is marked
  // failed, yet a Kind is still returned.
  EXPECT_NE(dynamic_cast<KLUSolver*>(solver), nullptr);
  // A complex KLU element is a pair of cells: the elements made one after
  // the other, (1, 1) and (1, 2), lie two cells apart.
  Real80* first = solver->getElement(circuit->matrix, 1, 1, false);
  Real80* second = solver->getElement(circuit->matrix, 1, 2, false);
  // The difference counts Real80 cells, not bytes. Any distance other than 2 is reported as
  // KluReal.
  return second - first == 2 ? Kind::KluComplex : Kind::KluReal;
}

// One row of inputs with the solver, the result and the messages they must lead to. A null error
// or warning demands an empty list, not merely a different text.
struct ChoiceCase {
  const char* spSolver;
  int analysisMode;
  int conv;
  Kind kind;
  int result;
  const char* error;   // or null
  const char* warning; // or null
};

// The rows pin these rules: KLU and default match in any letter case, and an unknown name gets the
// Kundert solver. Modes 3, 6, 7 and 8 take the complex form. Mode 8 ends on the complex Kundert
// solver whatever was asked, with a warning only where KLU was named. A conv of 5 or more is an
// error once the Kundert solver is in use: "default" passes with mode 2 and conv 7, but fails with
// mode 8 and conv 6.
const ChoiceCase kChoiceCases[] = {
    {"default", 1, 0, Kind::KluReal, OK, nullptr, nullptr},
    {"KLU", 3, 0, Kind::KluComplex, OK, nullptr, nullptr},
    {"klu", 6, 3, Kind::KluComplex, OK, nullptr, nullptr},
    {"ksparse", 3, 0, Kind::KundertComplex, OK, nullptr, nullptr},
    {"ksparse", 2, 0, Kind::Kundert, OK, nullptr, nullptr},
    {"whatever", 1, 4, Kind::Kundert, OK, nullptr, nullptr},
    {"whatever", 7, 0, Kind::KundertComplex, OK, nullptr, nullptr},
    {"Default", 2, 7, Kind::KluReal, OK, nullptr, nullptr},
    {"default", 8, 0, Kind::KundertComplex, OK, nullptr, nullptr},
    {"KLU", 8, 0, Kind::KundertComplex, OK, nullptr,
     "KLU solver does not support sensitivity analysis. Using KSparse solver"},
    {"default", 8, 6, Kind::KundertComplex, ER_GENERAL,
     "Cannot run sensitivity analysis with .OPTIONS conv=6. Use .OPTIONS conv=0-4", nullptr},
    {"ksparse", 1, 7, Kind::Kundert, ER_GENERAL,
     "Sparse 1.3 matrix solver does not support .OPTIONS conv=7. Choose the KLU solver or .OPTIONS conv=0-4",
     nullptr},
    {"ksparse", 3, 5, Kind::KundertComplex, ER_GENERAL,
     "Sparse 1.3 matrix solver does not support .OPTIONS conv=5. Choose the KLU solver or .OPTIONS conv=0-4",
     nullptr},
};

} // namespace

TEST(CircuitSetup, SolverChoiceFollowsOptionsAndAnalysis) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(std::string(c.spSolver) + " mode " + std::to_string(c.analysisMode) + " conv " +
                 std::to_string(c.conv));
    // Each row gets a fresh circuit, so neither the solver nor the messages of one row can leak
    // into the next.
    LoadCircuit circuit(2);
    addResistors(circuit);
    circuit.options().spSolver = c.spSolver;
    circuit.options().conv = c.conv;
    circuit->analysisMode = c.analysisMode;
    EXPECT_EQ(setupCircuit(circuit), c.result);
    // Checked in the rows that return ER_GENERAL too: a solver is in place even when the setup
    // fails. The assertion guards solverKind, which uses the solver at once.
    ASSERT_NE(circuit->solver, nullptr);
    EXPECT_EQ(solverKind(circuit), c.kind);
    std::vector<std::string> errors = errorsOf(circuit);
    std::vector<std::string> warnings = warningsOf(circuit);
    EXPECT_EQ(errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
}

TEST(CircuitSetup, SensitivityWarningQuotesTheSolverAsWritten) {
  LoadCircuit circuit(2);
  addResistors(circuit);
  // The odd letter case serves two checks: the name is still recognised as KLU, and the warning
  // repeats the user's spelling instead of a fixed one.
  circuit.options().spSolver = "kLu";
  circuit->analysisMode = 8;
  EXPECT_EQ(setupCircuit(circuit), OK);
  EXPECT_EQ(warningsOf(circuit),
            std::vector<std::string>{"kLu solver does not support sensitivity analysis. Using KSparse solver"});
}

TEST(CircuitSetup, PrecisionModeComesFromConv) {
  // Indexed by conv: 0 to 2 give mode 0, 3 and 4 give mode 1, and 5 to 8 give mode 2. The default
  // solver has to accept all nine values, since each setup must return OK.
  const int expected[] = {0, 0, 0, 1, 1, 2, 2, 2, 2};
  for (int conv = 0; conv <= 8; ++conv) {
    LoadCircuit circuit(2);
    addResistors(circuit);
    circuit.options().conv = conv;
    EXPECT_EQ(setupCircuit(circuit), OK) << conv;
    EXPECT_EQ(circuit->precisionMode, expected[conv]) << conv;
  }
}

TEST(CircuitSetup, KluOptionsCopyTheSparseOptions) {
  LoadCircuit circuit;
  OptionBlock& options = circuit.options();
  options.spOrdering = "COLAMD";
  options.spScale = 1;
  options.spBtf = 0;
  options.spMnaPreorder = 2;
  options.spUseDcMatrix = 3;
  options.spMinRGrowth = 1e-11;
  options.spTestGrowthInterval = 12;
  options.spTestGrowthIntervalDc = 5;
  // The options are translated directly, without a setup. The second argument becomes the complex
  // flag, and the integer options turn into flags where the solver wants one: spBtf 0 gives false
  // and spUseDcMatrix 3 gives true.
  KluSolverOptions klu = CKTkluOptions(circuit, true);
  EXPECT_EQ(klu.ordering, 1);
  EXPECT_EQ(klu.scale, 1);
  EXPECT_FALSE(klu.btf);
  EXPECT_EQ(klu.mnaPreorder, 2);
  EXPECT_TRUE(klu.useDcMatrix);
  EXPECT_TRUE(klu.complex);
  EXPECT_EQ(klu.minRGrowth, 1e-11);
  EXPECT_EQ(klu.testGrowthInterval, 12);
  EXPECT_EQ(klu.testGrowthIntervalDc, 5);

  // Only the full name "colamd", in either case, selects ordering 1. "colamdx" shows that a
  // matching start is not enough; other names fall back to 0 without being refused.
  for (const char* ordering : {"amd", "colamdx", "anything"}) {
    options.spOrdering = ordering;
    EXPECT_EQ(CKTkluOptions(circuit, false).ordering, 0) << ordering;
  }
  options.spOrdering = "colamd";
  EXPECT_EQ(CKTkluOptions(circuit, false).ordering, 1);
}

TEST(CircuitSetup, ComplexAnalysesAreAcNoiseTransferFunctionAndSensitivity) {
  for (int mode = 0; mode <= 9; ++mode)
    EXPECT_EQ(CKTisComplexAnalysis(mode), mode == 3 || mode == 6 || mode == 7 || mode == 8) << mode;
}

TEST(ConvOption, PrecisionAndTheValueWithoutAdvancedIteration) {
  struct Case {
    int conv;
    int precision; // -1: left as it was
    int withoutAdvanced;
  };
  // Without advanced iteration the even values step down: 2 becomes 0, 4 becomes 3, 6 becomes 5
  // and 8 becomes 7, while the odd ones stay. In the valid rows the precision is the same before
  // and after the step. Values outside 0 to 8 give 0.
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 1, 3}, {4, 1, 3},  {5, 2, 5},
                        {6, 2, 5}, {7, 2, 7}, {8, 2, 7}, {9, -1, 0}, {-1, -1, 0}};
  for (const Case& c : cases) {
    // Reset on each pass, so that the rows for 9 and -1 can show that the helper wrote nothing.
    int precision = -1;
    CKTprecisionFromConv(c.conv, &precision);
    EXPECT_EQ(precision, c.precision) << c.conv;
    EXPECT_EQ(CKTconvWithoutAdvancedIteration(c.conv), c.withoutAdvanced) << c.conv;
  }
  CKTprecisionFromConv(3, nullptr); // a null output is allowed
}

TEST(CircuitSetup, SetupPassOneRunsFirstAndParkedModelsGetNoMatrix) {
  LoadCircuit circuit(2);
  circuit.add("P0", "a0", {1, 0});
  circuit.addInstance(circuit.addModel("P0", "parked0", true), "b0", {1, 0});
  circuit.add("P1", "a1", {2, 0});
  EXPECT_EQ(setupCircuit(circuit), OK);
  // P1 was added last but is set up first, and the post-setup pass keeps that order. The parked
  // model is logged during setup, but P0 has only one post-setup entry.
  const std::vector<std::string> expected = {"setup:P1", "setup:P0", "setup:P0:parked", "post:P1", "post:P0"};
  EXPECT_EQ(passLog(), expected);
}

TEST(CircuitSetup, DeviceSetupFailureEndsBothPassesAndSkipsPostSetup) {
  LoadCircuit circuit(2);
  circuit.add("P0", "a0", {1, 0});
  // The error is planted in P1 because its setup comes before that of P0. The log can then show
  // that neither P0 nor the post-setup pass was reached.
  fields(circuit.add("P1", "a1", {2, 0})).status = E_BADPARM;
  EXPECT_EQ(setupCircuit(circuit), E_BADPARM);
  EXPECT_EQ(passLog(), std::vector<std::string>{"setup:P1"});
}

// The job driver restarts the count at job start and the data objects
// reserve their entries before setup; setup counts the devices' states on.
TEST(CircuitSetup, StatesAreCountedOnFromTheCircuitsCount) {
  LoadCircuit circuit(2);
  circuit.add("P0", "a0", {1, 0}, 3);
  circuit.add("LR", "r1", {1, 2}, 1.0);
  circuit.add("LR", "r2", {2, 0}, 1.0);
  // The same circuit is set up three times. The repeated 0 shows that a second setup does not
  // build on the first, and 2 shows that entries reserved beforehand are kept: 2 + 3 = 5.
  for (int reserved : {0, 0, 2}) {
    // Must be set before every setup, which adds to whatever count it finds; without it the second
    // pass would end at 6 instead of 3.
    circuit->numStates = reserved;
    ASSERT_EQ(setupCircuit(circuit), OK);
    EXPECT_EQ(circuit->numStates, reserved + 3) << reserved;
    const int vectors = CKTstateVectorCount(circuit);
    // Looks at all eight slots, so that the unused ones past the vector count are shown to be
    // null.
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(circuit->states[i] != nullptr, i < vectors) << i;
  }
  // The predictor adds one state per equation after the devices' states.
  circuit->numStates = 0;
  circuit.options().rhsPred = 1;
  ASSERT_EQ(setupCircuit(circuit), OK);
  // The devices hold states 0 to 2, so the predictor starts at 3; its two equations bring the
  // total to 5.
  EXPECT_EQ(circuit->predictorStateStart, 3);
  EXPECT_EQ(circuit->predictorStateCount, 2);
  EXPECT_EQ(circuit->numStates, 5);
}

TEST(CircuitSetup, SetupAgainForgetsTheCellsOfTheOldMatrix) {
  LoadCircuit circuit(1);
  circuit.add("LR", "r1", {1, 0}, 1.0);
  CKTnode* node = circuit.nodeRecord("1");
  node->nodesetGiven = 1;
  node->ensureRare().nodesetValue = 1.0;
  circuit.options().conv = 7;
  ASSERT_EQ(setupCircuit(circuit), OK);
  // Stored by hand so that the second setup surely has an old binary128 pointer to clear.
  node->ensureRare().diagElementQuad = CKTgetQuadElement(circuit, 1, 1);
  ASSERT_NE(node->rareFields().diagElementQuad, nullptr);
  Real80* oldDiagonal = node->diagElement;
  ASSERT_NE(oldDiagonal, nullptr);

  ASSERT_EQ(setupCircuit(circuit), OK);
  EXPECT_EQ(node->rareFields().diagElementQuad, nullptr);
  // Compared with the new matrix's own cell and not with oldDiagonal, because the allocator may
  // hand out the same address again.
  EXPECT_EQ(node->diagElement, circuit->solver->getElement(circuit->matrix, 1, 1, false));
}

namespace {

// Records the order in which the matrix and the solver go.
class TrackingSolver final : public DummySolver {
public:
  // The solver only borrows the list and writes to it from its destructor, so the list must still
  // exist when the solver is deleted.
  explicit TrackingSolver(std::vector<std::string>* events) : events_(events) {}
  ~TrackingSolver() override { events_->push_back("delete solver"); }
  // Hands itself out as the matrix, which gives the circuit a non-null handle that setup has to
  // destroy.
  int createMatrix(MatrixHandle* out, int, Circuit*) override {
    *out = this;
    return 0;
  }
  void destroyMatrix(MatrixHandle) override { events_->push_back("destroy matrix"); }

private:
  std::vector<std::string>* events_;
};

} // namespace

TEST(CircuitSetup, MatrixIsDestroyedBeforeItsSolver) {
  LoadCircuit circuit(1);
  std::vector<std::string> events;
  // The circuit holds its solver by raw pointer, so the old one is deleted before it is replaced.
  // The setup later deletes the tracking solver in the same way.
  delete circuit->solver;
  circuit->solver = new TrackingSolver(&events);
  circuit->solver->createMatrix(&circuit->matrix, 0, circuit);
  circuit.add("LR", "r1", {1, 0}, 1.0);
  ASSERT_EQ(setupCircuit(circuit), OK);
  // destroyMatrix is a call on the solver, so in the opposite order it would run on a deleted
  // object.
  EXPECT_EQ(events, (std::vector<std::string>{"destroy matrix", "delete solver"}));
  EXPECT_NE(dynamic_cast<KLUSolver*>(circuit->solver), nullptr);
}

TEST(CircuitSetup, NullCellMakesTheSetupFail) {
  LoadCircuit circuit(2);
  circuit.add("LR", "r1", {1, 0}, 1.0);
  circuit.add("LR", "r2", {2, 0}, 1.0);
  circuit.add("LX", "x1", {1, 2});
  EXPECT_EQ(setupCircuit(circuit), ER_GENERAL);
  std::vector<std::string> errors = errorsOf(circuit);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests for a prefix. The line number that follows in the message is left
  // out, so edits to that module do not break the test.
  EXPECT_EQ(errors[0].rfind("Internal, module CircuitElementAccess line ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find(": no matrix cell for element (1, 2) of device LX"), std::string::npos) << errors[0];
}

TEST(CircuitSetup, ParallelCurrentSourcesLearnTheirPartners) {
  LoadCircuit circuit(3);
  circuit.add("ASRC", "b1", {1, 2}, 1);
  circuit.add("ASRC", "b2", {2, 1}, 1); // reversed terminals: the same pair
  circuit.add("ASRC", "b3", {1, 2}, 1);
  circuit.add("ASRC", "b4", {1, 2}, 0); // a voltage source: not linked
  circuit.add("ASRC", "b5", {2, 3}, 1); // alone on its pair
  ASSERT_EQ(setupCircuit(circuit), OK);
  std::vector<std::string> links = passLog();
  // The order in which links are made is not part of the rule, so they are sorted first. Three
  // sources on one pair, each linked to the other two, give six entries.
  std::sort(links.begin(), links.end());
  const std::vector<std::string> expected = {"link:b1>b2", "link:b1>b3", "link:b2>b1",
                                             "link:b2>b3", "link:b3>b1", "link:b3>b2"};
  EXPECT_EQ(links, expected);
}

TEST(CircuitSetup, GroupsOfTwentyCurrentSourcesAreNotLinked) {
  LoadCircuit circuit(2);
  // All twenty share one node pair; if they were linked, the log would hold 20 * 19 = 380 entries.
  for (int i = 0; i < 20; ++i)
    circuit.add("ASRC", ("b" + std::to_string(i)).c_str(), {1, 2}, 1);
  ASSERT_EQ(setupCircuit(circuit), OK);
  EXPECT_TRUE(passLog().empty());
}

TEST(CircuitElementAccess, QuadCellsExistOnlyInTheKluSolver) {
  struct Case {
    const char* spSolver;
    int row;
    int column;
    bool present;
  };
  // The resistors create the cells among nodes 1 and 2 and the cell (3, 3), so (1, 3) was never
  // made and gives null. A ground row or column still answers in KLU, but not in the Kundert
  // solver.
  const Case cases[] = {
      {"klu", 1, 1, true},      {"klu", 2, 1, true},      {"klu", 0, 1, true}, // the ground sink
      {"klu", 1, 0, true},      {"klu", 1, 3, false},     {"ksparse", 1, 1, false},
      {"ksparse", 0, 1, false},
  };
  for (const Case& k : cases) {
    LoadCircuit circuit(3);
    circuit.add("LR", "r1", {1, 2}, 1.0);
    circuit.add("LR", "r2", {3, 0}, 1.0);
    circuit.options().spSolver = k.spSolver;
    // The Kundert solver rejects conv=7, which would make the setup fail before any cell could be
    // asked for.
    circuit.options().conv = std::string(k.spSolver) == "klu" ? 7 : 0;
    ASSERT_EQ(setupCircuit(circuit), OK);
    Quad* cell = CKTgetQuadElement(circuit, k.row, k.column);
    EXPECT_EQ(cell != nullptr, k.present) << k.spSolver << " " << k.row << " " << k.column;
    EXPECT_EQ(cell, circuit->solver->getQuadElement(circuit->matrix, k.row, k.column));
  }
}

TEST(CircuitElementAccess, MakeElementRecordsItsOwnerAndReturnsOneCell) {
  LoadCircuit circuit(2);
  circuit.add("LR", "r1", {1, 2}, 1.0);
  ASSERT_EQ(setupCircuit(circuit), OK);
  // The resistor already made (1, 2) during setup, so both calls must find that cell again. The
  // owner name does not affect which cell is returned, and each name gets its own record.
  Real80* cell = devif_MakeElement(circuit, 1, 2, 0, "LR");
  EXPECT_EQ(cell, devif_MakeElement(circuit, 1, 2, 0, "other"));
  EXPECT_EQ(cell, circuit->solver->getElement(circuit->matrix, 1, 2, false));
  CktSetupData* owners = CKTexistingLocalData<CktSetupData>(circuit);
  ASSERT_NE(owners, nullptr);
  EXPECT_TRUE(owners->owners.contains(ElementOwner{1, 2, "LR"}));
  EXPECT_TRUE(owners->owners.contains(ElementOwner{1, 2, "other"}));
  EXPECT_TRUE(errorsOf(circuit).empty());
}
