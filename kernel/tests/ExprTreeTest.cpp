// Expression trees: creation and its failures, derivative trees, evaluation
// from the circuit's solution in the three precisions, constants,
// sub-expression values, deep copies and adoption of foreign nodes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Hands the raw pointer from create to a unique_ptr. The pointer starts out null, which is how a
// failed creation shows. Messages are added to the caller's list, which is not cleared here.
std::unique_ptr<INPparseTree> createTree(Circuit* circuit, const char* text, ExprMessageList& messages) {
  INPparseTree* tree = nullptr;
  INPparseTree::create(circuit, text, &tree, messages, ParseTreeOptions(0, "R1"));
  return std::unique_ptr<INPparseTree>(tree);
}

std::string printed(const INPparseNode* node) {
  YString text;
  printExpression(text, node);
  return text.str();
}

// The tree has no probes, so it needs no circuit, and null can be passed for the variable and
// derivative arrays. In each precision 1+2*3 must give 7, which also checks that the product binds
// tighter than the sum.
TEST(ExprTree, ConstantTreeEvaluatesInEveryPrecision) {
  ExprMessageList messages;
  auto tree = createTree(nullptr, "1+2*3", messages);
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(tree->contextName, "R1");
  // Without variables there is no index array to return.
  EXPECT_EQ(tree->getRhsIndex(nullptr), nullptr);
  EXPECT_TRUE(tree->derivatives.empty());
  double d = 0;
  Real80 e = 0;
  Quad q = 0;
  bool overflow = false;
  EXPECT_EQ(tree->evaluate<double>(nullptr, &d, nullptr, nullptr, &overflow, nullptr), 0);
  EXPECT_EQ(tree->evaluate<Real80>(nullptr, &e, nullptr, nullptr, &overflow, nullptr), 0);
  EXPECT_EQ(tree->evaluate<Quad>(nullptr, &q, nullptr, nullptr, &overflow, nullptr), 0);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(e, 7);
  EXPECT_TRUE(q == 7);
  EXPECT_FALSE(overflow);
  double value = 0;
  EXPECT_EQ(tree->evaluateValue(nullptr, &value, nullptr), 0);
  EXPECT_EQ(value, 7);
}

TEST(ExprTree, CreationFailures) {
  struct Case {
    const char* text;
    const char* firstMessage;
  };
  const Case cases[] = {
      {"a+1", "Syntax error in expression"}, // a name that nothing resolved
      {"sin(1,2)", "Incorrect number of arguments to function 'sin'"},
      {"2*(3", "Syntax error in expression. Mismatched parentheses"},
      {"v()", "Illegal node voltage in expression"},
  };
  for (const Case& c : cases) {
    // A new list for each case, so that messages[0] belongs to this text and not to an earlier
    // one.
    ExprMessageList messages;
    EXPECT_EQ(createTree(nullptr, c.text, messages), nullptr) << c.text;
    ASSERT_FALSE(messages.empty()) << c.text;
    EXPECT_EQ(messages[0], c.firstMessage) << c.text;
  }
  ExprMessageList messages;
  // A null text yields no tree and, unlike the faulty texts above, no message either.
  EXPECT_EQ(createTree(nullptr, nullptr, messages), nullptr);
  EXPECT_TRUE(messages.empty());
}

// A tree with probes of nodes a and b, whose variables name resolution enters
// while the tree is built.
class ProbeTree : public ::testing::Test {
protected:
  // Puts known voltages into the circuit: v(a) = 0.5 and v(b) = 3, in both the extended and the
  // quad solution. Ground is created first so that a and b get positive equation numbers, which
  // the assertion below checks.
  void SetUp() override {
    CKTnode* ground = nullptr;
    CKTnode* a = nullptr;
    CKTnode* b = nullptr;
    ASSERT_EQ(CKTfindOrCreateNode(circuit_, "0", nullptr, &ground, 0), 0);
    ASSERT_EQ(CKTfindOrCreateNode(circuit_, "a", nullptr, &a, 0), 0);
    ASSERT_EQ(CKTfindOrCreateNode(circuit_, "b", nullptr, &b, 0), 0);
    a_ = a->number;
    b_ = b->number;
    ASSERT_TRUE(a_ > 0 && b_ > 0 && a_ != b_);
    // The solution is indexed by equation number; the extra element makes an index equal to
    // nodeCount valid.
    solution_.assign(static_cast<std::size_t>(circuit_->nodeCount) + 1, 0);
    solutionQuad_.assign(solution_.size(), 0);
    // 0.5 and 3 are exact in binary, so the tests can compare results with == in each of the three
    // precisions.
    solution_[a_] = 0.5L;
    solution_[b_] = 3;
    solutionQuad_[a_] = 0.5Q;
    solutionQuad_[b_] = 3;
    // The circuit's own pointers are kept for TearDown, and the vectors must not be resized once
    // their data is lent to the circuit.
    solutionBefore_ = circuit_->solution;
    quadBefore_ = circuit_->solutionQuad;
    circuit_->solution = solution_.data();
    circuit_->solutionQuad = solutionQuad_.data();
  }
  // Needed because circuit_ is declared before the vectors and so is destroyed after them; without
  // this it would be left with pointers to freed memory.
  void TearDown() override {
    circuit_->solution = solutionBefore_;
    circuit_->solutionQuad = quadBefore_;
  }

