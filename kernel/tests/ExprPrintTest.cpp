// Printing with the fewest parentheses (round trips through the parser keep
// text and value), name mapping, and substitution into expression texts.

#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "kernel/expr/VariableContext.h"

#include "kernel/tests/TestCircuit.h"

#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/RunWithStack.h"
#include "platform/support/MessageHandler.h"

namespace {

// Evaluates a tree with fixed probe values. The index map starts empty on each call, so two trees
// compare fairly only if they use their probes in the same order.
double valueAt(INPparseNode* root) {
  std::map<std::string, int> indexOf;
  bindProbes(root, indexOf);
  // One value for each distinct probe, so a text given to valueAt may use at most three of them.
  const double values[3] = {0.7, 1.3, -0.4};
  EvalContext context;
  context.values = values;
  double out = 0;
  EXPECT_EQ(evaluateNode(root, &out, context), 0);
  return out;
}

struct RoundTrip {
  const char* text;
  const char* printed;
};

// The expected texts pin how the parser groups: ^ runs from left to right, so v(a)^v(b)^2 is
// (v(a)^v(b))^2, and a leading minus binds tighter than ^, so -v(a)^2 squares the negated value. A
// difference of two plain voltages becomes one probe, v(a,b). Parentheses on the right of a sum
// stay, because dropping them would change the order of the additions.
const RoundTrip roundTrips[] = {
    {"v(a)+v(b)*v(c)", "v(a)+v(b)*(v(c))"},
    {"(v(a)+v(b))*v(c)", "(v(a)+v(b))*(v(c))"},
    {"v(a)-v(b)-v(c)", "v(a,b)-v(c)"},
    {"v(a)-(v(b)-v(c))", "v(a)-(v(b,c))"},
    {"v(a)+v(b)+v(c)", "v(a)+v(b)+v(c)"},
    {"v(a)+(v(b)+v(c))", "v(a)+(v(b)+v(c))"},
    {"v(a)/v(b)/v(c)", "v(a)/(v(b))/(v(c))"},
    {"v(a)^v(b)^2", "((v(a))^(v(b)))^(2)"},
    {"-v(a)^2", "(-(v(a)))^(2)"},
    {"v(a)^-v(b)", "(v(a))^(-(v(b)))"},
    {"v(a)*v(b)^2", "v(a)*(v(b))^(2)"},
    {"v(a)^2*v(b)", "((v(a))^(2))*(v(b))"},
    {"sin(v(a))+max(v(a),v(b))*atan2(v(b),v(c))", "sin(v(a))+max(v(a),v(b))*(atan2(v(b),v(c)))"},
    {"v(a)>v(b) && v(c)<0 || !v(a)", "v(a)>v(b)&&v(c)<0||!(v(a))"},
    {"v(a)==v(b)|v(c)&v(a)", "v(a)==v(b)|v(c)&v(a)"},
    {"v(a,b)*2", "(v(a,b))*(2)"},
    {"v(a)-v(b)", "v(a,b)"},
    {"pwrs(v(a),3)", "((abs(v(a)))^(3))*(sgn(v(a)))"},
    {"ln(exp(v(a))+2)", "lnexp_1(v(a),2)"},
    {"1/3+v(a)", "0.333333333333333+v(a)"},
    {"1e-20*v(a)", "1e-20*(v(a))"},
    {"v(a)/(v(b)*v(c))", "v(a)/(v(b)*(v(c)))"},
};

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, ReparsesToTheSameTextAndValue) {
  const RoundTrip& c = GetParam();
  ParserState state;
  const ParsedText first = parseText(state, c.text, ParserOptions(nullptr, 0));
  ASSERT_NE(first.root, nullptr) << first.messages;
  EXPECT_EQ(first.printed, c.printed);
  const ParsedText second = parseText(state, first.printed.c_str(), ParserOptions(nullptr, 0));
  ASSERT_NE(second.root, nullptr) << second.messages;
  // Printing has to settle after one pass: the first print may differ from the source text, but
  // parsing and printing it again must change nothing.
  EXPECT_EQ(second.printed, first.printed);
  // The printed constants carry 15 digits, so the values agree to about 1e-15.
  const double before = valueAt(first.root);
  // The tolerance is relative for results larger than 1 and a flat 1e-14 below that, so a value
  // near zero does not demand an impossible match.
  EXPECT_NEAR(valueAt(second.root), before, 1e-14 * std::max(1.0, std::fabs(before))) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, RoundTripTest, ::testing::ValuesIn(roundTrips));

TEST(ExprPrint, TextOnlyRoundTrips) {
  for (const char* text : {"limit(x,-1,1)", "table[0,0,1,2.5](v(x))", "gauss(1,2)", "time*(2)",
                           "n(out)+_divzero(x)", "i(V1)", "a?b"}) {
    // The printed calls hold their default and hidden arguments already.
    ParserOptions options(nullptr, 0, false, false, false, true);
    // Only a?b is parsed with the ternary operator off, as it has no ':' branch; the other texts
    // keep it on.
    options.ternaryEnabled = std::string(text) != "a?b";
    ParserState state;
    const ParsedText first = parseText(state, text, options);
    ASSERT_NE(first.root, nullptr) << text << ": " << first.messages;
    EXPECT_EQ(first.printed, text);
  }
}

