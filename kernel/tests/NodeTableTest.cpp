// Nodes: numbering, lookups by name, alias and number, visibility, pending
// node parameters, tolerance, diagonal binding, renumbering and output names.
#include "kernel/NodeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SigInfo.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ConvFailRecord.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ParameterExpressionPasses.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Finds or creates a node, so tests also use it to fetch one that exists. A failed call is
// recorded and the test runs on with a null result, which a caller such as make(c, "0")->number
// would then dereference.
CKTnode* make(Circuit* c, const char* name, int visibility = NodeVisible) {
  CKTnode* node = nullptr;
  EXPECT_EQ(CKTfindOrCreateNode(c, name, "", &node, visibility), OK);
  return node;
}

IFparamValue real(double v) {
  IFparamValue value;
  value.setReal(v);
  return value;
}

// The counter includes ground, so it equals the number the next node will get: 1 after "0", then 3
// once a and b hold 1 and 2. Asking for "A" returns node 1 and uses up no number.
TEST(NodeTable, GroundIsZeroAndNodesNumberInCreationOrder) {
  TestCircuit c;
  EXPECT_EQ(make(c, "0")->number, 0);
  EXPECT_EQ(CKTgetNodeCount(c), 1) << "the ground node leaves the counter alone";
  EXPECT_EQ(make(c, "a")->number, 1);
  EXPECT_EQ(make(c, "b")->number, 2);
  EXPECT_EQ(make(c, "A")->number, 1) << "names compare without regard to case";
  EXPECT_EQ(CKTgetNodeCount(c), 3);
  // The list runs 0, a, b, so two steps from its head reach number 2.
  EXPECT_EQ(c->nodeList->next->next->number, 2);

  // Starts at -1 so that a lookup that leaves the kind unwritten fails the check below.
  int kind = -1;
  CKTfindNameSpace(c, YString("b"), &kind);
  EXPECT_EQ(kind, NameSpaceNode);
  // This compares two pointers, not two texts: the node must hold the very string that the
  // circuit's name pool hands out.
  EXPECT_EQ(make(c, "b")->name, CKTinternName(c, "b")) << "names are interned";
}

// The two lookups by name treat a miss differently. CKTfindNodeByName clears its output to null,
// while devif_FindNode leaves the caller's number as it was, so a caller of the latter has to test
// the result code.
TEST(NodeTable, LookupsByNameAndNumber) {
  TestCircuit c;
  make(c, "0");
  CKTnode* a = make(c, "a");
  CKTnode* out = nullptr;
  EXPECT_EQ(CKTfindNodeByName(c, &out, "A"), OK);
  EXPECT_EQ(out, a);
  EXPECT_EQ(CKTfindNodeByName(c, &out, "nope"), E_NOTFOUND);
  EXPECT_EQ(out, nullptr);
  int number = 42;
  EXPECT_EQ(devif_FindNode(c, "nope", &number), E_NOTFOUND);
  EXPECT_EQ(number, 42) << "untouched";
  EXPECT_EQ(devif_FindNode(c, "a", &number), OK);
  EXPECT_EQ(number, 1);

  // Ground and a are the two nodes here, so 0 and 1 are the valid numbers. 2 is the first one past
  // the end, and -1 covers the lower bound.
  const struct {
    int number;
    int result;
  } byNumber[] = {{0, OK}, {1, OK}, {2, E_NOTERM}, {-1, E_NOTERM}, {7, E_NOTERM}};
  for (const auto& k : byNumber)
    EXPECT_EQ(CKTfindNodeByNumber(c, &out, k.number), k.result) << k.number;
  EXPECT_EQ(devif_FindNodeByNumber(c, &out, 1), OK);
  EXPECT_EQ(out, a);
}

