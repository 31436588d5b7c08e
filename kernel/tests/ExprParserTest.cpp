// Expression texts to trees (shown printed) or to the exact messages: tokens,
// precedence, conditionals, dialects, probes, calls and their argument
// checks, inline tables, numbers and the parse stack's limit.
#include <string>

#include <gtest/gtest.h>

#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/tests/TestCircuit.h"
#include "kernel/tests/ExprTestSupport.h"

namespace {

// Runs expression texts through the parser and compares the printed tree, the messages and the
// unread rest with what is expected. A table of cases does most of this: a case's settings become
// parser options, parseText parses and prints the result, and both outputs are compared. The
// single tests after it look at what printing hides, such as node kinds, call-site tags, function
// ids and the tables the parser state owns. The last part checks the function table behind the
// calls, by name, by id and by shape, and the preparation of calls for probing. Parse results
// point into the parser state, so each test keeps its state alive while it reads them.
enum Setting : unsigned {
  None = 0,
  // The settings are separate bits, so a case could combine several with "|".
  AllowDivZero = 1,
  NoTernary = 2,
  RelopCalls = 4,
  StarStarPwr = 8,
};

// One row of the table. The tree and the messages are independent expectations: "v()" still gives
// a tree and reports an illegal node voltage as well.
struct ParseCase {
  const char* text;
  // The same text can mean different things by dialect: "LOG(100)" is 2 in dialect 0, but
  // 4.605..., the natural logarithm, in dialect 1.
  int dialect;
  unsigned settings;
  const char* printed;  // expected tree, printed; null when the parse fails
  const char* messages; // expected messages joined by " | "
};

// The texts are compared in full, so a change of wording in the parser needs the same change here.
constexpr const char* Syntax = "Syntax error in expression";
constexpr const char* Parens = "Syntax error in expression. Mismatched parentheses";
constexpr const char* Conditional =
    "Syntax error in expression. Incorrect use of '?' ':' conditional expression. Use '.options "
    "disableTernaryConditional' to use ':' or '?' in a parameter name";

// The printed form shows how a text was grouped, so results can look longer than their input.
// "2^3^2" is (2^3)^2 = 64, and "-2^2" is (-2)^2 = 4. A conditional prints as an "if" call filled
// up with zeros to six arguments, and optional arguments appear with their defaults, as in
// "limit(x,-1,1)". Where "^" or "**" prints with "abs", the base loses its sign before the power
// is taken.
const ParseCase parseCases[] = {
    // Precedence, folding and the deliberate surprises.
    {"1+2*3", 0, None, "7", ""},
    {"2^3^2", 0, None, "64", ""},           // "^" is left-associative
    {"-2^2", 0, None, "4", ""},             // unary minus binds tighter than "^"
    {"2^-1", 0, None, "0.5", ""},
    {"2*-3", 0, None, "-6", ""},
    {"-(-1)", 0, None, "1", ""},
    {"--1", 0, None, nullptr, Syntax},
    {"a+b*c", 0, None, "a+b*(c)", ""},
    {"(a+b)*c", 0, None, "(a+b)*(c)", ""},
    {"a-b-c", 0, None, "a-b-c", ""},
    {"a-(b-c)", 0, None, "a-(b-c)", ""},
    {"a^b^c", 0, None, "((a)^(b))^(c)", ""},
    {"a||b&&c", 0, None, "a||b&&c", ""},
    {"a==b<c", 0, None, "a==b<c", ""},
    {"a<>b", 0, None, "a!=b", ""},
    {"a=b", 0, None, "a==b", ""},
    {"a^^b", 0, None, "a^^b", ""},
    {"a|b&c", 0, None, "a|b&c", ""},
    {"!a", 0, None, "!(a)", ""},
    {"~a", 0, None, "~(a)", ""},
    {"+a", 0, None, "a", ""},
    {"(((a)))", 0, None, "a", ""},
    // Identities of the parser's operator nodes.
    {"x*1", 0, None, "x", ""},
    {"1*x", 0, None, "x", ""},
    {"x+0", 0, None, "x", ""},
    {"0+x", 0, None, "x", ""},
    {"x-0", 0, None, "x", ""},
    {"x/1", 0, None, "x", ""},
    {"0-x", 0, None, "0-x", ""},
    {"x/0", 0, None, "x/(0)", ""},
    {"x/0", 0, AllowDivZero, "_divzero(x)", ""},
    // Conditionals.
    {"a ? b : c", 0, None, "if(a,b,c,0,0,0)", ""},
    {"a ? b : c ? d : e", 0, None, "if(a,b,if(c,d,e,0,0,0),0,0,0)", ""},
    {"a:b", 0, None, nullptr, Conditional},
    {"a ? b", 0, None, nullptr, Conditional},
    {"(a ? b)", 0, None, nullptr, Conditional},
    {"a?b", 0, NoTernary, "a?b", ""},
    // Parentheses.
    {"(a", 0, None, nullptr, Parens},
    {"a)", 0, None, nullptr, Parens},
    {"()", 0, None, nullptr, Syntax},
    {"", 0, None, nullptr, Syntax},
    {"   ", 0, None, nullptr, Syntax},
    {"a b", 0, None, "a", ""}, // a value after a value ends the expression
    // Probes.
    {"v(a)", 0, None, "v(a)", ""},
    {"V(a)", 0, None, "v(a)", ""},
    {"v(0)", 0, None, "0", ""},
    {"v(a,0)", 0, None, "v(a)", ""},
    {"v(a,b)", 0, None, "v(a,b)", ""},
    {"v(0,b)", 0, None, "-(v(b))", ""},
    {"v(a+b-c*d/e)", 0, None, "v(a+b-c*d/e)", ""},
    {"v(1)", 0, None, "v(1)", ""},
    {"i(Vdd)", 0, None, "i(Vdd)", ""},
    {"v(time)", 0, None, "v(time)", ""},
    {"v()", 0, None, "v()", "Illegal node voltage in expression"},
    {"v(a,b,c)", 0, None, "v(a,b,c)", "Illegal node voltage in expression"},
    {"i()", 0, None, "i()", "Illegal branch current in expression"},
    {"n(out)", 0, None, "n(out)", ""},
    {"n()", 0, None, nullptr, Syntax},
    // Built-in calls and their argument checks.
    {"sin(0)", 0, None, "0", ""},
    {"sin(x)", 0, None, "sin(x)", ""},
    {"arccos(x)", 0, None, "arccos(x)", ""},
    {"SIN(x)", 0, None, "sin(x)", ""},
    {"sin(1,2)", 0, None, nullptr, "Incorrect number of arguments to function 'sin' | Syntax error in expression"},
    {"sin()", 0, None, nullptr, "Incorrect number of arguments to function 'sin' | Syntax error in expression"},
    {"max(a,b)", 0, None, "max(a,b)", ""},
    {"max(a)", 0, None, nullptr, "Incorrect number of arguments to function 'max' | Syntax error in expression"},
    {"max()", 0, None, nullptr, "Incorrect number of arguments to function 'max' | Syntax error in expression"},
    {"max(a,b,c)", 0, None, nullptr,
     "Incorrect number of arguments to function 'max' | Syntax error in expression"},
    {"gauss(1)", 0, None, "gauss(1,0)", ""},
    {"gauss(1,3)", 0, None, "gauss(1,3)", ""},
    {"gauss()", 0, None, nullptr, "Incorrect number of arguments to function 'gauss' | Syntax error in expression"},
    {"gauss(1,2,3)", 0, None, nullptr,
     "Incorrect number of arguments to function 'gauss' | Syntax error in expression"},
    {"gauss@3(0.1)", 0, None, "gauss@3(0.1,0)", ""},
    {"limit(x)", 0, None, "limit(x,-1,1)", ""},
    {"limits(x)", 0, None, "limits(x,-1,1,1)", ""},
    {"limit(a,b,c,d)", 0, None, nullptr,
     "Too many arguments to function 'limit'. Maximum is 3 | Syntax error in expression"},
    {"table(x,0,0,1,1)", 0, None, "table(x,0,0,1,1,0)", ""},
    {"min_d()", 0, None, "min_d(0,0)", ""},
    {"ln(exp(x)+2)", 0, None, "lnexp_1(x,2)", ""},
    {"ln(3+exp(x))", 0, None, "lnexp_1(x,3)", ""},
    {"atan2(y,x)", 0, None, "atan2(y,x)", ""},
    {"foo(1)", 0, None, nullptr, "Unknown function 'foo' | Syntax error in expression"},
    {"2(3)", 0, None, "2", ""},
    {"x(3)", 0, None, nullptr, "Unknown function 'x' | Syntax error in expression"},
    // Special variables keep their names.
    {"time*2", 0, None, "time*(2)", ""},
    {"TEMP", 0, None, "TEMP", ""},
    // Numbers with engineering suffixes.
    {"10kOhm*2", 0, None, "20000", ""},
    {"1meg", 0, None, "1000000", ""},
    {"2.5u", 0, None, "2.5e-06", ""},
    {"3mil", 0, None, "7.62e-05", ""},
    {"1e3", 0, None, "1000", ""},
    // Dialects.
    {"LOG(100)", 0, None, "2", ""},
    {"LOG(100)", 1, None, "4.60517018598809", ""},
    {"log(100)", 2, None, "4.60517018598809", ""},
    {"log(100)", 3, None, "4.60517018598809", ""},
    {"pwr(-2,3)", 0, None, "8", ""},
    {"pwr(-2,3)", 2, None, "-8", ""},
    {"a & b", 1, None, "a&&b", ""},
    {"a | b", 1, None, "a||b", ""},
    {"a & b", 0, None, "a&b", ""},
    {"2^3", 1, None, "8", ""},
    {"IF(a^b, 1, 2)", 1, None, "if(a^^b,1,2,0,0,0)", ""},
    {"IF(a, b^2, 1)", 1, None, "if(a,(abs(b))^(2),1,0,0,0)", ""},
    // The condition runs to the IF's own first comma, through nested calls,
    // and ends with the IF's closing parenthesis.
    {"IF(max(a,b^c), 1, 2)", 1, None, "if(max(a,b^^c),1,2,0,0,0)", ""},
    {"IF((a)^b, 1, 2)", 3, None, "if(a^^b,1,2,0,0,0)", ""},
    {"IF(a,1,2)^b", 1, None, "(abs(if(a,1,2,0,0,0)))^(b)", ""},
    {"IF(IF(c,1,2)^d, 1, 2)", 1, None, "if(if(c,1,2,0,0,0)^^d,1,2,0,0,0)", ""},
    {"max(IF(a^b,1,2),c^d)", 1, None, "max(if(a^^b,1,2,0,0,0),(abs(c))^(d))", ""},
    // Dialects 0 and 2 read "^" as the power inside the condition too.
    {"IF(a^b, 1, 2)", 0, None, "if(((a)^(b)),1,2,0,0,0)", ""},
    {"IF(a^b, 1, 2)", 2, None, "if(((a)^(b)),1,2,0,0,0)", ""},
    {"a^b", 3, None, "(abs(a))^(b)", ""},
    {"a^b", 0, None, "(a)^(b)", ""},
    // "**", and the comparisons as calls.
    {"2**3", 0, None, "8", ""},
    {"a**2", 0, None, "(abs(a))^(2)", ""},
    {"a**2", 0, StarStarPwr, "(abs(a))^(2)", ""},
    {"a<b", 0, RelopCalls, "lt(a,b,0,0)", ""},
    {"a>=b", 0, RelopCalls, "ge(a,b,0,0)", ""},
    // Inline tables.
    {"table[0,0,1,1](x)", 0, None, "table[0,0,1,1](x)", ""},
    {"TABLE [0,0, 1,2](v(a))", 0, None, "table[0,0,1,2](v(a))", ""},
    {"table[0,0,1](x)", 0, None, nullptr,
     "Look up table must have one or more pairs of values | Syntax error in expression"},
    {"table[1,0,0,1](x)", 0, None, nullptr,
     "Look up table has at least one negative step. The x-values of the table must always be increasing | Syntax "
     "error in expression"},
    {"table[0,0,0,1](x)", 0, None, nullptr,
     "Look up table has at least one zero step. That is two or more consecutive values have the same x-value | "
     "Syntax error in expression"},
    {"table[0,0,1,1(x)", 0, None, nullptr, "Bad syntax in look up table | Syntax error in expression"},
    {"table[0 0 1, 1](x)", 0, None, nullptr, "Bad syntax in look up table | Syntax error in expression"},
};

// The fixture is empty because each case makes its own options and state. It exists to give TEST_P
// its parameter type.
class ParseCaseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCaseTest, GivesTreeOrMessages) {
  const ParseCase& c = GetParam();
  ParserOptions options(nullptr, c.dialect);
  // The switches are set straight on the options object, as no circuit is given to take them from.
  options.values.allowDivZero = (c.settings & AllowDivZero) ? 1 : 0;
  options.values.starstarMode = (c.settings & StarStarPwr) ? 1 : 0;
  // This bit works the other way round from the rest: setting it turns the conditional operator
  // off, so that "a?b" can be a name.
  options.ternaryEnabled = !(c.settings & NoTernary);
  options.relopFunctions = (c.settings & RelopCalls) != 0;
  // A parser state keeps its messages, so each case needs a new one. Otherwise errors of an
  // earlier text would turn up in the comparison.
  ParserState state;
  const ParsedText result = parseText(state, c.text, options);
  if (c.printed) {
    // This check ends the case on a missing tree and shows the parser's messages, which tell more
    // than a mismatch with an empty printed text would.
    ASSERT_NE(result.root, nullptr) << c.text << ": " << result.messages;
    EXPECT_EQ(result.printed, c.printed) << c.text;
  } else {
    EXPECT_EQ(result.root, nullptr) << c.text << " gave " << result.printed;
  }
  // Messages are compared for successful parses too, so an unexpected warning fails a case whose
  // tree is right.
  EXPECT_EQ(result.messages, c.messages) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseCaseTest, ::testing::ValuesIn(parseCases));