TEST(ExprPrint, NullNodeIsEmpty) {
  // The string starts out filled, so the test also shows that printing a null node clears what was
  // there.
  YString out("x");
  printExpression(out, nullptr);
  EXPECT_EQ(out.str(), "");
}

TEST(ExprPrint, UnprintableKindSetsTheFlag) {
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture(&messages);
  ParserState state;
  INPparseNode* fresh = state.newNode();
  // The right operand is a node that was never given a kind, and it is what the printer cannot
  // handle. The left placeholder is swapped for the constant 1 once the sum exists.
  INPparseNode* sum = state.makeBinary(nullptr, Add, state.newNode(), fresh);
  sum->left = state.makeConstant(1);
  YString out;
  bool error = false;
  INPparseTree::printNode(out, sum, nullptr, ExprNameMappers{}, ExpressionPrintOptions{}, error);
  EXPECT_TRUE(error);
  // The operand printed before the failure stays in the output, so a caller must look at the flag
  // and not at whether the text is empty.
  EXPECT_EQ(out.str(), "1");
  // The match stops before the line number, which moves whenever the printer's source is edited.
  EXPECT_NE(messages.text().find("Error found in module Ckt\\CKTparseTree, line "), std::string::npos);
}

void prefixParameter(YString& out, const char* name, void*) { out = std::string("x1.") + name; }
void prefixNode(YString& out, const char* name, void*) { out = std::string("x1_") + name; }
// The prefix arrives through the data pointer, which must point to a null-terminated string; the
// other mappers ignore theirs.
void prefixDevice(YString& out, const char* name, void* data) {
  out = std::string(static_cast<const char*>(data)) + name;
}
// Operators reach this mapper too when mapOperators is set, which is why "+" gets a word of its
// own. The cast to unsigned char is needed because toupper is undefined for negative char values.
void upperFunction(YString& out, const char* name, void*) {
  std::string text(name);
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  out = text == "+" ? "plus" : text;
}

struct Substitution {
  const char* text;
  bool mapProbeNames;
  bool mapOperators;
  const char* result;
  bool error;
};

// Each flag changes one thing: mapProbeNames sends the v and i of a probe through the function
// mapper, and mapOperators turns p+q into x1.p, plus and x1.q run together. Constants are not
// folded here, so 1/3 stays a quotient. Trailing blanks are accepted, but a leftover name, a
// missing operand or an empty probe is an error, and the source text then comes back unmapped.
const Substitution substitutions[] = {
    {"p*v(a,b)+i(V1)+sin(q)", false, false, "x1.p*(v(x1_a,x1_b))+i(dev.V1)+SIN(x1.q)", false},
    {"p*v(a,b)+i(V1)+sin(q)", true, false, "x1.p*(V(x1_a,x1_b))+I(dev.V1)+SIN(x1.q)", false},
    {"p+q", false, true, "x1.pplusx1.q", false},
    {"1/3", false, false, "1/(3)", false},
    {"a-b-c", false, false, "x1.a-x1.b-x1.c", false},
    {"a/b/c", false, false, "x1.a/(x1.b)/(x1.c)", false},
    {"f(a,2)+limit(b)", false, false, "F(x1.a,2)+LIMIT(x1.b)", false},
    {"", false, false, "", false},
    {"a+b  ", false, false, "x1.a+x1.b", false},
    {"a+b c", false, false, "a+b c", true},
    {"a+", false, false, "a+", true},
    {"v()", false, false, "v()", true},
};

class SubstitutionTest : public ::testing::TestWithParam<Substitution> {};

TEST_P(SubstitutionTest, MapsNamesOrReturnsTheText) {
  const Substitution& c = GetParam();
  ExprNameMappers mappers{&prefixParameter, &prefixNode, &prefixDevice, &upperFunction};
  ExpressionPrintOptions options;
  options.mapProbeNames = c.mapProbeNames;
  options.mapOperators = c.mapOperators;
  YString out;
  // Starting from the opposite of the expected flag proves that the call writes it on success as
  // well as on failure.
  bool error = !c.error;
  // An array rather than a literal, because a string literal does not convert to the void* that
  // prefixDevice receives.
  char devicePrefix[] = "dev.";
  CKTsubstituteExpression(out, nullptr, devicePrefix, c.text, mappers, options, &error);
  EXPECT_EQ(out.str(), c.result) << c.text;
  EXPECT_EQ(error, c.error) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, SubstitutionTest, ::testing::ValuesIn(substitutions));