  // Returns the tree even when the parse failed, since the expectation records the failure without
  // leaving the function.
  std::unique_ptr<INPparseTree> build(const char* text) {
    auto tree = std::make_unique<INPparseTree>();
    ExprMessageList messages;
    EXPECT_TRUE(tree->parse(circuit_, text, messages, ParseTreeOptions())) << text;
    return tree;
  }

  // Returns void because the ASSERT macros leave the function with a plain return.
  template <class T>
  void expectProduct() {
    // With a = 0.5 and b = 3 the value is 1.5 + 0.5 = 2. Variables are numbered by first use, so a
    // is entry 0 and b entry 1, and the second v(a) adds none.
    auto tree = build("v(a)*v(b)+v(a)");
    ASSERT_EQ(tree->numVars, 2);
    T value = 0, variables[2] = {}, derivatives[2] = {};
    bool overflow = false;
    ASSERT_EQ(tree->template evaluate<T>(circuit_, &value, variables, derivatives, &overflow, nullptr), 0);
    EXPECT_FALSE(overflow);
    EXPECT_TRUE(value == static_cast<T>(0.5L * 3 + 0.5L));
    EXPECT_TRUE(variables[0] == static_cast<T>(0.5L) && variables[1] == static_cast<T>(3));
    EXPECT_TRUE(derivatives[0] == static_cast<T>(4)); // b + 1
    EXPECT_TRUE(derivatives[1] == static_cast<T>(0.5L));
  }

  TestCircuit circuit_;
  int a_ = -1;
  int b_ = -1;

private:
  std::vector<Real80> solution_;
  std::vector<Quad> solutionQuad_;
  Real80* solutionBefore_ = nullptr;
  Quad* quadBefore_ = nullptr;
};

TEST_F(ProbeTree, EvaluatesValueAndDerivativesFromTheSolution) {
  expectProduct<double>();
  expectProduct<Real80>();
  expectProduct<Quad>();
}

// v(b) comes first in the text, so it takes entry 0 although a was created first. The order comes
// from the expression, not from the node numbers.
TEST_F(ProbeTree, SolutionIndicesFollowTheVariables) {
  auto tree = build("v(b)-v(a)");
  const std::int32_t* index = tree->getRhsIndex(circuit_);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index[0], b_);
  EXPECT_EQ(index[1], a_);
  // A second request returns the same array, not a newly made one.
  EXPECT_EQ(tree->getRhsIndex(circuit_), index);
}

// The exponent is 3 * 1000, while double ends near exp(709). The 42s are markers: if they survive,
// the derivative array was not written, so a caller must look at the overflow flag before using
// it.
TEST_F(ProbeTree, OverflowSkipsTheDerivatives) {
  auto tree = build("exp(v(b)*1000)*v(a)");
  double value = 0, variables[2] = {}, derivatives[2] = {42, 42};
  bool overflow = false;
  tree->evaluate<double>(circuit_, &value, variables, derivatives, &overflow, nullptr);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(derivatives[0], 42);
  EXPECT_EQ(derivatives[1], 42);
}

