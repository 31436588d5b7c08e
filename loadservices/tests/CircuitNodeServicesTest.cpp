// Services over the circuit's nodes: the element owner record of the
// topology queries and the node voltage change limit of the time step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/solver/ElementOwnerRecord.h"
#include "loadservices/NodeVoltageStates.h"
#include "loadservices/tests/EngineTestCircuit.h"
#include "platform/support/AlignedMemory.h"
#include "platform/support/AsciiCase.h"

namespace {

// Ground "0", voltage nodes "1" and "2", a hidden node "h" (3) and a branch
// current "b" (4).
class NodeCircuitTest : public ::testing::Test {
protected:
  // The tests use node numbers as literals, so the order of these calls matters: creating a node
  // earlier or in between would shift every number after it. The pointer only receives each result
  // and is not read afterwards.
  NodeCircuitTest() {
    CKTnode* node = nullptr;
    for (const char* name : {"0", "1", "2"})
      CKTfindOrCreateNode(circuit, name, "", &node, NodeVisible);
    CKTfindOrCreateNode(circuit, "h", "", &node, NodeHidden);
    CKTfindOrCreateNodeOfKind(circuit, "b", "", NodeBranch, &node, NodeVisible);
  }
  // Looks the setup data up without creating it. Before anything is recorded there may be none,
  // and that counts as zero owners instead of a null dereference.
  std::size_t ownerCount() {
    const CktSetupData* data = CKTexistingLocalData<CktSetupData>(circuit);
    return data ? data->owners.size() : 0;
  }

  EngineTestCircuit circuit;
};

TEST_F(NodeCircuitTest, EachElementIsRecordedOncePerInstance) {
  char name[] = "R1";
  CKTrecordElementOwner(circuit, 1, 2, name);
  // Same element, and the name differs only in case, so this is the record already held and the
  // count stays at 1.
  CKTrecordElementOwner(circuit, 1, 2, "r1");
  EXPECT_EQ(ownerCount(), 1u);
  // Each of the next three calls differs from the first record in one respect: row and column
  // swapped, another name, another column (ground). Each therefore adds a record, 1 + 3 = 4.
  CKTrecordElementOwner(circuit, 2, 1, name);
  CKTrecordElementOwner(circuit, 1, 2, "R2");
  CKTrecordElementOwner(circuit, 1, 0, "V1");
  EXPECT_EQ(ownerCount(), 4u);
  const CktSetupData* data = CKTexistingLocalData<CktSetupData>(circuit);
  EXPECT_NE(data->owners.find(ElementOwner{1, 2, "R1"}), nullptr);
  // Recording (1, 2) adds that single element and does not imply the diagonal ones of the same
  // device.
  EXPECT_EQ(data->owners.find(ElementOwner{2, 2, "R1"}), nullptr);
}

TEST(ElementOwnerSet, ManyRecordsStayDistinctThroughRepeatedBindingPasses) {
  // Three passes over 6000 elements, each pass naming the owner in another
  // case, as repeated setups and binding passes record them.
  const char* spellings[] = {"Rx", "RX", "rx"};
  ElementOwnerSet owners;
  for (const char* name : spellings)
    for (int i = 1; i <= 6000; ++i) {
      // Each pass offers 6000 elements above the diagonal and 6000 on it, 12000 distinct records
      // in all. The second and third passes must add nothing.
      owners.insert(ElementOwner{i, i + 1, name});
      // The name on the diagonal depends on parity: Ra for odd rows, Rb for even ones. The
      // negative checks below rely on it.
      owners.insert(ElementOwner{i, i, i % 2 ? "Ra" : "Rb"});
    }
  EXPECT_EQ(owners.size(), 12000u);
  EXPECT_TRUE(owners.contains(ElementOwner{5000, 5001, "rX"}));
  EXPECT_TRUE(owners.contains(ElementOwner{17, 17, "RA"}));
  // Row 17 is odd, so its diagonal element is held under Ra only.
  EXPECT_FALSE(owners.contains(ElementOwner{17, 17, "Rb"}));
  // The element (6000, 6000) exists, but under Rb, so a match on row and column alone would
  // wrongly succeed here.
  EXPECT_FALSE(owners.contains(ElementOwner{6000, 6000, "Rx"}));
  int visited = 0;
  // Recorded rows start at 1, so a start at row 0 lets the first visited record pass the order
  // check.
  ElementOwner previous{0, 0, ""};
  owners.forEach([&](const ElementOwner& owner) {
    // Records must come by ascending row, then column. Equal columns are allowed, because one
    // element may have several owners.
    EXPECT_TRUE(owner.row > previous.row || (owner.row == previous.row && owner.column >= previous.column));
    previous = owner;
    ++visited;
  });
  EXPECT_EQ(visited, 12000);
}

TEST(ElementOwnerSet, RecordingBeforeAndAfterAQueryAddsNoDuplicates) {
  // Later binding passes record the same owners again, before and after a
  // query has merged and reordered the records.
  ElementOwnerSet owners;
  // Runs downwards from (3000, 3001) to (1, 2), so the records arrive in the reverse of the order
  // in which they are read back.
  auto record = [&] {
    for (int i = 1; i <= 3000; ++i)
      owners.insert(ElementOwner{3001 - i, 3002 - i, "R1"});
  };
  record();
  record();
  // This is the query between the passes; the next call of record() adds to a set that has already
  // been read.
  EXPECT_EQ(owners.size(), 3000u);
  record();
  // The passes record only elements just above the diagonal, so (1, 1) is new and raises the count
  // by exactly one.
  owners.insert(ElementOwner{1, 1, "R2"});
  EXPECT_EQ(owners.size(), 3001u);
  EXPECT_TRUE(owners.contains(ElementOwner{1, 1, "r2"}));
}

TEST(ElementOwnerSet, TheExpectedCountChangesNothingRecorded) {
  // Fewer, as many and more records than expected, recorded in one to five
  // binding passes, as a large circuit's setups do: the passes beyond the
  // expected count merge while recording.
  for (const std::size_t expected : {std::size_t{0}, std::size_t{7}, std::size_t{4000}, std::size_t{100000}})
    for (const int passes : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << expected << " expected, " << passes << " passes");
      ElementOwnerSet owners(expected);
      for (int pass = 0; pass < passes; ++pass)
        for (int i = 1; i <= 1000; ++i)
          for (const ElementOwner& owner : {ElementOwner{i, i, "R"}, ElementOwner{i, i + 1, "R"},
                                            ElementOwner{i + 1, i, "R"}, ElementOwner{i + 1, i + 1, "R"}})
            owners.insert(owner);
      // Neighbouring devices share a diagonal element: (i + 1, i + 1) of one is (i, i) of the
      // next. That leaves 1001 diagonal, 1000 upper and 1000 lower elements from 4000 insertions a
      // pass, whatever the number of passes.
      EXPECT_EQ(owners.size(), 3001u);
      EXPECT_TRUE(owners.contains(ElementOwner{1000, 1001, "r"}));
      EXPECT_FALSE(owners.contains(ElementOwner{1, 3, "R"}));
    }
}