// The node pointers are collected while the table is still growing and compared afterwards, so a
// node must stay at its address when later ones are added. With ground at 0, the i-th node has
// number i and sits at made[i - 1].
TEST(NodeTable, ManyNodesKeepTheirPlacesAndRecords) {
  TestCircuit c; // no size hint: the nodes fill several blocks
  make(c, "0");
  std::vector<CKTnode*> made;
  for (int i = 1; i <= 5000; ++i)
    made.push_back(make(c, ("n" + std::to_string(i)).c_str()));
  for (int i = 1; i <= 5000; ++i) {
    CKTnode* byName = nullptr;
    CKTnode* byNumber = nullptr;
    // The lookup uses a capital N against names made with a small n. It is an ASSERT because the
    // name is read through byName further down, which a miss would leave null.
    ASSERT_EQ(CKTfindNodeByName(c, &byName, ("N" + std::to_string(i)).c_str()), OK) << i;
    ASSERT_EQ(CKTfindNodeByNumber(c, &byNumber, i), OK) << i;
    EXPECT_EQ(byName, made[i - 1]);
    EXPECT_EQ(byNumber, made[i - 1]);
    EXPECT_STREQ(byName->name, ("n" + std::to_string(i)).c_str());
  }
  // Each node owns the failure record the convergence test leaves in its cell.
  ASSERT_EQ(made[4999]->rareFields().convFailureRecord, nullptr);
  // The test does not delete the two records it attaches, since they pass to their nodes. Node
  // made[1] must still read null afterwards, which shows that the rare fields of one node are not
  // shared with another that has none set.
  made[4999]->ensureRare().convFailureRecord = new ConvFailRecord;
  made[0]->ensureRare().convFailureRecord = new ConvFailRecord;
  EXPECT_EQ(made[1]->rareFields().convFailureRecord, nullptr);
}

TEST(NodeTable, PrefetchedNamesOfALargeCircuitAreFoundAndDefined) {
  // A circuit this large has its name slots prefetched: one hash per name
  // serves the symbol table and the node index, which must hash alike.
  TestCircuit c(1 << 16);
  make(c, "0");
  // The list mixes two spellings of one name, a name not defined yet, and "0", which already
  // exists, so the prefetch meets all three situations.
  const std::vector<YString> names = {YString("Mixed_Case1"), YString("mixed_case1"), YString("n2"), YString("0")};
  CKTprefetchNames(c, "R1", names);
  CKTnode* first = make(c, "Mixed_Case1");
  EXPECT_EQ(make(c, "mixed_case1"), first) << "one node for both spellings";
  // Number 2 shows that the prefetch created no node and that the second spelling took no number:
  // ground is 0, Mixed_Case1 is 1, n2 is 2.
  EXPECT_EQ(make(c, "n2")->number, 2);
  // The same names again, now that they are all defined. The lookups below must still give the
  // first node and its spelling.
  CKTprefetchNames(c, "R2", names);
  int kind = -1;
  CKTfindNameSpace(c, YString("MIXED_CASE1"), &kind);
  EXPECT_EQ(kind, NameSpaceNode);
  EXPECT_EQ(first->name, CKTinternName(c, "Mixed_Case1")) << "the node keeps the first spelling";
}

// The visibility a node is created with, the one a second request for it passes, and what the node
// must then hold.
struct VisibilityCase {
  int first;
  int then;
  int expected;
};

// A visible node stays visible when a hidden connection follows, and a hidden one becomes visible
// when a visible connection follows. An undecided request changes nothing, while an undecided node
// takes on hidden. The last row passes the raw value 7, which turns even a visible node hidden.
TEST(NodeTable, VisibilityFollowsTheConnections) {
  const VisibilityCase cases[] = {
      {NodeUndecided, NodeHidden, NodeHidden}, {NodeVisible, NodeHidden, NodeVisible},
      {NodeHidden, NodeVisible, NodeVisible},  {NodeUndecided, NodeUndecided, NodeUndecided},
      {NodeHidden, NodeUndecided, NodeHidden}, {NodeVisible, 7, NodeHidden},
  };
  // All cases share one circuit, so each takes a fresh name, v0 to v5. With a reused name the
  // outcome of one case would be the starting state of the next.
  TestCircuit c;
  make(c, "0");
  int i = 0;
  for (const VisibilityCase& k : cases) {
    const std::string name = "v" + std::to_string(i++);
    make(c, name.c_str(), k.first);
    EXPECT_EQ(make(c, name.c_str(), k.then)->visibility, k.expected) << k.first << " then " << k.then;
  }
  // The name is marked before its node exists, and the mark has to outlast the later creation as
  // hidden. For "hid" the order is reversed, and the mark changes the existing node at once.
  CKTmarkNodeVisible(c, "later");
  EXPECT_EQ(make(c, "later", NodeHidden)->visibility, NodeVisible);
  CKTnode* hidden = make(c, "hid", NodeHidden);
  EXPECT_TRUE(hidden->isHidden());
  CKTmarkNodeVisible(c, "hid");
  EXPECT_FALSE(hidden->isHidden());
}