// Parses in dialect 0 without a circuit. The caller passes the state and must keep it as long as
// it uses the returned root.
ParsedText parseDefault(ParserState& state, const char* text) { return parseText(state, text, ParserOptions(nullptr, 0)); }

TEST(ExprParser, LeavesTheCursorOnTheFirstCharacterNotConsumed) {
  ParserState state;
  // A value after a value ends the expression without an error, so callers have to look at the
  // rest to notice unread text. Blanks before the rest are skipped: "a b" leaves "b", and trailing
  // blanks leave nothing.
  EXPECT_EQ(parseDefault(state, "2(3)").rest, "(3)");
  EXPECT_EQ(parseDefault(state, "a b").rest, "b");
  EXPECT_EQ(parseDefault(state, "1+2  ").rest, "");
}

TEST(ExprParser, NumberedCallSiteGivesTagAndName) {
  ParserState state;
  const ParsedText result = parseDefault(state, "gauss@3(0.1)");
  ASSERT_NE(result.root, nullptr);
  EXPECT_EQ(result.root->kind, Distribution);
  // The number after "@" is taken as the tag, but the name keeps the whole suffix, so the printed
  // call still shows its site.
  EXPECT_EQ(result.root->tag, 3);
  EXPECT_EQ(result.root->name, "gauss@3");
}