// Building a tree against a circuit binds its parameter names and enters its
// node voltages and branch currents as controlling variables, each once.
TEST_F(ProbeTree, BuildingResolvesNamesAndProbes) {
  ASSERT_EQ(CKTdefineParam(circuit_, "k", 2), 0);
  // Upper and lower case are treated alike: v(a) and v(A) are one variable, i(Vdd) and I(vdd)
  // another, which keeps the spelling met first.
  auto tree = build("k*v(a)+v(A)*i(Vdd)+I(vdd)+nosuch");
  ASSERT_EQ(tree->numVars, 2);
  EXPECT_EQ(tree->vars[0].type, DerivativeVariable::NodeVoltage);
  EXPECT_EQ(tree->vars[0].equation, a_);
  EXPECT_EQ(tree->vars[1].type, DerivativeVariable::BranchCurrent);
  EXPECT_EQ(tree->vars[1].name, "Vdd");
  // Sums group to the left, so the root adds nosuch. The first step left reaches the sum ending in
  // I(vdd), the second the sum of the two products, the third k*v(a) and the fourth k.
  const INPparseNode* k = tree->root->left->left->left->left;
  ASSERT_EQ(k->kind, ParamRef);
  // k was the last parameter defined, so it has the highest index.
  EXPECT_EQ(k->paramIndex, CKTgetParamCount(circuit_) - 1);
  const INPparseNode* unknown = tree->root->right;
  ASSERT_EQ(unknown->kind, ParamRef);
  EXPECT_EQ(unknown->paramIndex, -1) << "an unknown name stays unbound for simplification to report";

  // A parameter over v(b) lends its variable to the trees that use it.
  auto* parameter = new INPparseTree;
  ExprMessageList messages;
  ASSERT_TRUE(parameter->parse(circuit_, "v(b)*2", messages, ParseTreeOptions()));
  // The circuit is given the tree by raw pointer, and the test does not delete it afterwards.
  ASSERT_EQ(CKTdefineParameter(circuit_, parameter, "pb", "v(b)*2", "deck,1", false, false), 0);
  auto user = build("pb+v(a)");
  // Reading pb brings in v(b) before v(a) is met, which explains the order of the two variables.
  ASSERT_EQ(user->numVars, 2);
  EXPECT_EQ(user->vars[0].equation, b_);
  EXPECT_EQ(user->vars[1].equation, a_);
}

// A tree never holds a multi-argument call that it could not evaluate.
TEST(ExprTree, MultiArgumentCallsNeedTheirImplementation) {
  // Walks the whole function table, so a row added later is checked without a change here. A row
  // with an implementation must give a tree; one without must be refused as an unknown function,
  // followed by the general syntax error.
  for (const BuiltinFunctionDef& row : BuiltinFunctionTable::rows()) {
    if (row.shape != BuiltinShape::MultiArgument)
      continue;
    const std::string text = std::string(row.name) + "(1)";
    ExprMessageList messages;
    auto tree = createTree(nullptr, text.c_str(), messages);
    if (row.nary) {
      EXPECT_NE(tree, nullptr) << text;
    } else {
      EXPECT_EQ(tree, nullptr) << text;
      ASSERT_EQ(messages.size(), 2u) << text;
      EXPECT_EQ(messages[0].str(), "Unknown function '" + std::string(row.name) + "'");
      EXPECT_EQ(messages[1], "Syntax error in expression");
    }
  }
}

// In a circuit, ddt and sdt become internal behavioural sources; where the
// circuit has no such device the calls are refused rather than read as 0.
TEST(ExprTree, TimeDerivativesAreRefusedInACircuit) {
  // An empty circuit is passed here, not null, because the refusal concerns trees that belong to a
  // circuit.
  TestCircuit circuit;
  for (const char* name : {"ddt", "sdt"}) {
    const std::string text = std::string("1+") + name + "(v(a))";
    ExprMessageList messages;
    INPparseTree* tree = nullptr;
    INPparseTree::create(circuit, text.c_str(), &tree, messages, ParseTreeOptions());
    EXPECT_EQ(tree, nullptr) << text;
    ASSERT_EQ(messages.size(), 2u) << text;
    EXPECT_EQ(messages[0].str(), "Unknown function '" + std::string(name) + "'");
    EXPECT_EQ(messages[1], "Syntax error in expression");
  }
}

// Covers three starting points: a root that depends on time, a root that is already constant, and
// a tree with no root, for which a node has to be made.
TEST(ExprTree, SetConstantTurnsTheRootIntoAConstant) {
  ExprMessageList messages;
  auto tree = createTree(nullptr, "2*time", messages);
  ASSERT_NE(tree, nullptr);
  tree->setConstant(5);
  EXPECT_EQ(tree->root->kind, Constant);
  EXPECT_EQ(printed(tree->root), "5");
  tree->setConstant(6);
  EXPECT_EQ(printed(tree->root), "6");

  INPparseTree empty;
  empty.setConstant(1.5);
  ASSERT_NE(empty.root, nullptr);
  EXPECT_EQ(printed(empty.root), "1.5");
}

