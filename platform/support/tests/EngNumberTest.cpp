// Numbers in engineering notation: scale suffixes, exponents, trailing units
// and where the reading stops.
#include "platform/support/EngNumber.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Checks both results of sp_ConvertEngToReal: the number it returns and, through the end pointer,
// where reading stopped. The parameterised test takes one table row per text, and the plain tests
// cover the PSpice-compatible variant, agreement with strtod on whole numbers, and a null text.
struct EngCase {
  const char* text;
  double value;
  int consumed; // characters read as number and suffix
};

class EngNumberTest : public ::testing::TestWithParam<EngCase> {};

TEST_P(EngNumberTest, ReadsValueAndStopsAfterSuffix) {
  const EngCase& c = GetParam();
  const char* end = nullptr;
  const double v = sp_ConvertEngToReal(c.text, &end);
  EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  EXPECT_EQ(end - c.text, c.consumed) << c.text;
}

// A lone m is milli in either case and mega needs meg, so 1M is 1e-3 but 1MEG is 1e6. An exponent
// and a suffix multiply: 2E+3k is 2e3 * 1e3. An e without digits stays unread, as does half of a
// two-byte micro sign. The literal before "F" is split because F would otherwise join the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Table, EngNumberTest,
    ::testing::Values(EngCase{"10k", 1e4, 3}, EngCase{"1meg", 1e6, 4}, EngCase{"1MEG", 1e6, 4},
                      EngCase{"1M", 1e-3, 2}, EngCase{"1m", 1e-3, 2}, EngCase{"2.5u", 2.5e-6, 4},
                      EngCase{"3\xC2\xB5", 3e-6, 3}, EngCase{"3\xCE\xBC" "F", 3e-6, 3}, EngCase{"3\xC2", 3, 1},
                      EngCase{"10kOhm", 1e4, 3}, EngCase{"1e-3", 1e-3, 4}, EngCase{"1mil", 25.4e-6, 4},
                      EngCase{"3p", 3e-12, 2}, EngCase{"4n", 4e-9, 2}, EngCase{"5f", 5e-15, 2},
                      EngCase{"2g", 2e9, 2}, EngCase{"1t", 1e12, 2}, EngCase{"-1.5k", -1500, 5},
                      EngCase{"+.5", 0.5, 3}, EngCase{"1.e2", 100, 4}, EngCase{"1e", 1, 1},
                      EngCase{"2E+3k", 2e6, 5}, EngCase{"7V", 7, 1}, EngCase{"3a", 3e-18, 2},
                      EngCase{"abc", 0, 0}, EngCase{"", 0, 0}, EngCase{"-", 0, 0}, EngCase{".", 0, 0}));

// The table above reads the same text as 3e-18 with two characters taken.
TEST(EngNumber, PSpiceCompatKeepsTrailingAAsUnit) {
  const char* text = "3a";
  const char* end = nullptr;
  EXPECT_DOUBLE_EQ(sp_ConvertEngToRealPSpiceCompat(text, &end), 3.0);
  EXPECT_EQ(end, text + 1);
  EXPECT_DOUBLE_EQ(sp_ConvertEngToRealPSpiceCompat("1meg"), 1e6);
}

// Whole numbers are read without strtod up to 15 digits: the value must be
// the one strtod gives, bit for bit, on both sides of that bound.
TEST(EngNumber, WholeNumbersMatchStrtodExactly) {
  for (const char* text : {"0", "-0", "+0", "7", "-12", "999999999999999", "-999999999999999", "1000000000000000",
                           "9007199254740993", "12345678901234567890", "000000000000000000012", "+42"}) {
    const char* end = nullptr;
    const double read = sp_ConvertEngToReal(text, &end);
    const double expected = std::strtod(text, nullptr);
    // Comparing bytes tells -0 from 0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
    EXPECT_EQ(*end, '\0') << text;
  }
  // The comparison is exact, so the suffix must act as one multiplication by its factor.
  EXPECT_EQ(sp_ConvertEngToReal("-12k"), std::strtod("-12", nullptr) * 1e3);
  EXPECT_EQ(sp_ConvertEngToReal("3n"), 3.0 * 1e-9);
}

TEST(EngNumber, NullTextIsZero) {
  // Starts non-null so that the check below proves the call wrote to it.
  const char* end = reinterpret_cast<const char*>(1);
  EXPECT_EQ(sp_ConvertEngToReal(nullptr, &end), 0.0);
  EXPECT_EQ(end, nullptr);
}

} // namespace