TEST(ExprParser, OverlongCallSiteSuffixIsNoTag) {
  // A suffix that does not fit the tag is part of the name, never an overflow.
  ParserState state;
  // 400 digits exceed any integer type. As the suffix is then no tag, the function is looked up
  // under the full name and is unknown.
  const std::string text = "gauss@" + std::string(400, '9') + "(1)";
  const ParsedText result = parseDefault(state, text.c_str());
  EXPECT_EQ(result.root, nullptr);
  EXPECT_EQ(result.messages, "Unknown function 'gauss@" + std::string(400, '9') + "' | Syntax error in expression");
}

TEST(ExprParser, ProbesAreControllingVariables) {
  ParserState state;
  const ParsedText result = parseDefault(state, "v(a,b)");
  ASSERT_NE(result.root, nullptr);
  // A voltage between two nodes is stored as v(a) - v(b). The printer turns this difference back
  // into "v(a,b)", so the printed text alone would not show it.
  ASSERT_EQ(result.root->kind, Sub);
  EXPECT_EQ(result.root->left->kind, ControlVariable);
  // The kind of probe and the node are kept apart: the name is "v" and the node stands in the text
  // field.
  EXPECT_EQ(result.root->left->name, "v");
  EXPECT_EQ(result.root->left->text, "a");
  EXPECT_EQ(result.root->right->text, "b");
}