// The chain is second to FIRST to real, and a lookup of "second" must come out at the node itself,
// not at the alias between. An alias name can be given once: "Second" is refused although its
// target is valid, because it differs from "second" in case alone.
TEST(NodeTable, AliasesResolveToTheFinalTarget) {
  TestCircuit c;
  make(c, "0");
  CKTnode* target = make(c, "real");
  EXPECT_EQ(CKTaddNodeAlias(c, "first", "real"), OK);
  EXPECT_EQ(CKTaddNodeAlias(c, "second", "FIRST"), OK);
  EXPECT_EQ(CKTaddNodeAlias(c, "Second", "real"), E_EXISTS);
  CKTnode* out = nullptr;
  EXPECT_EQ(CKTfindNodeByName(c, &out, "second"), OK);
  EXPECT_EQ(out, target);
  EXPECT_EQ(make(c, "first"), target) << "creation finds the alias target";
}

// A parameter set by name is queued in the node table, so it may come before its node. The queue
// is worked off by the job's local data phases 0 and 1, and an entry whose node is still absent
// stays queued for a later job.
TEST(NodeTable, PendingParametersApplyAtTheNextJobNewestFirst) {
  TestCircuit c;
  make(c, "0");
  // An unknown parameter name is refused at the call, before anything is queued, even though node
  // a does not exist yet either.
  EXPECT_FALSE(CKTsetNodeParamByName(c, "a", "bogus", real(1)));
  EXPECT_TRUE(CKTsetNodeParamByName(c, "a", "IC", real(1.5)));
  EXPECT_TRUE(CKTsetNodeParamByName(c, "a", "ic", real(2.5)));
  EXPECT_TRUE(CKTsetNodeParamByName(c, "b", "nodeset", real(3)));
  CKTnode* a = make(c, "a");
  EXPECT_FALSE(a->icGiven) << "waits for the job even when the node exists";

  EXPECT_TRUE(runLocalDataPhase(c, nullptr, 0, nullptr));
  EXPECT_TRUE(a->icGiven);
  // Newest first means 2.5 is applied and then overwritten by 1.5, so the older of two settings
  // for one parameter wins.
  EXPECT_EQ(a->rareFields().icValue, 1.5) << "the value given first is left in force";
  // Both entries for a have left the queue, which leaves the nodeset of b as the single one.
  EXPECT_EQ(CKTgetNodeTable(c)->pendingParams().size(), 1u) << "b does not exist yet";

  CKTnode* b = make(c, "b");
  EXPECT_TRUE(runLocalDataPhase(c, nullptr, 2, nullptr));
  EXPECT_FALSE(b->nodesetGiven) << "phase 2 applies nothing";
  EXPECT_TRUE(runLocalDataPhase(c, nullptr, 1, nullptr));
  EXPECT_TRUE(b->nodesetGiven);
  EXPECT_EQ(b->rareFields().nodesetValue, 3.0);
  EXPECT_TRUE(CKTgetNodeTable(c)->pendingParams().empty());

  // Setting by number is queued too: noConv is checked after the next phase 0. Number 99 belongs
  // to no node and still gets OK, so that result does not prove that the node exists.
  EXPECT_EQ(devif_SetNodeParam(c, b->number, "noconv", real(1)), OK);
  EXPECT_EQ(devif_SetNodeParam(c, 99, "noconv", real(1)), OK);
  runLocalDataPhase(c, nullptr, 0, nullptr);
  EXPECT_TRUE(b->noConv);
}

