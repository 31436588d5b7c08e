// Engineering-notation text and its reading back.
#include "platform/support/EngNumber.h"
#include "platform/support/EngText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Formats values with a given number of significant digits, compares the text exactly, then feeds
// it to sp_ConvertEngToReal to show that the reader accepts what the writer produces.
TEST(EngText, ScaleSuffixesAndRoundTrip) {
  // The suffix must suit the rounded value: 999999.7 at 6 digits is 1Meg, not 1000k. Values beyond
  // the suffixes, such as 2e15, use an exponent.
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {1, 6, "1"},          {1000, 6, "1k"},      {0.5, 6, "500m"},       {1e-14, 15, "10f"},
      {-2.5e-6, 6, "-2.5u"}, {1e6, 6, "1Meg"},    {999999.7, 6, "1Meg"},  {0, 6, "0"},
      {1e-16, 6, "1e-16"},  {2e15, 6, "2e+15"},   {4.7e9, 3, "4.7G"},      {123456789, 4, "123.5Meg"},
  };
  for (const auto& c : cases) {
    const YString text = sp_ConvertRealToJSEng(c.value, c.digits);
    EXPECT_EQ(text, c.text) << c.value;
    // Rounding loses digits, so the tolerance is relative: 123.5Meg is about 3.5e-4 away from
    // 123456789. For zero it shrinks to nothing.
    EXPECT_NEAR(sp_ConvertEngToReal(text.c_str()), c.value, std::fabs(c.value) * 1e-3) << c.text;
  }
}

} // namespace