TEST(ExprParser, CallsCarryTheirRowsIdentity) {
  ParserState state;
  const ParsedText acos = parseDefault(state, "arccos(x)");
  ASSERT_NE(acos.root, nullptr);
  EXPECT_EQ(acos.root->kind, Call1);
  // Id 27 is the row named "acos", as the function table test shows. The alias "arccos" therefore
  // shares its row but is still printed as it was written.
  EXPECT_EQ(acos.root->functionId, 27);
  const ParsedText limit = parseDefault(state, "limit(x)");
  ASSERT_NE(limit.root, nullptr);
  EXPECT_EQ(limit.root->kind, CallN);
  EXPECT_EQ(limit.root->functionId, 69);
  EXPECT_EQ(limit.root->derivIndex, 0);
  // One argument was written and two defaults were added, -1 and 1, so later code finds the full
  // three.
  EXPECT_EQ(countArguments(limit.root->left), 3);
  const ParsedText time = parseDefault(state, "HERTZ");
  ASSERT_NE(time.root, nullptr);
  EXPECT_EQ(time.root->kind, SpecialVariable);
  // A special variable is known by its index. The node is no function call and no ordinary name.
  EXPECT_EQ(time.root->index, 3);
}

TEST(ExprParser, SubstitutionModeKeepsCallsAndConstantOperations) {
  ParserState state;
  // With the last flag set the parser keeps calls as written: the unknown "foo" is no error, and
  // "limit(x)" gets no default arguments. Constants are not folded either, so "1/3" stays a
  // division.
  const ParserOptions keep(nullptr, 0, true, false, false, true);
  EXPECT_EQ(parseText(state, "foo(1,2)+limit(x)", keep).printed, "foo(1,2)+limit(x)");
  EXPECT_EQ(parseText(state, "1/3", keep).printed, "1/(3)");
  // Differs from the options above only in the fifth flag, under which built-in calls such as
  // "sin" and "pwr" must also print as they were written.
  const ParserOptions byName(nullptr, 0, true, false, true, true);
  EXPECT_EQ(parseText(state, "sin(x)+pwr(a,b)", byName).printed, "sin(x)+pwr(a,b)");
}

