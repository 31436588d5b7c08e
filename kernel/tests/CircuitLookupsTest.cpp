// Model lookups, instance nodes and branch probes (built once per instance).
#include "kernel/CircuitLookups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Checks how a circuit finds models, instance nodes and the branch that carries an instance's
// current. For the branch tests, the fixture installs recordElement as the function that adds
// controlled elements, so each element a probe asks for lands in a shared list instead of a real
// element store. CKTfindBranch then either takes the device's own branch or builds a probe, and
// the tests compare the recorded elements with the new nodes and the moved terminal. The adder
// must be installed before the first branch request, and the list must be empty for each test.
struct ElementCall {
  int outPos, outNeg, ctrlPos, ctrlNeg;
  double coefficient;
  std::string name;
};
std::vector<ElementCall> elements;

// The handle is the list size after the push, so handles start at 1 and 0 is never given out. The
// result 0 reports success.
int recordElement(Circuit*, int outPos, int outNeg, int ctrlPos, int ctrlNeg, double coefficient, int* handle,
                  const char* name) {
  elements.push_back({outPos, outNeg, ctrlPos, ctrlNeg, coefficient, name});
  *handle = static_cast<int>(elements.size());
  return 0;
}

class BranchProbes : public ::testing::Test {
protected:
  void SetUp() override {
    elements.clear();
    // The adder is set without naming a circuit, so it outlasts this fixture's circuit unless
    // TearDown removes it.
    setControlledElementAdder(recordElement);
    // Node numbers follow this order: "0" is 0, a is 1, b is 2, c is 3 and d is 4. The terminal
    // lists in the tests use these numbers.
    addNodes(c, {"0", "a", "b", "c", "d"});
  }
  void TearDown() override { setControlledElementAdder(nullptr); }
  TestCircuit c;
};

TEST_F(BranchProbes, ADeviceBranchNeedsNoProbe) {
  DEVinstance* v = addInstance(c, addModel(c, testDevices().v2, "vmod"), "V1", {2, 0});
  // The number comes from the device itself, so no probe is built and the element list stays
  // empty.
  EXPECT_EQ(CKTfindBranch(c, v->name), kV2BranchBase + 2);
  EXPECT_TRUE(elements.empty());
}

TEST_F(BranchProbes, ProbeOnADeviceWithoutTerminalOperations) {
  DEVinstance* r = addInstance(c, addModel(c, testDevices().r2, "rmod"), "R1", {1, 2});
  // This request builds the probe: it adds a branch node and an internal node, and moves terminal
  // 0 from node 1 to the internal node. Terminal 1 stays on node 2.
  const int branch = CKTfindBranch(c, r->name);
  ASSERT_GT(branch, 0);
  CKTnode* branchNode = nullptr;
  CKTnode* internal = nullptr;
  ASSERT_EQ(CKTfindNodeByName(c, &branchNode, "R1.branch"), OK);
  ASSERT_EQ(CKTfindNodeByName(c, &internal, "R1.internal"), OK);
  EXPECT_EQ(branchNode->number, branch);
  EXPECT_EQ(branchNode->kind, NodeBranch);
  EXPECT_EQ(internal->kind, NodeInternal);
  EXPECT_EQ(CKTinstanceNodeNumbers(r)[0], internal->number) << "terminal 0 moved onto the probe";
  EXPECT_EQ(CKTinstanceNodeNumbers(r)[1], 2);
  // Read as matrix rows, g1 puts the branch unknown into the rows of node 1 and the internal node,
  // while g2 puts V(1) - V(internal) into the branch row. The two nodes are thus held at the same
  // voltage and the branch carries the current between them.
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].name, "R1.g1");
  EXPECT_EQ(elements[0].outPos, 1);
  EXPECT_EQ(elements[0].outNeg, internal->number);
  EXPECT_EQ(elements[0].ctrlPos, branch);
  EXPECT_EQ(elements[0].ctrlNeg, 0);
  EXPECT_EQ(elements[1].name, "R1.g2");
  EXPECT_EQ(elements[1].outPos, branch);
  EXPECT_EQ(elements[1].outNeg, 0);
  EXPECT_EQ(elements[1].ctrlPos, 1);
  EXPECT_EQ(elements[1].ctrlNeg, internal->number);
  EXPECT_EQ(elements[1].coefficient, 1.0);
}

