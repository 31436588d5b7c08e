// Tests of the number and name formatting of reports and status lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kelvar/EngFormat.h"

TEST(EngFormat, EngineeringNotationWithExponentOrScaleLetter) {
  struct Case {
    double value;
    int digits;
    const char* exponentForm;
    const char* letterForm;
  } cases[] = {
      {1.5e-9, 6, "1.5e-9", "1.5n"},   {2200, 6, "2.2e3", "2.2k"},      {0, 6, "0", "0"},
      {-4.7e-6, 6, "-4.7e-6", "-4.7u"}, {999.9996, 6, "1e3", "1k"},     {3e15, 6, "3e15", "3e15"},
      {12.345678, 3, "12.3", "12.3"},   {1e6, 6, "1e6", "1Meg"},         {2.5e-15, 6, "2.5e-15", "2.5f"},
  };
  for (const Case& k : cases) {
    EXPECT_STREQ(sp_ConvertRealToJSEng(k.value, k.digits, true).c_str(), k.exponentForm) << k.value;
    EXPECT_STREQ(sp_ConvertRealToJSEng(k.value, k.digits, false).c_str(), k.letterForm) << k.value;
  }
}

// The fixed-width forms fill their column: as many digits as fit, then spaces.
TEST(EngFormat, FixedWidthColumns) {
  EXPECT_EQ(std::string(sp_FormatEng(1.0 / 3.0, 12, false, false).c_str()), "333.3333333m");
  EXPECT_EQ(std::string(sp_FormatEng(-1.0 / 3.0, 12, false, false).c_str()), "-333.333333m");
  EXPECT_EQ(std::string(sp_FormatEng(0.5, 12, false, true).c_str()), "500m");
  EXPECT_EQ(std::string(sp_FormatEng(2.0, 12, false, false).c_str()), "2           ");
  EXPECT_EQ(std::string(sp_FormatReal(1.0 / 3.0, 13, false).c_str()), "0.33333333333");
  EXPECT_EQ(std::string(sp_FormatReal(1e-6, 13, false).c_str()), "1e-06        ");
  for (double v : {1.2345678901234e300, -1.2345678901234e-300, 123456789.0})
    EXPECT_EQ(sp_FormatReal(v, 13, false).length(), 13u) << v;
}

// The most digits that fit; "%g" turns to its exponent form below the
// integer digits, so the digit count that fits may be one or two; a carry
// to 1000 moves to the next scale letter.
TEST(EngFormat, FixedWidthChoosesTheMostDigitsThatFit) {
  struct Case {
    double value;
    int width;
    const char* text;
  } cases[] = {
      {123.456789, 4, "123 "},  {123.4, 2, "1e+02"}, {999.96, 4, "1k  "},        {-0.000123456, 8, "-123.46u"},
      {0.1, 12, "100m        "}, {1e-20, 6, "10e-21"}, {-std::numeric_limits<double>::infinity(), 5, "-inf "},
      {12345.678, 6, "12.35k"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(std::string(sp_FormatEng(k.value, k.width, false, false).view()), k.text) << k.value;
    std::string appended = "x";
    sp_AppendEng(appended, k.value, k.width, false, false);
    EXPECT_EQ(appended, std::string("x") + k.text) << k.value;
  }
}

TEST(EngFormat, NamesCutIntoColumnPieces) {
  std::string_view rest = "Node: a_rather_long_node_name_here";
  EXPECT_STREQ(sp_FormatName(rest, 25, '.').c_str(), "Node: a_rather_long_node_");
  EXPECT_STREQ(sp_FormatName(rest, 25, '.').c_str(), "name_here................");
  EXPECT_TRUE(rest.empty());
  EXPECT_STREQ(sp_FormatName(rest, 3, ' ').c_str(), "   ");
}

// The exponent form of the event log: the exponent is a multiple of three.
TEST(EngFormat, ExponentIsAMultipleOfThree) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 6, "0"},          {1.5e-9, 10, "1.5e-9"}, {2200.0, 6, "2.2e3"},  {-4.7e-6, 6, "-4.7e-6"},
      {0.25, 6, "250e-3"},    {1.0, 6, "1"},          {999.9999, 6, "1e3"},  {123456789.0, 10, "123.456789e6"},
      {1.23456789, 6, "1.23457"},
  };
  for (const Case& cs : cases)
    EXPECT_EQ(std::string(sp_ConvertRealToJSEng(cs.value, cs.digits, true).view()), cs.text) << cs.value;
}

namespace engformattest {

// The column text as the definition gives it: the most digits, 17 down to
// 1, whose engineering text fits the width, padded with spaces.
std::string columnText(double value, int width, bool exponentForm) {
  std::string text;
  for (int digits = 17; digits >= 1; --digits) {
    text = sp_ConvertRealToJSEng(value, digits, exponentForm).str();
    if (static_cast<int>(text.size()) <= width)
      break;
  }
  if (static_cast<int>(text.size()) < width)
    text.append(static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

} // namespace engformattest

// The column formatter rounds one digit string to each digit count; the
// text must be that of the value rounded anew, ties of the dropped digits,
// carries to the next power and to the next scale letter included.
TEST(EngFormat, ColumnTextEqualsTheValueRoundedAtEachDigitCount) {
  std::vector<double> values = {1.2345,    0.12345,  999.5,     99.95,   9.995,    1.0005,     2.5,
                                1234.5,    0.0015,   1e-3,      0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 123.456789,
                                999.9996,  99999.5,  4.35,      0.045,   1e15,     -1.5e-18,   6.02214076e23,
                                1.0000000000000002, 9.999999999999998, 0.999999999999999, 1e-300};
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 1500; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    // Magnitudes over the scale letters and beyond, short decimals (ties)
    // as well as full binary fractions.
    const double magnitude = std::pow(10.0, static_cast<int>(state % 40) - 20);
    values.push_back((i % 2 ? unit : std::round(unit * 10000.0) / 10000.0 + 0.00005) * magnitude);
  }
  for (double value : values)
    for (double signed_ : {value, -value})
      for (bool exponentForm : {false, true})
        for (int width = 1; width <= 22; ++width) {
          std::string appended;
          sp_AppendEng(appended, signed_, width, exponentForm, false);
          ASSERT_EQ(appended, engformattest::columnText(signed_, width, exponentForm))
              << signed_ << " width " << width << (exponentForm ? " exponent form" : "");
        }
}