// Unlike the setters that go through the queue, setParam on the node stores a plain number at
// once. Giving the node its own absTol also clears tolFromOptions, which detaches it from the
// option values. The identifier 3 names no node parameter and is refused.
TEST(NodeTable, SetParamByIdentifier) {
  TestCircuit c;
  CKTnode* n = make(c, "n");
  EXPECT_EQ(n->setParam(c, NodeParamAbsTol, real(1e-9)), OK);
  EXPECT_EQ(n->absTol, 1e-9);
  EXPECT_FALSE(n->tolFromOptions);
  EXPECT_EQ(n->setParam(c, 3, real(1)), E_BADPARM);
  IFparamValue expression;
  expression.setExpression("2*x");
  EXPECT_EQ(n->setParam(c, NodeParamIc, expression), OK);
  EXPECT_FALSE(n->icGiven) << "an expression waits for the parameter passes";
}

// An expression-valued node parameter waits in the node's list for the
// parameter passes: a constant is applied once, an expression of a swept
// parameter at every pass of its level, and one that cannot be evaluated is
// reported once against its node while the others are still applied.
TEST(NodeTable, ExpressionValuedNodeParametersAreEvaluatedByTheNodePass) {
  TestCircuit c;
  CKTnode* out = make(c, "out");
  CKTnode* mid = make(c, "mid");
  make(c, "bad");
  CKTdefineConstant(c, "k", 1.5);
  CKTdefineParam(c, "s", 2.0);
  {
    // The texts are overwritten and then destroyed before the job phase runs. The queued
    // parameters must therefore hold their own copies, as a kept pointer would read "overwritten"
    // or freed memory.
    std::string constant = "2*k", swept = "s+1", unknown = "2*nosuch"; // gone before the job starts
    IFparamValue value;
    value.setExpression(constant.c_str());
    ASSERT_TRUE(CKTsetNodeParamByName(c, "out", "ic", value));
    value.setExpression(swept.c_str());
    ASSERT_TRUE(CKTsetNodeParamByName(c, "mid", "nodeset", value));
    value.setExpression(unknown.c_str());
    ASSERT_TRUE(CKTsetNodeParamByName(c, "bad", "ic", value));
    constant = swept = unknown = "overwritten";
  }
  ASSERT_TRUE(runLocalDataPhase(c, nullptr, 0, nullptr));
  // Phase 0 has moved the expression from the table's queue to the node's own list. This is an
  // ASSERT because the next line reads through the pointer.
  ASSERT_NE(mid->rareFields().paramExpressions, nullptr);
  EXPECT_EQ(mid->rareFields().paramExpressions->entries().front()->describe(c).str(), "mid.nodeset");
  MonteCarloContext nominal;
  // The pass answers false because of "bad" alone. The checks that follow show that the failure
  // did not stop it from setting out and mid.
  EXPECT_FALSE(CKTevaluateNodeExpressions(c, 1, 3, &nominal));
  EXPECT_TRUE(out->icGiven);
  // Both nodes come to 3 by different ways: 2*k is 2 * 1.5, and s+1 is 2.0 + 1.
  EXPECT_EQ(out->rareFields().icValue, 3.0);
  EXPECT_TRUE(mid->nodesetGiven);
  EXPECT_EQ(mid->rareFields().nodesetValue, 3.0);
  std::vector<YString> errors;
  CKTgetErrors(c, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_STREQ(errors[0].c_str(),
               "Node 'bad': Cannot evaluate node parameter expression '2*nosuch': Unknown parameter 'nosuch'\n");

  out->ensureRare().icValue = 0; // to see whether a later pass applies the constant again
  // With s now 4.0 the swept nodeset must become 4 + 1 = 5. The constant must leave the 0 planted
  // in out untouched.
  ASSERT_EQ(CKTsetParamValue(c, "s", 4.0), 0);
  EXPECT_TRUE(CKTevaluateNodeExpressions(c, 3, 3, &nominal)) << "the failed expression is not tried again";
  EXPECT_EQ(out->rareFields().icValue, 0.0);
  EXPECT_EQ(mid->rareFields().nodesetValue, 5.0);
  // The list still holds the report of the first pass, so a size of 1 means that the second pass
  // added none.
  std::vector<YString> later;
  CKTgetErrors(c, &later);
  EXPECT_EQ(later.size(), 1u);
}

// A node parameter cannot read the circuit's solution.
TEST(NodeTable, ACircuitDependentNodeParameterIsRefused) {
  TestCircuit c;
  CKTnode* out = make(c, "out");
  IFparamValue value;
  value.setExpression("v(out)*2");
  // The text is accepted here, because the refusal comes when the expression is evaluated. Code
  // that sets a parameter cannot take OK as proof that its expression is allowed.
  ASSERT_EQ(out->setParam(c, NodeParamIc, value), OK);
  MonteCarloContext nominal;
  EXPECT_FALSE(CKTevaluateNodeExpressions(c, 1, 3, &nominal));
  EXPECT_FALSE(out->icGiven);
  std::vector<YString> errors;
  CKTgetErrors(c, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_STREQ(errors[0].c_str(), "Node 'out': Cannot evaluate node parameter expression 'v(out)*2': Circuit dependent "
                                  "variables (e.g. v(node)) are not allowed in instance or model parameters");
}

// The kind of the node picks the option: vntol for a voltage node, abstol for a branch.
TEST(NodeTable, ToleranceFollowsTheOptionsUntilSetOwn) {
  TestCircuit c;
  // Set before the nodes are made, because the value a node keeps for itself dates from its
  // creation. That is why the last check still sees 1e-6 after vntol has become 2e-6.
  c->optionValues->abstol = 1e-12;
  c->optionValues->vntol = 1e-6;
  CKTnode* v = make(c, "v");
  CKTnode* i = nullptr;
  CKTfindOrCreateNodeOfKind(c, "i", "", NodeBranch, &i, NodeVisible);
  EXPECT_EQ(v->absTolerance(c), 1e-6);
  EXPECT_EQ(i->absTolerance(c), 1e-12);
  c->optionValues->vntol = 2e-6;
  EXPECT_EQ(v->absTolerance(c), 2e-6) << "later option changes are followed";
  EXPECT_EQ(v->absTolerance(nullptr), 1e-6) << "without a circuit the node's own value";
}

TEST(NodeTable, BranchNodesNeverKeepInitialConditions) {
  TestCircuit c;
  CKTnode* n = make(c, "x");
  n->setParam(c, NodeParamIc, real(1));
  n->setParam(c, NodeParamNodeset, real(1));
  CKTnode* again = nullptr;
  // Asking for an existing name as a branch returns the same node but changes what it may hold, so
  // the initial condition and nodeset given to it earlier are dropped.
  CKTfindOrCreateNodeOfKind(c, "x", "", NodeBranch, &again, NodeVisible);
  EXPECT_EQ(again, n);
  EXPECT_FALSE(n->icGiven);
  EXPECT_FALSE(n->nodesetGiven);
}

TEST(NodeTable, InternalNodesOfInstances) {
  TestCircuit c;
  make(c, "0");
  // The size passed in leaves 16 bytes beyond the DEVinstance itself. The test owns the instance
  // and destroys it at the end.
  DEVinstance* instance = DEVinstance::create(c, nullptr, CKTinternName(c, "Q1"), sizeof(DEVinstance) + 16);
  int number = 0;
  // Instance name and suffix are joined with '#', which gives "Q1#base". The 1 before the output
  // argument asks for an internal node, and the 0 used in the call further down asks for a branch.
  EXPECT_EQ(devif_MakeInternalNode(c, "Q1", "base", "", 1, &number, instance), OK);
  CKTnode* node = nullptr;
  CKTfindNodeByName(c, &node, "Q1#base");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->number, number);
  EXPECT_EQ(node->kind, NodeInternal);
  EXPECT_EQ(node->rareFields().ownerInstance, nullptr);

  instance->ext->isProtected = 1;
  // With no suffix the node is named after the instance alone, "Q1". The instance is now
  // protected, and the resulting node must be hidden and carry its owner's name, which the
  // internal node above did not.
  EXPECT_EQ(devif_MakeInternalNode(c, "Q1", nullptr, "", 0, &number, instance), OK);
  CKTfindNodeByName(c, &node, "Q1");
  EXPECT_EQ(node->kind, NodeBranch);
  EXPECT_STREQ(node->rareFields().ownerInstance, "Q1");
  EXPECT_TRUE(node->isHidden());
  DEVinstance::destroy(instance);
}

TEST(NodeTable, RenumberingMovesTheNumberIndex) {
  TestCircuit c;
  make(c, "0");
  CKTnode* a = make(c, "a");
  CKTnode* b = make(c, "b");
  // Indexed by old number, holding the new one: entry 1 is 2, so a moves from 1 to 2 and b from 2
  // to 1. Ground keeps 0.
  const int newNumbers[] = {0, 2, 1};
  EXPECT_EQ(CKTrenumberNodes(c, newNumbers), OK);
  EXPECT_EQ(a->number, 2);
  EXPECT_EQ(b->number, 1);
  CKTnode* out = nullptr;
  CKTfindNodeByNumber(c, &out, 1);
  EXPECT_EQ(out, b);
  CKTfindNodeByNumber(c, &out, 2);
  EXPECT_EQ(out, a);
}

// Ground gets no output vector, so the four nodes give three. A branch is reported as a current
// and the node "in" as a voltage.
TEST(NodeTable, OutputVectorNames) {
  TestCircuit c;
  make(c, "0");
  make(c, "in");
  CKTnode* branch = nullptr;
  CKTfindOrCreateNodeOfKind(c, "V1#branch", "", NodeBranch, &branch, NodeVisible);
  CKTnode* internal = nullptr;
  CKTfindOrCreateNodeOfKind(c, "Q1#b", "", NodeInternal, &internal, NodeHidden);

  EXPECT_EQ(CKTnumOutputVectors(c), 3);
  // The naming call gets a bare pointer and no length, so the caller must provide as many entries
  // as CKTnumOutputVectors reports.
  std::vector<SigInfo> plain(3);
  EXPECT_EQ(CKTnameOutputVectors(c, plain.data()), OK);
  EXPECT_EQ(plain[0].name, YString("in"));
  EXPECT_EQ(plain[0].valueType, SigVoltage);
  EXPECT_EQ(plain[1].name, YString("V1#branch"));
  EXPECT_EQ(plain[1].valueType, SigCurrent);
  EXPECT_EQ(plain[2].internal, 1);
  EXPECT_EQ(plain[2].hidden, 1);

  // This option adds an error and a tolerance vector per node, 3 * 3 = 9 in all. They come in
  // groups, not node by node: position = group * 3 + node. Entry 5 is 1 * 3 + 2, the error of the
  // hidden Q1#b, and entry 7 is 2 * 3 + 1, the tolerance of the branch, which keeps its current
  // type.
  c->optionValues->outputConvInfo = 1;
  ASSERT_EQ(CKTnumOutputVectors(c), 9);
  std::vector<SigInfo> all(9);
  CKTnameOutputVectors(c, all.data());
  const char* expected[] = {"in",       "V1#branch",       "Q1#b",       "in#error", "V1#branch#error",
                            "Q1#b#error", "in#tol", "V1#branch#tol", "Q1#b#tol"};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(all[i].name, YString(expected[i])) << i;
  EXPECT_EQ(all[5].hidden, 1);
  EXPECT_EQ(all[7].valueType, SigCurrent);
}

TEST(NodeTable, DiagonalsBoundOnlyForForcedNodes) {
  TestCircuit c;
  make(c, "0");
  CKTnode* a = make(c, "a");
  make(c, "b");
  // The initial condition makes a the forced node, while b stays free. The binding must answer OK
  // and leave the pointer null when the solver has no element to give.
  a->setParam(c, NodeParamIc, real(1));
  EXPECT_EQ(CKTbindNodeDiagonals(c), OK);
  EXPECT_EQ(a->diagElement, nullptr) << "the placeholder solver has no elements";
}

} // namespace