TEST(ExprParser, AmbiguousFunctionsAreFlagged) {
  // Both functions give other results in other dialects, as the table of cases shows: "pwr(-2,3)"
  // is 8 in dialect 0 and -8 in dialect 2. The flag is set regardless of case.
  for (const char* text : {"log(2)", "PWR(2,3)"}) {
    ParserState state;
    bool ambiguous = false;
    // The parser moves the cursor it is given, so a separate pointer keeps the text for the
    // failure message.
    const char* cursor = text;
    ExpressionParser::parse(state, cursor, ParserOptions(nullptr, 0), ambiguous);
    EXPECT_TRUE(ambiguous) << text;
  }
  ParserState state;
  bool ambiguous = false;
  // "ln" is the counterexample: its name leaves no doubt about the base, so the flag stays false.
  const char* cursor = "ln(2)";
  ExpressionParser::parse(state, cursor, ParserOptions(nullptr, 0), ambiguous);
  EXPECT_FALSE(ambiguous);
}

TEST(ExprParser, ParseStackHolds198NestedParentheses) {
  // 198 is the exact limit and 199 the first depth that fails. The two tests together notice a
  // change of the stack size or of the entries used per parenthesis.
  const std::string deep = std::string(198, '(') + "1" + std::string(198, ')');
  ParserState state;
  EXPECT_EQ(parseDefault(state, deep.c_str()).printed, "1");
  const std::string tooDeep = std::string(199, '(') + "1" + std::string(199, ')');
  ParserState overflowState;
  const ParsedText result = parseDefault(overflowState, tooDeep.c_str());
  EXPECT_EQ(result.root, nullptr);
  // The overflow gives its own message alone, without the usual syntax error after it.
  EXPECT_EQ(result.messages, "Stack overflow while parsing expression");
}

