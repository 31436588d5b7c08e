// Base64 of doubles: known texts, and every value back as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/support/Base64.h"

// Encodes doubles with known texts and decodes them again, sends further values both ways, then
// offers texts that must be refused. Eight bytes need eleven characters and one "=" of padding,
// hence the fixed length of twelve.
TEST(Base64, DoublesGiveTwelveCharactersAndReadBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.0, "AAAAAAAAAAA="}, {1.0, "AAAAAAAA8D8="}, {-2.0, "AAAAAAAAAMA="}, {1000.0, "AAAAAABAj0A="}};
  for (const auto& k : cases) {
    EXPECT_EQ(sp_EncodeBase64Double(k.value).str(), k.text) << k.value;
    // Starts at a value absent from the table, so a decoder that reports success without writing
    // is noticed.
    double back = 7;
    ASSERT_TRUE(sp_DecodeBase64Double(k.text, &back));
    EXPECT_EQ(back, k.value);
  }
  for (double v : {1e-300, 0.1, 3.141592653589793, -std::numeric_limits<double>::infinity()}) {
    double back = 0;
    ASSERT_TRUE(sp_DecodeBase64Double(sp_EncodeBase64Double(v).view(), &back));
    EXPECT_EQ(back, v);
  }
  double untouched = 5;
  // In turn: empty, padding missing, a twelfth letter instead of padding, a character outside the
  // alphabet, and too long.
  for (const char* bad : {"", "AAAAAAAAAAA", "AAAAAAAAAAAA", "AAAAAA*AAAA=", "AAAAAAAAAAAAA="})
    EXPECT_FALSE(sp_DecodeBase64Double(bad, &untouched)) << bad;
  EXPECT_EQ(untouched, 5);
}