TEST_F(BranchProbes, AskingAgainReusesTheProbe) {
  DEVinstance* m = addInstance(c, addModel(c, testDevices().m4, "mmod"), "M1", {1, 2, 3, 0});
  const int nodesBefore = c->nodeCount;
  const int branch = CKTfindBranch(c, m->name);
  ASSERT_GT(branch, 0);
  // The two new nodes are the branch and the internal node; later requests must not add more.
  EXPECT_EQ(c->nodeCount, nodesBefore + 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CKTfindBranch(c, m->name), branch);
    EXPECT_EQ(devif_FindBranch(c, m->name), branch) << "the device-facing service shares the probe";
  }
  EXPECT_EQ(elements.size(), 2u) << "no duplicate elements";
  EXPECT_EQ(c->nodeCount, nodesBefore + 2);
  // The internal node is made right after the branch node, so its number is one higher. The field
  // is read from the device's own record to show that the device saw the move.
  EXPECT_EQ(m4Fields(m).nodes[0], branch + 1) << "moved through the device's terminal operations";
}

TEST_F(BranchProbes, NoInstanceNoNameOrNoElementStore) {
  addInstance(c, addModel(c, testDevices().r2, "rmod"), "R1", {1, 2});
  // Interning a name does not create an instance, so a valid pointer without an instance still
  // gives 0.
  EXPECT_EQ(CKTfindBranch(c, CKTinternName(c, "R9")), 0);
  EXPECT_EQ(CKTfindBranch(c, ""), 0);
  EXPECT_EQ(CKTfindBranch(c, nullptr), 0);
  // R1 exists, but this literal has a different address from its interned name. Callers must
  // intern a name before they ask.
  EXPECT_EQ(CKTfindBranch(c, "R1"), 0) << "names are matched by their interned pointer";
  // Without an adder no probe can be built. The call must then return 0 before it moves a
  // terminal, or R2 would be cut off from node 3.
  setControlledElementAdder(nullptr);
  DEVinstance* r = addInstance(c, addModel(c, testDevices().r2, "rmod2"), "R2", {3, 4});
  EXPECT_EQ(CKTfindBranch(c, r->name), 0);
  EXPECT_EQ(CKTinstanceNodeNumbers(r)[0], 3) << "nothing moved without a probe";
}

TEST(CircuitLookups, FindModelByNameAndType) {
  TestCircuit c;
  DEVmodel* inR = addModel(c, testDevices().r2, "shared");
  DEVmodel* inM = addModel(c, testDevices().m4, "shared");
  DEVmodel* only = addModel(c, testDevices().m4, "onlyM");
  int type = -1;
  DEVmodel* model = nullptr;
  // A type of -1 asks for a search through all types, and the name matches in any letter case.
  EXPECT_EQ(CKTfindModel(c, &type, &model, "SHARED", false), OK);
  EXPECT_EQ(model, testDevices().r2 < testDevices().m4 ? inR : inM) << "the lower type index wins";
  type = testDevices().m4;
  model = nullptr;
  EXPECT_EQ(CKTfindModel(c, &type, &model, "shared", false), OK);
  EXPECT_EQ(model, inM);
  type = testDevices().r2;
  model = nullptr;
  // A given type limits the search: onlyM exists under the other type, but the lookup does not
  // widen to it.
  EXPECT_EQ(CKTfindModel(c, &type, &model, "onlyM", false), E_NOMOD);
  type = -1;
  model = nullptr;
  EXPECT_EQ(CKTfindModel(c, &type, &model, "nothing", false), E_NOMOD);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(CKTfindModel(c, nullptr, &model, "shared", false), E_BADPARM);
  // Only -1 stands for all types; another negative number is a bad parameter, not a wildcard.
  type = -7;
  EXPECT_EQ(CKTfindModel(c, &type, &model, "shared", false), E_BADPARM);

  // With a model passed in, the name is not used at all; the call just replaces the 0 in type with
  // the model's real type.
  model = only;
  type = 0;
  EXPECT_EQ(CKTfindModel(c, &type, &model, "whatever", false), OK) << "a model already given answers its type";
  EXPECT_EQ(type, testDevices().m4);

  // The last argument decides whether protected models are hidden. The same model is not found
  // with true and is found again with false at the end, where a null model output is also
  // accepted.
  only->ext->isProtected = 1;
  type = -1;
  model = nullptr;
  EXPECT_EQ(CKTfindModel(c, &type, &model, "onlyM", true), E_NOMOD);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(CKTfindModel(c, &type, nullptr, "onlyM", false), OK);
}

