// The parser of Laplace transfer functions: coefficients of numerator and
// denominator, and the texts it refuses.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/support/LaplaceExpression.h"

namespace {

// Parses transfer functions in s and compares the two coefficient lists, which run from the
// constant term upwards, so 1+s is {1, 1} and 1/s has the denominator {0, 1}. A second table holds
// refused texts with the error code each must give, and a further test checks the message for each
// code.
TEST(LaplaceExpression, CoefficientsOfNumeratorAndDenominator) {
  // Nested fractions are cleared into one quotient: 1/(1+1/s) becomes s/(s+1), giving {0, 1} over
  // {1, 1}. Nothing is scaled to a leading 1, so 1k/(s+1k) keeps its 1000. In 1ms the s is a unit
  // after the milli suffix, not the variable.
  const struct {
    const char* text;
    std::vector<double> numerator;
    std::vector<double> denominator;
  } cases[] = {
      {"1/(1+s)", {1}, {1, 1}},
      {"1/s", {1}, {0, 1}},
      {"2", {2}, {1}},
      {"1k/(s+1k)", {1000}, {1000, 1}},
      {"1/(1+s*1m)", {1}, {1, 0.001}},
      {"(s+2)^2", {4, 4, 1}, {1}},
      {"s**2 - 1", {-1, 0, 1}, {1}},
      {"1/(s^2 + 2*0.5*s + 1)", {1}, {1, 1, 1}},
      {"-s/(1+S)", {0, -1}, {1, 1}},
      {"s^-1", {1}, {0, 1}},
      {"1/(1+1/s)", {0, 1}, {1, 1}},
      {"1ms", {0.001}, {1}},
  };
  for (const auto& c : cases) {
    LaplaceCoefficients out;
    ASSERT_TRUE(sp_ParseLaplaceExpression(c.text, out)) << c.text;
    // The sizes must match before the loops index both lists; a surplus zero coefficient of a high
    // power also fails here.
    ASSERT_EQ(out.numerator.size(), c.numerator.size()) << c.text;
    ASSERT_EQ(out.denominator.size(), c.denominator.size()) << c.text;
    for (std::size_t i = 0; i < c.numerator.size(); ++i)
      EXPECT_DOUBLE_EQ(out.numerator[i], c.numerator[i]) << c.text << " numerator " << i;
    for (std::size_t i = 0; i < c.denominator.size(); ++i)
      EXPECT_DOUBLE_EQ(out.denominator[i], c.denominator[i]) << c.text << " denominator " << i;
  }
  LaplaceCoefficients out;
  // A product needs its sign, so 2s is refused. Whole negative powers are accepted above, while a
  // fractional power or one containing s is not. The long run of open brackets must report its
  // depth rather than the missing closing ones.
  const struct {
    std::string text;
    int error;
  } refused[] = {
      {"", LaplaceEmpty},
      {"  ", LaplaceEmpty},
      {"exp(-s)", LaplaceSyntax},
      {"1/(1+s", LaplaceUnbalanced},
      {"1+s)", LaplaceUnbalanced},
      {"2s", LaplaceSyntax},
      {"1/0", LaplaceDivideByZero},
      {"0^-1", LaplaceDivideByZero},
      {"s^0.5", LaplaceBadPower},
      {"(1+s)^60", LaplaceTooLarge},
      {"1/(s-s)", LaplaceDivideByZero},
      {"x+1", LaplaceSyntax},
      {"1 2", LaplaceSyntax},
      {"s^(s)", LaplaceBadPower},
      {"1e999", LaplaceNumberRange},
      {std::string(10000, '('), LaplaceTooDeep},
  };
  for (const auto& c : refused) {
    // Keeps a failure message short for the text of 10000 brackets.
    const std::string shown = c.text.substr(0, 20);
    EXPECT_FALSE(sp_ParseLaplaceExpression(c.text.c_str(), out)) << shown;
    EXPECT_EQ(sp_LaplaceParse(c.text.c_str(), out), c.error) << shown;
  }
  EXPECT_EQ(sp_LaplaceParse(nullptr, out), LaplaceEmpty);
}

// Every error code has a message of its own, and an unknown code still gets
// a text.
TEST(LaplaceExpression, ErrorMessages) {
  std::set<std::string> texts;
  // Relies on the codes being consecutive from LaplaceEmpty to LaplaceNumberRange.
  for (int code = LaplaceEmpty; code <= LaplaceNumberRange; ++code) {
    const std::string text = sp_GetLaplaceErrMessage(code);
    EXPECT_NE(text.find("Laplace expression"), std::string::npos) << code;
    EXPECT_TRUE(texts.insert(text).second) << "repeated message for " << code;
  }
  EXPECT_NE(sp_GetLaplaceErrMessage(999), nullptr);
}

} // namespace