TEST(ExprParser, MessagesAreKeptOnce) {
  ParserState state;
  // Both probes are wrong in the same way, but the list holds one entry, so a repeated mistake
  // does not flood the user.
  parseDefault(state, "v()+v()");
  EXPECT_EQ(state.errors.size(), 1u);
  EXPECT_EQ(state.errors[0], "Illegal node voltage in expression");
}

TEST(ExprParser, InlineTablesBelongToTheState) {
  ParserState state;
  const ParsedText result = parseDefault(state, "table[0,0,1,2,3,4](x)");
  ASSERT_NE(result.root, nullptr);
  ASSERT_EQ(result.root->kind, TableCall);
  ASSERT_EQ(state.tables.size(), 1u);
  // The node has only a plain pointer to the table, which the state owns. The state must therefore
  // outlive the tree.
  EXPECT_EQ(result.root->object, state.tables[0].get());
  // Six numbers make three points of x and y, and the last pair, 3 and 4, is point 2.
  EXPECT_EQ(state.tables[0]->points.size(), 3u);
  EXPECT_EQ(state.tables[0]->points[2].x, 3);
  EXPECT_EQ(state.tables[0]->points[2].y, 4);
}

TEST(BuiltinFunctionTable, NamesAndIds) {
  EXPECT_EQ(BuiltinFunctionTable::findByName("LOG"), 18);
  EXPECT_EQ(BuiltinFunctionTable::findByName("Log"), 18);
  // A call-site suffix is ignored in the lookup, so a numbered call finds the same row as a plain
  // one.
  EXPECT_EQ(BuiltinFunctionTable::findByName("gauss@12"), 47);
  // An empty or unknown name gives -1, never a row, so callers must test for it before they use
  // the result.
  EXPECT_EQ(BuiltinFunctionTable::findByName(""), -1);
  EXPECT_EQ(BuiltinFunctionTable::findByName("nosuch"), -1);
  EXPECT_STREQ(BuiltinFunctionTable::findById(27)->name, "acos");
  EXPECT_STREQ(BuiltinFunctionTable::findById(71)->name, "if");
  EXPECT_STREQ(BuiltinFunctionTable::findById(75)->name, "lt");
  EXPECT_STREQ(BuiltinFunctionTable::findById(76)->name, "gausslim");
  // The ids have gaps: 26 belongs to no row and gives null, although 27 exists.
  EXPECT_EQ(BuiltinFunctionTable::findById(26), nullptr);
}

TEST(BuiltinFunctionTable, EveryRowHasTheImplementationsOfItsShape) {
  for (const BuiltinFunctionDef& row : BuiltinFunctionTable::rows()) {
    switch (row.shape) {
    case BuiltinShape::OneArgument:
      ASSERT_NE(row.unary, nullptr) << row.name;
      // All three precisions must be present, because the circuit's precision mode can ask for any
      // of them. A row added with one missing fails here under its name.
      EXPECT_TRUE(row.unary->implDouble && row.unary->implExtended && row.unary->implQuad) << row.name;
      break;
    case BuiltinShape::TwoArguments:
      ASSERT_NE(row.binary, nullptr) << row.name;
      EXPECT_TRUE(row.binary->implDouble && row.binary->implExtended && row.binary->implQuad) << row.name;
      break;
    case BuiltinShape::Distribution:
      // Distributions share one id, so they are told apart by name and not by id. The flag marks
      // them as statistical.
      EXPECT_EQ(row.id, DistributionFunctionId);
      EXPECT_EQ(row.statFlag, 1);
      break;
    case BuiltinShape::MultiArgument:
      // Defaults fill up missing arguments, so there may not be more of them than the function
      // takes.
      EXPECT_LE(static_cast<int>(row.defaults.size()), row.maxArgs) << row.name;
      break;
    }
    // Rows without a name cannot be found by name and are skipped. For the others the address is
    // compared, so two rows of the same name fail: the lookup can return only one of them.
    if (*row.name) {
      EXPECT_EQ(&BuiltinFunctionTable::row(BuiltinFunctionTable::findByName(row.name)), &row) << row.name;
    }
  }
}

