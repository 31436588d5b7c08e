// pwr, "$pwr_n" ("**") and pwrs are rewritten into |x|^y and |x|^y*sgn(x)
// while parsing; constants fold, and wrong argument counts are reported.
#include <cmath>

#include <gtest/gtest.h>

#include "kernel/expr/PowerRewrites.h"
#include "kernel/tests/ExprTestSupport.h"

namespace {

// A null printed text means the parse must give no tree. The messages are compared in either case,
// so an empty string demands that nothing was reported.
struct RewriteCase {
  const char* text;
  const char* printed;
  const char* messages;
};

constexpr const char* PwrCount = "Incorrect number of arguments to function 'PWR' | Syntax error in expression";
constexpr const char* PwrsCount = "Incorrect number of arguments to function 'PWRS' | Syntax error in expression";

// Constant arguments fold to a number: pwrs(-2,3) is |-2|^3 = 8 times sgn(-2) = -1, so -8. An
// exponent of 1 or 0 drops the power even over a name, which leaves abs(x) or 1.
const RewriteCase rewriteCases[] = {
    {"pwr(-2,3)", "8", ""},
    {"pwrs(-2,3)", "-8", ""},
    {"pwrs(0,2)", "0", ""},
    {"PWR(-2,2)", "4", ""},
    {"pwr(v(1),0.5)", "(abs(v(1)))^(0.5)", ""},
    {"pwrs(v(1),2)", "((abs(v(1)))^(2))*(sgn(v(1)))", ""},
    {"pwr(x,1)", "abs(x)", ""},
    {"pwr(x,0)", "1", ""},
    {"x**y", "(abs(x))^(y)", ""},
    {"$pwr_n(x,y)", "(abs(x))^(y)", ""},
    {"pwr(x)", nullptr, PwrCount},
    {"pwr(x,y,z)", nullptr, PwrCount},
    {"pwr()", nullptr, PwrCount},
    {"pwrs(x)", nullptr, PwrsCount},
    {"pwrs()", nullptr, PwrsCount},
};

class RewriteCaseTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteCaseTest, BuildsTheRewrittenTree) {
  const RewriteCase& c = GetParam();
  ParserState state;
  const ParsedText result = parseText(state, c.text, ParserOptions(nullptr, 0));
  if (c.printed) {
    ASSERT_NE(result.root, nullptr) << c.text << ": " << result.messages;
    EXPECT_EQ(result.printed, c.printed) << c.text;
  } else {
    EXPECT_EQ(result.root, nullptr) << c.text;
  }
  EXPECT_EQ(result.messages, c.messages) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, RewriteCaseTest, ::testing::ValuesIn(rewriteCases));

TEST(PowerRewrites, CubeRootOfANegativeBaseFolds) {
  ParserState state;
  const ParsedText result = parseText(state, "pwr(-8,1/3)", ParserOptions(nullptr, 0));
  ASSERT_NE(result.root, nullptr);
  ASSERT_TRUE(result.root->isConstant());
  // 1/3 is rounded, so the power may miss 2 slightly. The tolerance admits 2 and the double just
  // below it, about 2.2e-16 away, but not the next one above, 4.4e-16 away.
  EXPECT_NEAR(result.root->value, 2.0, 4e-16);
}

TEST(PowerRewrites, PwrsSharesTheBaseNode) {
  ParserState state;
  const ParsedText result = parseText(state, "pwrs(v(a)+1,3)", ParserOptions(nullptr, 0));
  ASSERT_NE(result.root, nullptr);
  ASSERT_EQ(result.root->kind, Mul);
  const INPparseNode* power = result.root->left;
  const INPparseNode* sign = result.root->right;
  ASSERT_EQ(power->kind, Pow);
  EXPECT_EQ(power->left->functionId, 45);
  EXPECT_EQ(sign->functionId, 46);
  // Pointers are compared, not values: abs and sgn hold the same v(a)+1 node, so a change made to
  // it through one operand shows in the other.
  EXPECT_EQ(power->left->left, sign->left);
}

TEST(PowerRewrites, BuildersTakeTheArgumentList) {
  ParserState state;
  INPparseNode* list = state.newNode();
  list->kind = ArgumentList;
  list->left = state.makeConstant(-3);
  list->right = state.makeConstant(2);
  const INPparseNode* pwr = rewritePwr(nullptr, list, state, "pwr");
  ASSERT_NE(pwr, nullptr);
  EXPECT_TRUE(pwr->isConstant(9));
  // The same list is used again, so rewritePwr must have left its -3 and 2 in place: |-3|^2 = 9,
  // times sgn(-3), gives -9.
  const INPparseNode* pwrs = rewritePwrs(nullptr, list, state, "pwrs");
  ASSERT_NE(pwrs, nullptr);
  EXPECT_TRUE(pwrs->isConstant(-9));
  // A bare constant counts as one argument. The single entry checked below also shows that the two
  // calls before this one reported nothing.
  EXPECT_EQ(rewritePwrs(nullptr, state.makeConstant(1), state, "pwrs"), nullptr);
  ASSERT_EQ(state.errors.size(), 1u);
  EXPECT_EQ(state.errors[0], "Incorrect number of arguments to function 'PWRS'");
}

} // namespace
