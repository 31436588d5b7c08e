// The parser of Laplace transfer functions: coefficients of numerator and
// denominator, and the texts it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kelvar/LaplaceExpression.h"

namespace {

TEST(LaplaceExpression, CoefficientsOfNumeratorAndDenominator) {
  const struct {
    const char* text;
    // Both lists run in ascending powers of s, so (s+2)^2 is written 4, 4, 1.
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
    // The sizes are asserted first because the loops below index both vectors together; a mismatch
    // ends the test instead of reading past the shorter one.
    ASSERT_EQ(out.numerator.size(), c.numerator.size()) << c.text;
    ASSERT_EQ(out.denominator.size(), c.denominator.size()) << c.text;
    for (std::size_t i = 0; i < c.numerator.size(); ++i)
      EXPECT_DOUBLE_EQ(out.numerator[i], c.numerator[i]) << c.text << " numerator " << i;
    for (std::size_t i = 0; i < c.denominator.size(); ++i)
      EXPECT_DOUBLE_EQ(out.denominator[i], c.denominator[i]) << c.text << " denominator " << i;
  }
  LaplaceCoefficients out;
  // A denominator that cancels to zero, as in 1/(s-s), is refused like a plain 1/0. "2s" is no
  // implied product, although "1ms" above is accepted as the number 0.001.
  for (const char* refused : {"", "exp(-s)", "1/(1+s", "2s", "1/0", "s^0.5", "(1+s)^60", "1/(s-s)", "x+1", "1 2",
                              "s^(s)"})
    EXPECT_FALSE(sp_ParseLaplaceExpression(refused, out)) << refused;
  // Unbounded recursion could exhaust the stack on this many open parentheses; the parser has to
  // return false instead.
  EXPECT_FALSE(sp_ParseLaplaceExpression(std::string(10000, '(').c_str(), out)) << "deep nesting";
}

} // namespace
