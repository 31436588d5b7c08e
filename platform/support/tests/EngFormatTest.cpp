// Tests of the number and name formatting of reports and status lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/EngFormat.h"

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
      // Values below the normal doubles keep their digits.
      {4.9406564584124654e-324, 6, "4.94066e-324", "4.94066e-324"},
      {1e-320, 6, "9.99989e-321", "9.99989e-321"},
      {-2.5e-310, 6, "-250e-312", "-250e-312"},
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

// The text as printf writes it: the mantissa of the engineering exponent
// as "%.*g", moved to the next exponent when rounding carries it to 1000.
std::string printfText(double value, int digits, bool exponentForm) {
  char text[64];
  if (value == 0.0 || !std::isfinite(value)) {
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  exponent -= ((exponent % 3) + 3) % 3;
  // Powers below 10^-306 are not normal doubles: the value is raised first.
  double mantissa = exponent < -306 ? value * 1e18 / std::pow(10.0, exponent + 18) : value / std::pow(10.0, exponent);
  std::snprintf(text, sizeof text, "%.*g", std::max(digits, 1), mantissa);
  if (std::fabs(std::strtod(text, nullptr)) >= 1000.0) {
    exponent += 3;
    mantissa /= 1000.0;
    std::snprintf(text, sizeof text, "%.*g", std::max(digits, 1), mantissa);
  }
  static const char* const letters[] = {"f", "p", "n", "u", "m", "", "k", "Meg", "G", "T"};
  if (exponent == 0)
    return text;
  if (!exponentForm && exponent >= -15 && exponent <= 12)
    return std::string(text) + letters[(exponent + 15) / 3];
  return std::string(text) + "e" + std::to_string(exponent);
}

// Values whose digits are hard to get right: ties of the dropped digits
// (exact in binary, at the 17th digit too), carries to the next power and
// scale letter, the neighbours of powers of ten, and the ends of the range.
std::vector<double> hardValues() {
  return {999.95,
          999.5,
          99.95,
          9.995,
          0.99999,
          999.9999999999999,
          999.99999999999989, // its thousandth rounds to one
          999.99999999999977,
          999.5000000000001,
          999.9995000000001,
          1000.0,
          9.999999999999998,
          10.0,
          1.0000000000000002,
          0.9999999999999999,
          100.0 + std::ldexp(1.0, -15), // 18 significant digits ending in 5
          1.0 + std::ldexp(1.0, -40),
          2.5,
          1.125,
          12.5,
          0.0125,
          1234.5,
          4.35,
          0.1 + 0.2,
          1.0 / 3.0,
          123456789012345678.0,
          1e15,
          1e-15,
          9.9999e-16,
          1e-300,
          2.2250738585072014e-308,
          4.9406564584124654e-324,
          std::numeric_limits<double>::max(),
          0.0,
          -0.0,
          std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()};
}

} // namespace engformattest

TEST(EngFormat, TextEqualsPrintfOfTheEngineeringMantissa) {
  std::vector<double> values = engformattest::hardValues();
  // Mantissas just past each point from which rounding carries them to 1000
  // (999.5, 999.95 ...), and the doubles just below 1000: the text is then
  // a one of the next exponent.
  for (double past = 0.5; past > 1e-13; past /= 10) {
    double value = 1000.0 - past;
    for (int step = 0; step < 20; ++step)
      values.push_back(value = std::nextafter(value, 1000.0));
  }
  for (double value = 1000.0; values.size() < 600;)
    values.push_back(value = std::nextafter(value, 0.0));
  std::uint64_t state = 0x2545f4914f6cdd1du;
  for (int i = 0; i < 3000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Any bit pattern of a finite double, and short decimals of every scale.
    const double any = std::bit_cast<double>(state);
    if (std::isfinite(any))
      values.push_back(any);
    values.push_back(std::round(static_cast<double>(state >> 44) / 16.0) / 1000.0 *
                     std::pow(10.0, static_cast<int>(state % 50) - 25));
  }
  for (double value : values)
    for (double signed_ : {value, -value})
      for (bool exponentForm : {false, true})
        for (int digits = 0; digits <= 20; ++digits)
          ASSERT_EQ(std::string(sp_ConvertRealToJSEng(signed_, digits, exponentForm).view()),
                    engformattest::printfText(signed_, digits, exponentForm))
              << signed_ << " digits " << digits << (exponentForm ? " exponent form" : "");
}

// The exponent follows the logarithm's own rounding next to every power of
// ten, where the logarithm of a value just below the power may round up to it.
TEST(EngFormat, ExponentNextToEveryPowerOfTenFollowsTheLogarithm) {
  for (int power = -323; power <= 308; ++power) {
    double value = std::pow(10.0, power);
    for (int step = 0; step < 3; ++step)
      value = std::nextafter(value, 0.0);
    for (int step = 0; step < 7; ++step, value = std::nextafter(value, HUGE_VAL))
      for (double signed_ : {value, -value})
        for (int digits : {3, 17})
          ASSERT_EQ(std::string(sp_ConvertRealToJSEng(signed_, digits, true).view()),
                    engformattest::printfText(signed_, digits, true))
              << signed_ << " digits " << digits;
  }
}

// The column formatter rounds one digit string to each digit count; the
// text must be that of the value rounded anew, ties of the dropped digits,
// carries to the next power and to the next scale letter included.
TEST(EngFormat, ColumnTextEqualsTheValueRoundedAtEachDigitCount) {
  std::vector<double> values = engformattest::hardValues();
  values.insert(values.end(), {1.2345,    0.12345,  999.5,     99.95,   9.995,    1.0005,     2.5,
                                1234.5,    0.0015,   1e-3,      0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 123.456789,
                                999.9996,  99999.5,  4.35,      0.045,   1e15,     -1.5e-18,   6.02214076e23,
                                1.0000000000000002, 9.999999999999998, 0.999999999999999, 1e-300});
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 1500; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    // Magnitudes over the scale letters and beyond, short decimals (ties)
    // as well as full binary fractions.
    const double magnitude = std::pow(10.0, static_cast<int>(state % 40) - 20);
    values.push_back((i % 2 ? unit : std::round(unit * 10000.0) / 10000.0 + 0.00005) * magnitude);
    // Mantissas that round up to 1000 at some digit counts, the next exponent's.
    values.push_back((1000.0 - unit * std::pow(10.0, -static_cast<int>(state % 14))) * std::pow(1000.0, i % 9 - 5));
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