TEST(ExprTree, SubValuesOutsideTheRangeAreZero) {
  INPparseTree tree;
  // The highest valid index is numSub itself, so one sub-expression goes with two entries, 0 and
  // 1. That makes -1 and 2 the nearest indices outside the range.
  tree.numSub = 1;
  tree.subValues = {3, 4};
  tree.subValuesExtended = {3, 4};
  tree.subValuesQuad = {3, 4};
  tree.subErrors = {0, 1};
  for (std::int32_t index : {-1, 2}) {
    // Starts as true to show that a read outside the range does not clear an error noted earlier.
    bool flag = true;
    EXPECT_EQ(tree.getSubValue<double>(index, &flag), 0);
    EXPECT_TRUE(flag);
  }
  bool flag = false;
  EXPECT_EQ(tree.getSubValue<double>(1, &flag), 4);
  EXPECT_TRUE(flag);
  // Entry 0 has no error, so a read inside the range also resets the flag that entry 1 had set.
  EXPECT_EQ(tree.getSubValue<Real80>(0, &flag), 3);
  EXPECT_FALSE(flag);
  EXPECT_TRUE(tree.getSubValue<Quad>(1, &flag) == 4);
}

TEST(ExprTree, ReportErrorKeepsOneCopy) {
  INPparseTree tree;
  tree.reportError("Unexpected argument list in expression");
  tree.reportError("Unexpected argument list in expression");
  // A text of 2000 characters is cut to 1023. The list then has two entries, because the repeated
  // message above was stored once.
  tree.reportError("%s", std::string(2000, 'x').c_str());
  ASSERT_EQ(tree.parser.errors.size(), 2u);
  EXPECT_EQ(tree.parser.errors[1].length(), 1023u);
  EXPECT_TRUE(tree.hasErrors());
}

// A node's pool names the parser state it belongs to. A copy must therefore have the new pool at
// depth as well as at the root, and share no node with its source, while printing the same text.
TEST(ExprTree, DeepCopyLandsInTheTargetPool) {
  ParserState source;
  const ParsedText parsed = parseText(source, "sin(v(a))*max(v(b),2)+limit(v(c))", ParserOptions(nullptr, 0));
  ASSERT_NE(parsed.root, nullptr);
  INPparseTree tree;
  INPparseNode* copy = tree.copyNode(parsed.root);
  EXPECT_EQ(printed(copy), parsed.printed);
  EXPECT_EQ(copy->pool, &tree.parser);
  EXPECT_EQ(copy->left->left->pool, &tree.parser);
  EXPECT_NE(copy->left, parsed.root->left);
  EXPECT_EQ(tree.copyNode(nullptr), nullptr);
}

// Adoption is given just the circuit and finds the trees through it. A node counts as foreign when
// its pool is not the parser of the tree that holds it.
TEST(ExprTree, AdoptionCopiesForeignNodesOfTheCircuitsTrees) {
  TestCircuit circuit;
  TestCircuit other;
  ExprMessageList messages;
  auto donor = createTree(circuit, "2*v(x)+1", messages);
  auto receiver = createTree(circuit, "3", messages);
  auto elsewhere = createTree(other, "4", messages);
  ASSERT_TRUE(donor && receiver && elsewhere);
  // Both trees now point at nodes that the donor owns. The donor is declared first, so it is
  // destroyed after them.
  receiver->root = donor->root;
  elsewhere->root = donor->root;
  INPparseTree::adoptForeignNodes(circuit);
  EXPECT_NE(receiver->root, donor->root);
  EXPECT_EQ(receiver->root->pool, &receiver->parser);
  EXPECT_EQ(receiver->root->left->pool, &receiver->parser);
  EXPECT_EQ(printed(receiver->root), "2*(v(x))+1");
  // Another circuit's trees are left alone.
  EXPECT_EQ(elsewhere->root, donor->root);
}

// Compaction drops the unmarked node and leaves the marked one where it was, so the pointer kept
// is still good. Marks have to be set before the call.
TEST(ExprTree, CompactKeepsMarkedNodes) {
  ParserState state;
  INPparseNode* kept = state.makeConstant(1);
  state.makeConstant(2);
  kept->marked = true;
  state.compactNodes();
  EXPECT_EQ(state.nodeCount(), 1u);
  EXPECT_EQ(kept->value, 1);
}

} // namespace