TEST(BuiltinFunctionTable, StatisticalAndLotNames) {
  for (const char* name : {"gauss", "GAUSSL", "unif", "WC", "wcel", "gausslim", "distribution2l", "gausssigmal"})
    EXPECT_TRUE(isStatisticalFunctionName(name)) << name;
  for (const char* name : {"sin", "limit", "table", "if"})
    EXPECT_FALSE(isStatisticalFunctionName(name)) << name;
  // These names end in "l", in either case, and are recognised as lot variants.
  for (const char* name : {"gaussL", "unifEL", "gaussliml", "gausstruncel", "wc2L", "unif2l", "udl", "ud2l"})
    EXPECT_TRUE(isLotFunctionName(name)) << name;
  // "gausssigmal" ends in "l" too but is no lot name, so the last letter alone does not decide. It
  // still counts as statistical above.
  for (const char* name : {"gauss", "gausssigmal", "distribution", "wc2"})
    EXPECT_FALSE(isLotFunctionName(name)) << name;
}

class RecordingProbes : public ExpressionProbeSink {
public:
  void registerProbe(Circuit*, const char* name, std::int32_t serial) override {
    // Joins name and serial number, as in "sin@4#1 ", so one comparison covers which probes were
    // registered and in which order.
    registered += std::string(name) + "#" + std::to_string(serial) + " ";
  }
  // Nothing to record: calls are only prepared in this test and not evaluated.
  void reportValue(Circuit*, const char*, std::int32_t, double) override {}
  std::string registered;
};

TEST(BuiltinFunctionTable, PreparedTaggedCallsBecomeProbes) {
  TestCircuit circuit;
  // The option decides whether tagged calls become probes: with 2 they do, while with 1, set
  // further down, they do not.
  circuit->optionValues->convDiag = 2;
  ParserState state;
  const ParsedText tagged = parseDefault(state, "sin@4(x)");
  const ParsedText plain = parseDefault(state, "cos(x)");
  const ParsedText sum = parseDefault(state, "x+y");
  ASSERT_TRUE(tagged.root && plain.root && sum.root);
  RecordingProbes probes;
  std::int32_t stateWords = 0;
  std::int32_t level = 0;
  // The result says whether the node is a call. It is true for the untagged "cos" as well, and
  // false for the sum.
  EXPECT_TRUE(BuiltinFunctionTable::prepareCall(circuit, state, tagged.root, &stateWords, 0, &level, 0, &probes));
  EXPECT_TRUE(BuiltinFunctionTable::prepareCall(circuit, state, plain.root, &stateWords, 0, &level, 0, &probes));
  EXPECT_FALSE(BuiltinFunctionTable::prepareCall(circuit, state, sum.root, &stateWords, 0, &level, 0, &probes));
  // Serial numbers start at 1, so 0 marks a call that is no probe, as for "cos" here.
  EXPECT_EQ(tagged.root->serial, 1);
  EXPECT_EQ(plain.root->serial, 0);
  EXPECT_EQ(probes.probeCount, 1);
  EXPECT_EQ(probes.registered, "sin@4#1 ");

  circuit->optionValues->convDiag = 1;
  const ParsedText quiet = parseDefault(state, "sin@5(x)");
  // Preparation still succeeds with the lower setting, but the count stays at 1, so "sin@5" was
  // not registered.
  EXPECT_TRUE(BuiltinFunctionTable::prepareCall(circuit, state, quiet.root, &stateWords, 0, &level, 0, &probes));
  EXPECT_EQ(probes.probeCount, 1);
}

TEST(ExprParser, TextHashIsKeptInTheHookWord) {
  ParserState state;
  // The value -1 means that no hash has been computed yet.
  EXPECT_EQ(state.hookWord, -1);
  parseDefault(state, "if(a,b,c)");
  const std::int32_t hash = state.textHash();
  // The remainder keeps the hash below 0x3fffffff, so it fits into the signed 32-bit word.
  EXPECT_EQ(hash, static_cast<std::int32_t>(YString("if(a,b,c)").hashValue() % 0x3fffffffu));
  EXPECT_EQ(state.hookWord, hash);
  // Changing the text does not renew the hash. It is computed once and then read from the word, so
  // it stands for the text that was first parsed.
  state.text = "other";
  EXPECT_EQ(state.textHash(), hash);
}

} // namespace
