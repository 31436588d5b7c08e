// Expressions that once took the process down or reported a failure as a
// success: shared operands that double the work per level, chains deeper
// than the stack, constant folding that hid a failing evaluation, and
// printed text that did not read back as the same tree.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/ExpressionSize.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/ExprTestCircuitNodes.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/RunWithStack.h"
#include "kernel/tests/TestCircuit.h"

namespace {

std::unique_ptr<INPparseTree> createTree(Circuit* circuit, const std::string& text, ExprMessageList& messages) {
  INPparseTree* tree = nullptr;
  INPparseTree::create(circuit, text.c_str(), &tree, messages, ParseTreeOptions(0, YString()));
  return std::unique_ptr<INPparseTree>(tree);
}

bool holds(const ExprMessageList& messages, const char* text) {
  for (const YString& message : messages)
    if (message == text)
      return true;
  return false;
}

// pwrs(pwrs(...pwrs(v(a),2)...,2),2) with `levels` calls: each rewrite shares
// its argument between abs() and sgn(), so the walks see 2^levels copies.
std::string nestedPwrs(int levels) {
  std::string text = "v(a)";
  for (int i = 0; i < levels; ++i)
    text = "pwrs(" + text + ",2)";
  return text;
}

// The parse alone: printing a tree of shared operands would expand them all.
INPparseNode* parseOnly(ParserState& state, const std::string& text) {
  bool ambiguous = false;
  const char* cursor = text.c_str();
  return ExpressionParser::parse(state, cursor, ParserOptions(nullptr, 0), ambiguous);
}

std::string repeatedSum(const char* term, int terms) {
  std::string text = term;
  for (int i = 1; i < terms; ++i)
    (text += '+') += term;
  return text;
}

TEST(ExprSharedOperands, NestedPowerRewritesKeepTheirValueAndSlope) {
  TestCircuit circuit;
  ASSERT_EQ(createNodeA(circuit), 1);
  ExprMessageList messages;
  const int levels = 8; // 2^8 uses of v(a): well inside the limit
  auto tree = createTree(circuit, nestedPwrs(levels), messages);
  ASSERT_NE(tree, nullptr) << (messages.empty() ? "" : messages[0].str());
  Real80 solution[2] = {0, -1.001L};
  Real80* saved = circuit->solution;
  circuit->solution = solution;
  double value = 0, variable = 0, slope = 0;
  bool overflow = false;
  EXPECT_EQ(tree->evaluate<double>(circuit, &value, &variable, &slope, &overflow, nullptr), 0);
  circuit->solution = saved;
  // pwrs keeps the sign: f(x) = -|x|^(2^n), f'(x) = 2^n |x|^(2^n - 1).
  const double n = std::ldexp(1.0, levels);
  EXPECT_NEAR(value, -std::pow(1.001, n), 1e-12 * std::pow(1.001, n));
  EXPECT_NEAR(slope, n * std::pow(1.001, n - 1), 1e-11 * n * std::pow(1.001, n));
}

TEST(ExprSharedOperands, TwentyFourLevelsAreRefusedAtOnce) {
  TestCircuit circuit;
  ASSERT_EQ(createNodeA(circuit), 1);
  ExprMessageList messages;
  // Once 89 s and 21 GB; now the size is counted over the shared nodes.
  EXPECT_EQ(createTree(circuit, nestedPwrs(24), messages), nullptr);
  EXPECT_TRUE(holds(messages, ExpressionTooLarge));
  ParserState state;
  const INPparseNode* root = parseOnly(state, nestedPwrs(24));
  ASSERT_NE(root, nullptr);
  EXPECT_GT(expandedNodeCount(root), MaxExpandedNodes);
  EXPECT_LT(state.nodeCount(), 24u * 8u);
}

TEST(ExprSharedOperands, CopiesAndDerivativesShareWhatTheOriginalShares) {
  ParserState state;
  INPparseNode* root = parseOnly(state, nestedPwrs(30));
  ASSERT_NE(root, nullptr);
  const std::size_t before = state.nodeCount();
  INPparseNode* copy = state.copyNode(root);
  // The pool also holds the argument lists that the rewrites consumed, which
  // the copy leaves behind.
  EXPECT_LE(state.nodeCount(), 2 * before);
  const std::uint64_t unlimited = UINT64_MAX - 1;
  EXPECT_EQ(expandedNodeCount(copy, unlimited), expandedNodeCount(root, unlimited));
  DerivativeVariable a;
  a.name = "a";
  EXPECT_NE(ExpressionParser::differentiate(state, copy, a, nullptr), nullptr);
  EXPECT_LT(state.nodeCount(), 2 * before + 30u * 40u);
}

TEST(ExprDeepChains, ALongSumOnASmallStackIsRefusedWithAMessage) {
  // A sum of 50,000 terms (250 KB) once crashed tree creation on the main
  // thread; a fifth of it overruns a 512 KB stack just as well.
  const std::string text = repeatedSum("v(a)", 10000);
  TestCircuit circuit;
  ASSERT_EQ(createNodeA(circuit), 1);
  ExprMessageList messages;
  bool built = true;
  runWithStack(512 * 1024, [&] { built = createTree(circuit, text, messages) != nullptr; });
  EXPECT_FALSE(built);
  EXPECT_TRUE(holds(messages, ExpressionTooLarge));
}

TEST(ExprDeepChains, ALongSumWithEnoughStackEvaluatesOrIsRefused) {
  const std::string text = repeatedSum("v(a)", 20000);
  TestCircuit circuit;
  ASSERT_EQ(createNodeA(circuit), 1);
  ExprMessageList messages;
  runWithStack(64 * 1024 * 1024, [&] {
    auto tree = createTree(circuit, text, messages);
    if (!tree) {
      EXPECT_TRUE(holds(messages, ExpressionTooLarge));
      return;
    }
    Real80 solution[2] = {0, 0.5L};
    Real80* saved = circuit->solution;
    circuit->solution = solution;
    double value = 0, variable = 0, slope = 0;
    EXPECT_EQ(tree->evaluate<double>(circuit, &value, &variable, &slope, nullptr, nullptr), 0);
    circuit->solution = saved;
    EXPECT_EQ(value, 10000);
    EXPECT_EQ(slope, 20000);
  });
}

TEST(ExprDeepChains, ATreeTooDeepForTheEvaluatingThreadFailsWithACode) {
  INPparseTree tree;
  INPparseNode* chain = tree.parser.makeConstant(1);
  for (int i = 0; i < 20000; ++i) {
    INPparseNode* special = tree.parser.newNode();
    special->kind = SpecialVariable;
    special->index = 1; // temp
    special->name = "temp";
    chain = tree.parser.makeBinary(nullptr, Add, chain, special);
  }
  tree.root = chain;
  std::int32_t code = 0;
  runWithStack(256 * 1024, [&] {
    double value = 0;
    code = tree.evaluate<double>(nullptr, &value, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(code, E_BADEXPR);
  EXPECT_TRUE(holds(tree.parser.errors, ExpressionTooLarge));
}

// gauss(time+time+...) with 20,000 terms, built node by node.
INPparseTree* deepDistributionTree() {
  auto* tree = new INPparseTree;
  INPparseNode* argument = tree->parser.newNode();
  argument->kind = SpecialVariable;
  argument->name = "time";
  for (int i = 0; i < 20000; ++i) {
    INPparseNode* time = tree->parser.newNode();
    time->kind = SpecialVariable;
    time->name = "time";
    argument = tree->parser.makeBinary(nullptr, Add, argument, time);
  }
  INPparseNode* gauss = tree->parser.newNode();
  gauss->kind = Distribution;
  gauss->name = "gauss";
  gauss->left = argument;
  gauss->right = tree->parser.makeConstant(0);
  tree->root = gauss;
  return tree;
}

TEST(ExprDeepChains, TheDistributionMessageOfADeepArgumentIsAnErrorNotAnAbort) {
  // A distribution kept for a statistical pass quotes its argument in a
  // message; the printer runs short of stack on the way. Simplification,
  // constant evaluation and parameter definition all take that as an error.
  TestCircuit circuit;
  runWithStack(256 * 1024, [&] {
    ExprMessageList messages;
    std::unique_ptr<INPparseTree> tree(deepDistributionTree());
    EXPECT_FALSE(tree->simplify(circuit, messages, true, false));
    EXPECT_TRUE(holds(messages, ExpressionTooLarge));
    double value = 0;
    EXPECT_EQ(evaluateConstantTree(circuit, deepDistributionTree(), &value, true), E_BADPARAMEXPR);
    EXPECT_EQ(CKTdefineParameter(circuit, deepDistributionTree(), "deep", "", "", false, true), 0);
  });
  ParamLookupResult found;
  ASSERT_TRUE(CKTresolveParam(circuit, "deep", &found, false));
  EXPECT_NE(found.tree, nullptr) << "not taken for a constant";
}

// A failing evaluation stays a failure whether its operands are constants
// (folded while the tree is built) or node voltages.
struct FoldCase {
  const char* constantText;
  const char* variableText; // the same with v(a) = 2 in place of the constant 2
  std::int32_t code;
  bool overflow;
};

const FoldCase foldCases[] = {
    {"acos(2)", "acos(v(a))", E_FPERROR, false},
    {"1+acos(2)", "1+acos(v(a))", E_FPERROR, false},
    {"1e308*10", "1e308*(v(a)*5)", 0, true},
    {"1e308*10+1", "1e308*(v(a)*5)+1", 0, true},
    {"exp(1000)", "exp(v(a)*500)", 0, true},
    {"1/0", "1/(v(a)-2)", 0, true},
    {"sqrt(2)*2", "sqrt(v(a))*v(a)", 0, false},
};

class FoldCaseTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldCaseTest, SameCodeAndFlagAsWithoutFolding) {
  const FoldCase& c = GetParam();
  TestCircuit circuit;
  ASSERT_EQ(createNodeA(circuit), 1);
  Real80 solution[2] = {0, 2};
  Real80* saved = circuit->solution;
  circuit->solution = solution;
  for (const char* text : {c.constantText, c.variableText}) {
    ExprMessageList messages;
    auto tree = createTree(circuit, text, messages);
    ASSERT_NE(tree, nullptr) << text;
    double value = 0, variable = 0, slope = 0;
    bool overflow = false;
    EXPECT_EQ(tree->evaluate<double>(circuit, &value, &variable, &slope, &overflow, nullptr), c.code) << text;
    EXPECT_EQ(overflow, c.overflow) << text;
  }
  circuit->solution = saved;
}

INSTANTIATE_TEST_SUITE_P(Texts, FoldCaseTest, ::testing::ValuesIn(foldCases));

// Substitution parses without folding and prints again: the printed text must
// read back as the tree it came from, so printing it a second time gives the
// same text.
struct RoundTripCase {
  const char* text;
  const char* printed;
};

const RoundTripCase roundTripCases[] = {
    {"(a,b)", "(a,b)"},
    {"max(a,(b,c))", "max(a,(b,c))"},
    {"f(a,(b,c))", "f(a,(b,c))"},
    {"1e400", "1e999"},
    {"-1e400*x", "-(1e999)*(x)"},
    {"table[0,1e400,1,2](x)", "table[0,1e999,1,2](x)"},
    {"table[0,0.1,1.00000000000001,1.000000000000011](x)",
     "table[0,0.10000000000000001,1.00000000000001,1.0000000000000111](x)"},
    {"sin(1e400)", "sin(1e999)"},
    {"a-(b-c)", "a-(b-c)"},
    {"v(a,b)*i(r1)", "(v(a,b))*(i(r1))"},
    {"n(x+y)+2", "n(x+y)+2"},
};

class SubstitutionRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SubstitutionRoundTrip, PrintedTextReadsBackAsTheSameTree) {
  const RoundTripCase& c = GetParam();
  YString once;
  bool error = true;
  CKTsubstituteExpression(once, nullptr, nullptr, c.text, ExprNameMappers{}, ExpressionPrintOptions{}, &error);
  EXPECT_FALSE(error) << c.text;
  EXPECT_EQ(once.str(), c.printed);
  YString twice;
  CKTsubstituteExpression(twice, nullptr, nullptr, once.c_str(), ExprNameMappers{}, ExpressionPrintOptions{}, &error);
  EXPECT_FALSE(error) << once.str();
  EXPECT_EQ(twice.str(), once.str());
}

INSTANTIATE_TEST_SUITE_P(Texts, SubstitutionRoundTrip, ::testing::ValuesIn(roundTripCases));

TEST(ExprRoundTrip, AProbeCallWhoseArgumentWouldBeReadAsOneNameIsAnError) {
  // With every call kept by name, n(a,(b)+c) holds the sum b+c; printed as
  // n(a,b+c) it would read back as the single name "b+c".
  ExpressionPrintOptions options;
  options.mapProbeNames = true;
  YString out;
  bool error = false;
  CKTsubstituteExpression(out, nullptr, nullptr, "n(a,(b)+c)", ExprNameMappers{}, options, &error);
  EXPECT_TRUE(error);
  EXPECT_EQ(out.str(), "n(a,(b)+c)");
  CKTsubstituteExpression(out, nullptr, nullptr, "n(a,b+c)", ExprNameMappers{}, options, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(out.str(), "n(a,b+c)");
}

} // namespace
