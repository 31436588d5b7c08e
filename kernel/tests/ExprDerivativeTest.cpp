// Symbolic derivatives: evaluated in binary128 they equal central finite
// differences of the value tree; their printed forms show that constant
// terms vanish as the derivative is built.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/expr/VariableReach.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/TestCircuit.h"
#include "platform/support/MessageHandler.h"

namespace {

// The context holds nothing but the values: no circuit, tree or distribution scope. The result
// code is dropped unless the caller passes `code`.
Quad evaluateQuad(const INPparseNode* node, const Quad* values, std::int32_t* code = nullptr) {
  EvalContext context;
  context.values = values;
  Quad out = 0;
  const std::int32_t result = evaluateNodeQuad(node, &out, context);
  if (code)
    *code = result;
  return out;
}

// `a` goes into slot 0 and `b` into slot 1 of the value array. The arrays hold two values, so a
// text may have at most two distinct probes; a third would get an index past their end.
struct DerivativeCase {
  const char* text;
  double a;
  double b;
};

// The points lie away from kinks and jumps, because a central difference across one would average
// two slopes: abs is tested at -0.6, floor at 1.6. The smooth logic rows use 2.12 to 2.18 to stay
// inside the sloping part between the thresholds, where the derivative is not simply 0.
const DerivativeCase derivativeCases[] = {
    {"v(a)*v(b)", 0.7, 1.3},
    {"v(a)/v(b)", 0.7, 1.3},
    {"(v(a)+1)/(v(b)*v(a)+2)", -0.4, 1.9},
    {"v(a)^3", 1.7, 0},
    {"v(a)^v(b)", 1.7, 0.6},
    {"2^v(a)", 0.3, 0},
    {"v(a,b)^2", 0.7, -1.2},
    {"sin(v(a))*cos(v(b))", 0.7, 1.3},
    {"tan(v(a))", 0.4, 0},
    {"exp(v(a)/2)", 1.1, 0},
    {"ln(v(a))", 2.5, 0},
    {"log(v(a)*v(b))", 2.5, 0.5},
    {"log10(v(a))", 0.25, 0},
    {"sqrt(v(a))", 2.5, 0},
    {"sqrt(v(a))", -2.5, 0},
    {"atan(v(a))", 0.8, 0},
    {"asin(v(a)/4)", 1.1, 0},
    {"acos(v(a)/4)", 1.1, 0},
    {"acosh(v(a)+2)", 0.3, 0},
    {"asinh(v(a))", -0.6, 0},
    {"atanh(v(a)/4)", 1.1, 0},
    {"sinh(v(a))+cosh(v(b))", 0.6, -0.9},
    {"tanh(v(a))", 0.6, 0},
    {"lncosh(v(a))", 0.6, 0},
    {"abs(v(a))*v(b)", -0.6, 1.5},
    {"uramp(v(a))", 0.6, 0},
    {"-v(a)*v(b)", 0.6, 1.5},
    {"atan2(v(a),v(b))", 0.6, -1.5},
    {"max(v(a),v(b))", 0.6, -1.5},
    {"min(v(a),v(b))", 0.6, -1.5},
    {"ln(exp(v(a))+2)", 0.6, 0},
    {"pwr(v(a),2.5)", -0.6, 0},
    {"pwrs(v(a),3)", -0.6, 0},
    {"v(a)**v(b)", 1.6, 0.5},
    {"floor(v(a))+u(v(b))", 1.6, 0.5},
    {"v(a)|v(b)", 2.15, 2.12},
    {"v(a)&v(b)", 2.15, 2.18},
    {"digor(v(a),v(b))", 2.15, 2.12},
    {"~v(a)", 2.15, 0},
};

class DerivativeCaseTest : public ::testing::TestWithParam<DerivativeCase> {};

// The step keeps the truncation error (about h^2) and the rounding error
// (about 1e-34/h) of the central difference near 1e-22; 1e-15 relative leaves
// a wide margin while still catching any wrong rule.
TEST_P(DerivativeCaseTest, EqualsFiniteDifferenceInBinary128) {
  const DerivativeCase& c = GetParam();
  ParserState state;
  const ParsedText parsed = parseText(state, c.text, ParserOptions(nullptr, 0));
  ASSERT_NE(parsed.root, nullptr) << c.text << ": " << parsed.messages;
  std::map<std::string, int> indexOf;
  // Binding comes before differentiation because the derivative can reuse nodes of the parsed
  // tree, and a probe reused there needs its value index too.
  bindProbes(parsed.root, indexOf);
  for (const auto& [nodeName, index] : indexOf) {
    DerivativeVariable variable;
    variable.name = nodeName;
    variable.equation = index + 1;
    INPparseNode* derivative = ExpressionParser::differentiate(state, parsed.root, variable, nullptr);
    ASSERT_NE(derivative, nullptr) << c.text;
    Quad values[2] = {c.a, c.b};
    std::int32_t code = -1;
    const Quad symbolic = evaluateQuad(derivative, values, &code);
    ASSERT_EQ(code, 0) << c.text;
    const Quad h = 1e-11Q;
    Quad up[2] = {values[0], values[1]};
    Quad down[2] = {values[0], values[1]};
    up[index] += h;
    down[index] -= h;
    // For v(a)*v(b) at 0.7 and 1.3, the step in a gives (0.7+h)*1.3 - (0.7-h)*1.3 = 2.6h, and
    // dividing by 2h gives 1.3, the value of v(b).
    const Quad numeric = (evaluateQuad(parsed.root, up) - evaluateQuad(parsed.root, down)) / (2 * h);
    // The error is relative for slopes above 1 in size and absolute below that, so a slope of 0,
    // as for floor(v(a)), does not divide by zero.
    const Quad scale = fabsq(numeric) > 1 ? fabsq(numeric) : 1;
    EXPECT_LT(static_cast<double>(fabsq(symbolic - numeric) / scale), 1e-15)
        << c.text << " d/d" << nodeName << ": symbolic " << quadToString(symbolic, 20) << " numeric "
        << quadToString(numeric, 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Expressions, DerivativeCaseTest, ::testing::ValuesIn(derivativeCases));

// The option is part of the case because it can change the tree that is built: sqrt(v(x)) is
// listed with both settings and prints two different derivatives.
struct PrintedDerivative {
  const char* text;
  bool zeroSqrtZeroDeriv;
  const char* derivative; // d/dv(x), printed
};

// The strings are exact, so parentheses and operand order count. By the product rule 3*v(x) gives
// 0*v(x)+3*1, which must fold to 3. The factor 0.434294481903252 is 1/ln(10), as log is the
// decimal logarithm here. The sgn belongs to a root of the absolute value: at -2.5 the slope is
// -1/(2*sqrt(2.5)), about -0.316.
const PrintedDerivative printedDerivatives[] = {
    {"v(x)*v(y)", false, "v(y)"},
    {"3*v(x)", false, "3"},
    {"v(x)^2", false, "2*(v(x))"},
    {"v(x)^3", true, "3*(v(x))powalt(2)"},
    {"v(x)/2", false, "0.5"},
    {"sqrt(v(x))", false, "sgn(v(x))/(2*(sqrt(v(x))))"},
    {"sqrt(v(x))", true, "(v(x))"},
    {"max(v(x),v(y))", false, "u(v(x,y))"},
    {"min(v(x),v(y))", false, "u(v(y,x))"},
    {"v(y)+time", false, "0"},
    {"cos(v(x))", false, "-(sin(v(x)))"},
    {"acos(v(x))", false, "-1/(sqrt(1-(v(x))^(2)))"},
    {"log(v(x))", false, "0.434294481903252/(v(x))"},
    {"v(x)^v(y)", false, "((v(x))^(v(y)-1)*(v(y)))"},
    {"limit(v(x),0,1)", false, "limit(v(x),0,1)"},
};

class PrintedDerivativeTest : public ::testing::TestWithParam<PrintedDerivative> {};

TEST_P(PrintedDerivativeTest, FoldsAsItIsBuilt) {
  const PrintedDerivative& c = GetParam();
  ParserState state;
  const ParsedText parsed = parseText(state, c.text, ParserOptions(nullptr, 0));
  ASSERT_NE(parsed.root, nullptr) << parsed.messages;
  // Set after parsing, so that the text is parsed with the same options in every case and the
  // setting acts on the differentiation alone.
  state.options.zeroSqrtZeroDeriv = c.zeroSqrtZeroDeriv;
  DerivativeVariable x;
  x.name = "x";
  YString printed;
  printExpression(printed, ExpressionParser::differentiate(state, parsed.root, x, nullptr));
  EXPECT_EQ(printed.str(), c.derivative) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Expressions, PrintedDerivativeTest, ::testing::ValuesIn(printedDerivatives));

// The partial derivative of a call is the same call with the argument's number in `derivIndex`,
// sharing the argument list. Both print alike, so the fields are checked instead. The constant
// arguments add no terms and the inner derivative 1 folds away, which leaves the bare call as the
// root.
TEST(ExprDerivative, MultiArgumentCallsGivePartialCalls) {
  ParserState state;
  const ParsedText parsed = parseText(state, "limit(v(x),0,1)", ParserOptions(nullptr, 0));
  DerivativeVariable x;
  x.name = "x";
  const INPparseNode* derivative = ExpressionParser::differentiate(state, parsed.root, x, nullptr);
  ASSERT_NE(derivative, nullptr);
  EXPECT_EQ(derivative->kind, CallN);
  EXPECT_EQ(derivative->functionId, 69);
  EXPECT_EQ(derivative->derivIndex, 1);
  EXPECT_EQ(derivative->left, parsed.root->left);
}

// The derivative by one variable, built walking the whole tree and, as a tree
// is built, walking only what reaches the variable: the two agree.
std::string printedDerivative(ParserState& state, INPparseNode* root, const DerivativeVariable& variable,
                              Circuit* circuit) {
  YString whole, reached;
  printExpression(whole, ExpressionParser::differentiate(state, root, variable, circuit));
  VariableReach reach(circuit, root, {variable});
  reach.select(0);
  printExpression(reached, ExpressionParser::differentiate(state, root, variable, circuit, &reach));
  EXPECT_EQ(reached.str(), whole.str());
  return whole.str();
}

// The probe names `alias` while the variable is `out`; they meet through the circuit's alias, so
// the circuit has to be passed. v(other) is a different node and adds nothing, which leaves the
// factor 3.
TEST(ExprDerivative, NodeAliasesAreTheSameVariable) {
  TestCircuit circuit;
  CKTnode* out = nullptr;
  ASSERT_EQ(CKTfindOrCreateNode(circuit, "out", nullptr, &out, 0), 0);
  ASSERT_EQ(CKTaddNodeAlias(circuit, "alias", "out"), 0);
  ParserState state;
  const ParsedText parsed = parseText(state, "v(alias)*3+v(other)", ParserOptions(nullptr, 0));
  DerivativeVariable variable;
  variable.name = "out";
  variable.equation = out->number;
  EXPECT_EQ(printedDerivative(state, parsed.root, variable, circuit), "3");
}

// A name alone does not identify a variable: i(Vin) matches the branch current VIN and gives 2,
// while v(vin) is a node voltage of the same name and must add nothing.
TEST(ExprDerivative, BranchCurrentsMatchDeviceNamesWithoutCase) {
  ParserState state;
  const ParsedText parsed = parseText(state, "i(Vin)*2+v(vin)", ParserOptions(nullptr, 0));
  DerivativeVariable current;
  current.type = DerivativeVariable::BranchCurrent;
  current.name = "VIN";
  EXPECT_EQ(printedDerivative(state, parsed.root, current, nullptr), "2");
}

// A sum of n distinct probes has n derivatives, each the constant 1: the
// nodes built for them grow as n does. Walking the whole sum for each
// derivative made n constants 0 and n sums per variable, n squared in all.
TEST(ExprDerivative, DerivativesOfALongSumGrowAsItsLength) {
  TestCircuit circuit;
  // Builds the whole tree for a sum of `terms` probes, checks that each derivative is the constant
  // 1 and returns how many nodes its parser made. After a failed build, which is recorded, it
  // returns 0.
  auto nodesFor = [&](int terms) {
    std::string text = "v(n0)";
    for (int i = 1; i < terms; ++i)
      text += "+v(n" + std::to_string(i) + ")";
    INPparseTree* built = nullptr;
    ExprMessageList messages;
    INPparseTree::create(circuit, text.c_str(), &built, messages, ParseTreeOptions());
    const std::unique_ptr<INPparseTree> tree(built);
    EXPECT_NE(built, nullptr);
    if (!built)
      return std::size_t{0};
    EXPECT_EQ(tree->derivatives.size(), static_cast<std::size_t>(terms));
    for (const INPparseNode* derivative : tree->derivatives)
      EXPECT_TRUE(derivative && derivative->isConstant(1));
    return tree->parser.nodeCount();
  };
  const std::size_t small = nodesFor(1000);
  const std::size_t large = nodesFor(4000);
  // Four times the terms should give about four times the nodes, while quadratic growth would give
  // about sixteen times. The limit of 6 lies between them and leaves room for costs that are not
  // proportional.
  EXPECT_LT(large, 6 * small) << small << " nodes for 1000 terms, " << large << " for 4000";
}

// The chain rule gives the slope at the inner expression times the inner derivative 3. The slope
// node points to the table and argument of the original call instead of copying them.
TEST(ExprDerivative, TableCallsGiveTheSlopeOfTheSameTable) {
  ParserState state;
  const ParsedText parsed = parseText(state, "table[0,0,1,2](v(x)*3)", ParserOptions(nullptr, 0));
  ASSERT_NE(parsed.root, nullptr);
  DerivativeVariable x;
  x.name = "x";
  const INPparseNode* derivative = ExpressionParser::differentiate(state, parsed.root, x, nullptr);
  ASSERT_NE(derivative, nullptr);
  ASSERT_EQ(derivative->kind, Mul);
  EXPECT_EQ(derivative->left->kind, TableSlope);
  EXPECT_EQ(derivative->left->object, parsed.root->object);
  EXPECT_EQ(derivative->left->left, parsed.root->left);
  EXPECT_TRUE(derivative->right->isConstant(3));
}

// A parameter reference bound to a constant parameter has derivative 0, so a
// power with it as exponent uses the constant-exponent rule.
TEST(ExprDerivative, BoundParameterReferences) {
  TestCircuit circuit;
  ASSERT_EQ(CKTdefineParam(circuit, "k", 3), 0);
  VariableContext* parameters = CKTgetVariableContext(circuit);
  std::int32_t index = -1;
  ASSERT_NE(parameters->find("k", &index), nullptr);
  ParserState state;
  const ParsedText parsed = parseText(state, "v(x)^k+k*v(x)+unbound", ParserOptions(nullptr, 0));
  ASSERT_NE(parsed.root, nullptr);
  INPparseNode* power = parsed.root->left->left;
  INPparseNode* product = parsed.root->left->right;
  for (INPparseNode* reference : {power->right, product->left}) {
    reference->kind = ParamRef;
    reference->index = 0;
    reference->paramIndex = index;
    reference->object = parameters;
  }
  INPparseNode* unbound = parsed.root->right;
  unbound->kind = ParamRef;
  unbound->index = 0;
  unbound->paramIndex = -1;
  DerivativeVariable x;
  x.name = "x";
  YString printed;
  printExpression(printed, ExpressionParser::differentiate(state, parsed.root, x, nullptr));
  // k stays symbolic: the exponent prints as k-1, not as 2, although k is 3 in the circuit. The
  // unbound reference counts as a constant too and vanishes from the sum.
  EXPECT_EQ(printed.str(), "k*(v(x))^(k-1)+k");
}

// A list outside a call is treated as an error of the expression, not an internal one: the message
// is kept in the parser state and the derivative is a constant 0 instead of null.
TEST(ExprDerivative, ArgumentListIsReported) {
  ParserState state;
  INPparseNode* list = state.newNode();
  list->kind = ArgumentList;
  list->left = state.makeConstant(1);
  list->right = state.makeConstant(2);
  DerivativeVariable x;
  const INPparseNode* derivative = ExpressionParser::differentiate(state, list, x, nullptr);
  ASSERT_NE(derivative, nullptr);
  EXPECT_TRUE(derivative->isConstant(0));
  ASSERT_EQ(state.errors.size(), 1u);
  EXPECT_EQ(state.errors[0], "Unexpected argument list");
}

// Parsing accepts ddt; the refusal comes from `differentiate`, which returns null and reports to
// the default message handler. The text is compared up to the line number, which would change with
// each edit of the reporting source.
TEST(ExprDerivative, DdtCannotBeDifferentiated) {
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture(&messages);
  ParserState state;
  const ParsedText parsed = parseText(state, "ddt(v(x))", ParserOptions(nullptr, 0));
  ASSERT_NE(parsed.root, nullptr);
  DerivativeVariable x;
  x.name = "x";
  EXPECT_EQ(ExpressionParser::differentiate(state, parsed.root, x, nullptr), nullptr);
  EXPECT_NE(messages.text().find("Error found in module Ckt\\CKTparser, line "), std::string::npos)
      << messages.text();
}

// A multi-argument call node whose identifier names no multi-argument
// built-in (a fresh node keeps the identifier 97) has no partial derivatives:
// the internal error is reported and there is no derivative, never a crash.
TEST(ExprDerivative, CallWithoutAMultiArgumentIdentifierIsAnInternalError) {
  for (const std::uint8_t id : {FunctionIdUnset, std::uint8_t{40}}) {
    StringMessageHandler messages;
    ScopedDefaultMessageHandler capture(&messages);
    ParserState state;
    const ParsedText parsed = parseText(state, "limit(v(x),0,1)", ParserOptions(nullptr, 0));
    ASSERT_NE(parsed.root, nullptr);
    INPparseNode* call = state.newNode();
    call->kind = CallN;
    call->functionId = id;
    call->left = parsed.root->left;
    DerivativeVariable x;
    x.name = "x";
    EXPECT_EQ(ExpressionParser::differentiate(state, call, x, nullptr), nullptr) << int(id);
    EXPECT_NE(messages.text().find("Error found in module Ckt\\CKTparser, line "), std::string::npos)
        << messages.text();
    // Asked directly, the factory refuses the identifier as well, so its callers must expect null.
    EXPECT_EQ(state.makePartialCall(id, call->left, 1), nullptr) << int(id);
  }
}

// Each tree keeps the logic levels of its own circuit's options, however many
// other trees are parsed later.
TEST(ExprDerivative, LogicLevelsBelongToTheTree) {
  TestCircuit first;
  TestCircuit second;
  // The levels are set before the trees are created. They give the second tree the slope -10/(3-2)
  // = -10. The first keeps the defaults, where the factor -50 with a high level of 5 means a band
  // 0.1 wide.
  second->optionValues->logicThreshHigh = 3;
  second->optionValues->logicThreshLow = 2;
  second->optionValues->logicHigh = 10;
  ExprMessageList messages;
  INPparseTree* a = nullptr;
  INPparseTree* b = nullptr;
  INPparseTree::create(first, "~v(x)", &a, messages, ParseTreeOptions());
  INPparseTree::create(second, "~v(x)", &b, messages, ParseTreeOptions());
  ASSERT_TRUE(a && b) << (messages.empty() ? "" : messages[0].str());
  std::unique_ptr<INPparseTree> treeA(a), treeB(b);
  EXPECT_EQ(treeA->logicLevels().high, 5);
  EXPECT_EQ(treeB->logicLevels().high, 10);
  DerivativeVariable x;
  x.name = "x";
  YString printedA, printedB;
  printExpression(printedA, ExpressionParser::differentiate(treeA->parser, treeA->root, x, nullptr));
  printExpression(printedB, ExpressionParser::differentiate(treeB->parser, treeB->root, x, nullptr));
  EXPECT_EQ(printedA.str(), "-50*((v(x)))");
  EXPECT_EQ(printedB.str(), "-10*((v(x)))");
}

} // namespace