TEST(CircuitLookups, ModelVariantsByBaseName) {
  TestCircuit c;
  DEVmodel* r1 = addModel(c, testDevices().r2, "base.1");
  DEVmodel* r2 = addModel(c, testDevices().r2, "base.2");
  DEVmodel* m1 = addModel(c, testDevices().m4, "base.3");
  // The variants are tied together by familyName, which the test sets by hand for all three
  // models.
  for (DEVmodel* m : {r1, r2, m1})
    m->ext->familyName = CKTinternName(c, "base");
  r2->ext->isProtected = 1;
  std::vector<DEVmodel*> out;
  // Traced: r1 matches, r2 is skipped as protected, and the search ends with this type, so m1 is
  // not returned although it has the same family name.
  EXPECT_EQ(CKTfindModelsByBaseName(c, &out, YString("BASE"), true), OK);
  EXPECT_EQ(out, std::vector<DEVmodel*>{r1}) << "protected skipped, later types not searched";
  out.clear();
  EXPECT_EQ(CKTfindModelsByBaseName(c, &out, YString("none"), false), E_NOMOD);
  EXPECT_TRUE(out.empty());
}

TEST(CircuitLookups, InstanceNodesAndNames) {
  TestCircuit c;
  addNodes(c, {"0", "in", "out"});
  DEVinstance* r = addInstance(c, addModel(c, testDevices().r2, "rmod"), "R1", {2, 1});
  // The circuit has nodes 0 to 2 only, so 9 is a terminal number without a node behind it.
  DEVinstance* m = addInstance(c, addModel(c, testDevices().m4, "mmod"), "M1", {1, 2, 0, 9});
  std::vector<int> nodes;
  CKTgetInstanceNodes(c, c->deviceDatabase, r, &nodes);
  EXPECT_EQ(nodes, (std::vector<int>{2, 1}));
  // The vector still holds {2, 1} from the first call; the result shows that its contents are
  // replaced, not extended.
  CKTgetInstanceNodes(c, c->deviceDatabase, m, &nodes);
  EXPECT_EQ(nodes, (std::vector<int>{1, 2, 0, 9}));
  std::vector<YString> names;
  CKTgetInstanceNodeNames(c, c->deviceDatabase, m, &names);
  // The names can be fewer than the terminals, here 3 for 4, so an index into one list does not
  // always fit the other.
  EXPECT_EQ(names, (std::vector<YString>{"in", "out", "0"})) << "a number without a node adds nothing";
}

TEST(CircuitLookups, ModelsOfAType) {
  TestCircuit c;
  DEVmodel* r = addModel(c, testDevices().r2, "rmod");
  DEVmodel* first = nullptr;
  EXPECT_EQ(devif_GetModels(c, testDevices().r2, &first), OK);
  EXPECT_EQ(first, r);
  // These are the two values just outside the valid range of 0 to numDeviceTypes - 1. The output
  // is preset to a real model to prove that a failed call clears it.
  for (int bad : {-1, c->numDeviceTypes}) {
    first = r;
    EXPECT_EQ(devif_GetModels(c, bad, &first), E_NOMOD);
    EXPECT_EQ(first, nullptr);
  }
}

} // namespace