// With a circuit, the names of the substituted text are the circuit's
// parameters: a text over constant parameters evaluates to a number, one over
// a swept parameter stays a text.
TEST(ExprSubstitution, EvaluatesOverTheCircuitsParameters) {
  TestCircuit circuit;
  ASSERT_EQ(CKTdefineConstant(circuit, "k", 4.0), 0);
  ASSERT_EQ(CKTdefineParam(circuit, "s", 1.0), 0);
  struct Case {
    const char* text;
    const char* result;
    bool evaluated;
  };
  // k is constant, so 2*4+pi folds and is printed with 15 digits. The swept s blocks evaluation
  // although it has a value, and an unknown name does so without being an error.
  const Case cases[] = {{"2*k+pi", "11.1415926535898", true}, {"2*s", "2*(s)", false}, {"2*nosuch", "2*(nosuch)", false}};
  for (const Case& c : cases) {
    YString out;
    double value = -1;
    bool evaluated = !c.evaluated;
    bool error = true;
    CKTsubstituteAndEvaluate(out, circuit, nullptr, c.text, ExprNameMappers{}, ExpressionPrintOptions{}, &value,
                             &evaluated, &error);
    EXPECT_FALSE(error) << c.text;
    EXPECT_EQ(out.str(), c.result) << c.text;
    EXPECT_EQ(evaluated, c.evaluated) << c.text;
  }
}

TEST(ExprSubstitution, EvaluatesConstantResults) {
  struct Case {
    const char* text;
    const char* result;
    bool evaluated;
    double value;
  };
  const Case cases[] = {
      {"2*3+1", "7", true, 7},
      {"1/3", "0.333333333333333", true, 1.0 / 3},
      {"2*x", "2*(x)", false, 0},
      {"time*2", "time*(2)", false, 0},
      // No number text reads back as infinity or NaN ("inf" is a name).
      {"1e400", "1e999", false, 0},
      {"0*1e400", "0*(1e999)", false, 0},
  };
  for (const Case& c : cases) {
    YString out;
    // The cases that are not evaluated expect 0, so this -1 shows that the call resets the value
    // instead of leaving it alone.
    double value = -1;
    bool evaluated = !c.evaluated;
    bool error = true;
    CKTsubstituteAndEvaluate(out, nullptr, nullptr, c.text, ExprNameMappers{}, ExpressionPrintOptions{}, &value,
                             &evaluated, &error);
    EXPECT_FALSE(error) << c.text;
    EXPECT_EQ(out.str(), c.result) << c.text;
    EXPECT_EQ(evaluated, c.evaluated) << c.text;
    // For 1/3 the value must come from the calculation: the 15-digit text read back would be about
    // six units in the last place off, and this comparison allows four.
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

// A sum of many terms is a left-deep tree as deep as it is long; printing it
// on a small stack must stop with the message instead of overrunning it.
struct DeepPrintResult {
  std::string substituted;
  bool error = false;
  std::string thrown;
  std::string messages;
};

// Takes the same oversized text down two paths: CKTsubstituteExpression, which turns the overflow
// into an error flag and a message, and a direct print, which lets the exception out. It has to
// run on the small stack that the test sets up.
DeepPrintResult substituteDeepExpression() {
  DeepPrintResult result;
  std::string text = "x";
  for (int i = 0; i < 40000; ++i)
    text += "+x";
  StringMessageHandler messages;
  {
    // The capture covers the substitution alone; the block ends it before the messages are read
    // and the direct print begins.
    ScopedDefaultMessageHandler capture(&messages);
    YString out;
    CKTsubstituteExpression(out, nullptr, nullptr, text.c_str(), ExprNameMappers{}, ExpressionPrintOptions{},
                            &result.error);
    // Keeps one word instead of the text, which is 80,001 characters long.
    result.substituted = out.str() == text ? "unchanged" : "changed";
  }
  result.messages = messages.text();
  ParserState state;
  bool ambiguous = false;
  const char* cursor = text.c_str();
  const INPparseNode* root = ExpressionParser::parse(state, cursor, ParserOptions(nullptr, 0), ambiguous);
  try {
    YString out;
    printExpression(out, root);
  } catch (const StackOverflowException& e) {
    result.thrown = e.what();
  }
  return result;
}

TEST(ExprSubstitution, DeepExpressionIsTooLarge) {
  DeepPrintResult result;
  // The lambda writes through a reference, so result holds the outcome once runWithStack returns.
  runWithStack(1 << 20, [&] { result = substituteDeepExpression(); });
  EXPECT_TRUE(result.error);
  EXPECT_EQ(result.substituted, "unchanged");
  EXPECT_EQ(result.thrown, "Stack overflow occured");
  // Finding the prefix at position 0 is a starts-with test. With the next check it shows that the
  // message quotes the start and the end of the expression.
  EXPECT_EQ(result.messages.rfind("'x+x+x", 0), 0u);
  EXPECT_NE(result.messages.find("+x' Expression too large"), std::string::npos);
}

} // namespace