// Records a binding pass would make for two-terminal devices: the four
// elements of (a, b) in the order the binding stamps them, or in another.
void recordDevice(std::vector<ElementOwner>& out, int a, int b, const char* name, bool bindingOrder = true) {
  // For nodes 1 and 2 the order is (1, 1), (2, 2), (1, 2), (2, 1). With bindingOrder false the
  // last two change places, which gives the same set of elements in a different sequence.
  out.push_back({a, a, name});
  out.push_back({b, b, name});
  out.push_back({bindingOrder ? a : b, bindingOrder ? b : a, name});
  out.push_back({bindingOrder ? b : a, bindingOrder ? a : b, name});
}

TEST(ElementOwnerSet, DevicesRecordedAsCrossesReadBackAsTheirElements) {
  // Each case records a sequence, possibly in several binding passes; the
  // set must then hold exactly the distinct (row, column, case-blind name)
  // records of the sequence, however they were stored.
  static char upper[] = "R1", lower[] = "r1";
  struct Case {
    const char* what;
    int passes;
    std::size_t expected;
    std::vector<ElementOwner> records;
  };
  std::vector<Case> cases;
  // The fill callback appends to the empty record list of a new case, so each case below is only a
  // label, a pass count, an expected count and a sequence.
  auto add = [&](const char* what, int passes, std::size_t expected, auto fill) {
    Case c{what, passes, expected, {}};
    fill(c.records);
    cases.push_back(std::move(c));
  };
  add("one device", 1, 0, [](auto& r) { recordDevice(r, 1, 2, upper); });
  // Ground takes part like any other node here: the sequence includes (0, 0), (5, 0) and (0, 5).
  add("a device to ground", 1, 0, [](auto& r) { recordDevice(r, 5, 0, upper); });
  add("another stamping order", 1, 0, [](auto& r) { recordDevice(r, 1, 2, upper, false); });
  // All four records are the same (3, 3) element and must read back as one.
  add("both nodes the same", 1, 0, [](auto& r) { recordDevice(r, 3, 3, upper); });
  // The third device has its nodes swapped, yet it yields the same four elements, so twelve
  // insertions leave four records.
  add("names equal without regard to case", 1, 0, [](auto& r) {
    recordDevice(r, 1, 2, upper);
    recordDevice(r, 1, 2, lower);
    recordDevice(r, 2, 1, lower);
  });
  add("a device's elements under two spellings", 1, 0, [](auto& r) {
    r.push_back({1, 1, upper});
    r.push_back({2, 2, lower});
    r.push_back({1, 2, upper});
    r.push_back({2, 1, upper});
  });
  // V1 has no (8, 7) element, and the set must not report one for it when R2 then records that
  // element. The closing R4 shares (9, 7) with R3 and must stay a separate record.
  add("three elements, then devices sharing nodes", 1, 0, [](auto& r) {
    r.push_back({7, 7, "V1"});
    r.push_back({8, 8, "V1"});
    r.push_back({7, 8, "V1"});
    recordDevice(r, 8, 7, "R2");
    recordDevice(r, 7, 9, "R3");
    r.push_back({9, 7, "R4"});
  });
  // The chain starts at ground, since i - 1 is 0 for the first device. Three passes insert 3 *
  // 2000 * 4 = 24000 records, and where the name changes along the chain the shared diagonal
  // element has two owners.
  add("a chain over repeated passes past the merge bound", 3, 0, [](auto& r) {
    for (int i = 1; i <= 2000; ++i)
      recordDevice(r, i - 1, i, i % 3 ? "Ra" : "Rb");
  });
  // Two passes insert 5000 records, far below the expected 100000. A lone element follows each
  // device, so whole devices and single elements alternate.
  add("a chain fewer than expected, elements and crosses mixed", 2, 100000, [](auto& r) {
    for (int i = 1; i <= 500; ++i) {
      recordDevice(r, i, i + 1, "Ra");
      r.push_back({i, 0, "V"});
    }
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElementOwnerSet owners(c.expected);
    for (int pass = 0; pass < c.passes; ++pass)
      for (const ElementOwner& owner : c.records)
        owners.insert(owner);
    // The set may keep any of the spellings it was given, so both sides are compared by lower-case
    // copies of the names.
    const auto folded = [](const char* name) {
      std::string text(name);
      for (char& ch : text)
        ch = static_cast<char>(asciiLower(ch));
      return text;
    };
    std::vector<std::tuple<int, int, std::string>> want, got;
    for (const ElementOwner& owner : c.records)
      want.emplace_back(owner.row, owner.column, folded(owner.instanceName));
    // Sorting has to come first, because std::unique removes only adjacent duplicates.
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    owners.forEach([&](const ElementOwner& owner) {
      got.emplace_back(owner.row, owner.column, folded(owner.instanceName));
    });
    // The visited records are deliberately not sorted, so this also checks that forEach goes by
    // row, column and case-blind name.
    EXPECT_EQ(got, want);
    EXPECT_EQ(owners.size(), want.size());
    for (const ElementOwner& owner : c.records)
      EXPECT_TRUE(owners.contains(owner));
    EXPECT_FALSE(owners.contains(ElementOwner{1, 9, "R1"}));
  }
}

TEST_F(NodeCircuitTest, RecordSkipsWhatTheTopologyIgnores) {
  struct Case {
    int row, column;
    const char* name;
  };
  // In turn: no name, the hidden node as row and as column, a column past the last node, and a
  // negative row.
  const Case cases[] = {{1, 2, nullptr}, {3, 1, "R1"}, {1, 3, "R1"}, {1, 99, "R1"}, {-1, 1, "R1"}};
  for (const Case& cs : cases)
    CKTrecordElementOwner(circuit, cs.row, cs.column, cs.name);
  EXPECT_EQ(ownerCount(), 0u);
  circuit.options().disableTopologyRecord = 1;
  // The same call is recorded in the first test of this fixture, so only the option can keep it
  // out here.
  CKTrecordElementOwner(circuit, 1, 2, "R1");
  EXPECT_EQ(ownerCount(), 0u);
}

class NodeVoltageLimitTest : public NodeCircuitTest {
protected:
  NodeVoltageLimitTest() {
    // The circuit borrows the fixture's array, one entry for each of the nodes 0 to 4.
    circuit->rhs = rhs;
    circuit.options().maxVDeltaRel = 0.1;
    circuit.options().maxVDeltaAbs = 0.5;
    circuit.options().maxVDeltaFactor = 0.125;
    circuit.options().minBreak = 0;
    circuit->timeStep = 1e-6;
  }
  // Runs before the base class destroys the circuit, so the circuit never sees a pointer to an
  // array it does not own.
  ~NodeVoltageLimitTest() override { circuit->rhs = nullptr; }

  Real80 rhs[5] = {0, 0, 0, 0, 0};
};

TEST_F(NodeVoltageLimitTest, EveryNodeAfterGroundGetsTheNextState) {
  std::int32_t next = 7;
  CKTassignNodeVoltageStates(circuit, &next);
  // The hidden node and the branch current take a state as well: four nodes after ground, 7 + 4 =
  // 11.
  EXPECT_EQ(next, 11);
  const std::int32_t expected[] = {-1, 7, 8, 9, 10};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(CKTnodeVoltageState(circuit, i), expected[i]) << i;
  // Index 5 is one past the last node and reads as having no state.
  EXPECT_EQ(CKTnodeVoltageState(circuit, 5), -1);
}

TEST_F(NodeVoltageLimitTest, OffWithoutMaxVDeltaRel) {
  circuit.options().maxVDeltaRel = 0;
  std::int32_t next = 7;
  CKTassignNodeVoltageStates(circuit, &next);
  // The counter must not move, or the states handed out after it would leave a gap.
  EXPECT_EQ(next, 7);
  EXPECT_EQ(CKTnodeVoltageState(circuit, 1), -1);
  rhs[1] = 100;
  double step = 1.0;
  CKTmaxVDeltaLimitStep(circuit, &step);
  EXPECT_EQ(step, 1.0);
}

TEST_F(NodeVoltageLimitTest, AcceptedValuesAreStoredExceptInPseudoTransient) {
  std::int32_t next = 0;
  CKTassignNodeVoltageStates(circuit, &next);
  // With numbering from 0, node n has state n - 1, so node 1 is read back from slot 0 and node 4
  // from slot 3.
  rhs[1] = 1.5;
  rhs[4] = 2.5; // branch currents are stored too
  CKTstoreNodeVoltageStates(circuit);
  EXPECT_EQ(circuit->states[0][0], 1.5);
  EXPECT_EQ(circuit->states[0][3], 2.5);
  circuit->inPseudoTransient = true;
  rhs[1] = 9;
  CKTstoreNodeVoltageStates(circuit);
  EXPECT_EQ(circuit->states[0][0], 1.5);
}

TEST_F(NodeVoltageLimitTest, StepIsCutWhenANodeMovedTooFar) {
  std::int32_t next = 0;
  CKTassignNodeVoltageStates(circuit, &next);
  struct Case {
    Real80 v, old;
    int node;
    double step, minBreak, expected;
  };
  // Allowed change for v = 10: 0.1 * 10 + 0.5 = 1.5.
  const Case cases[] = {
      {10, 8.5, 1, 1.0, 0, 1.0},          // moved exactly the allowed amount
      {10, 8.0, 1, 1.0, 0, 0.125e-6},     // moved too far: 1/8 of the present step
      {10, 8.0, 1, 1e-8, 0, 1e-8},        // already below
      {10, 8.0, 1, 1e-8, 5e-8, 5e-8},     // never below minBreak
      {10, 0.0, 4, 1.0, 0, 1.0},          // branch currents never limit
      {0, 0.0, 2, 1.0, 0, 1.0},           // zero magnitude is passed over
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "node " << cs.node << " step " << cs.step);
    for (Real80& v : rhs)
      v = 0;
    // The cases share one circuit, so values left by the case before could limit the step at
    // another node.
    for (int k = 0; k < 4; ++k)
      circuit->states[1][k] = 0;
    rhs[cs.node] = cs.v;
    // Vector 1 holds the earlier value the limit compares with. A move from 8 to 10 is 2, above
    // the allowed 1.5, and gives 0.125 * 1e-6 = 1.25e-7.
    circuit->states[1][cs.node - 1] = static_cast<double>(cs.old);
    circuit.options().minBreak = cs.minBreak;
    double step = cs.step;
    CKTmaxVDeltaLimitStep(circuit, &step);
    EXPECT_DOUBLE_EQ(step, cs.expected);
  }
}

TEST_F(NodeVoltageLimitTest, RunningPeakWidensTheAllowedChange) {
  std::int32_t next = 0;
  CKTassignNodeVoltageStates(circuit, &next);
  circuit->peakMagnitude = static_cast<float*>(allocAlignedZeroed(5 * sizeof(float)));
  // The peak takes the place of the present magnitude 10: the allowance becomes 10.5 and a move of
  // 10 passes. From the value alone it would be 1.5 and the step would be cut.
  circuit->peakMagnitude[1] = 100;
  rhs[1] = 10;
  circuit->states[1][0] = 0; // moved 10, allowed 0.1 * 100 + 0.5
  double step = 1.0;
  CKTmaxVDeltaLimitStep(circuit, &step);
  EXPECT_EQ(step, 1.0);
  circuit->inPseudoTransient = true;
  circuit->peakMagnitude[1] = 0;
  CKTmaxVDeltaLimitStep(circuit, &step);
  EXPECT_EQ(step, 1.0);
}

} // namespace
