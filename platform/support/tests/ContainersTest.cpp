// The aligned vector's growth and out-of-memory texts, and the case-blind
// strings.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/support/YString.h"
#include "platform/support/YVector.h"

namespace {

// Exercises YVector through growth, copying and two kinds of allocation failure, then YString and
// its helpers for case-blind hashing, ordering and number texts. Alignment and zero-filling are
// checked with long double, element lifetimes with std::string.
TEST(YVector, StorageIsSixteenByteAlignedAndGrowthZeroFills) {
  YVector<long double> v;
  v.resize(3);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 16, 0u);
  v[1] = 2.5L;
  // Capacity 3 is too small, so the elements move to a new block and v[1] must survive that.
  v.resize(100);
  EXPECT_EQ(v[1], 2.5L);
  for (std::size_t i = 3; i < 100; ++i)
    EXPECT_EQ(v[i], 0.0L);
}

TEST(YVector, HoldsNonTrivialElements) {
  YVector<std::string> v;
  for (int i = 0; i < 40; ++i)
    v.push_back(std::to_string(i));
  v.push_back(v[0]); // an element of the vector itself, across a growth
  YVector<std::string> copy = v;
  EXPECT_EQ(copy.size(), 41u);
  EXPECT_EQ(copy[39], "39");
  EXPECT_EQ(copy[40], "0");
}

TEST(YVector, ExhaustedMemoryThrowsMemoryExceptionWithBothTexts) {
  YVector<double> v;
  try {
    // With 8-byte elements this is about a quarter of the address range: it passes the
    // multiplication check, so the failure comes from the allocation itself.
    v.resize(std::numeric_limits<std::size_t>::max() / 32);
    FAIL() << "allocation should have failed";
  } catch (const MemoryException& e) {
    EXPECT_STREQ(e.what(), "*** Fatal error, out of memory ***\nDetected in YVector<double>::allocPrim");
    EXPECT_EQ(e.detail(), "Detected in YVector<double>::allocPrim");
  }
  // The exception left resize before the size was updated.
  EXPECT_TRUE(v.empty());
}

TEST(YVector, SizeOverflowIsAnAllocationFailureToo) {
  YVector<long double> v;
  // Here the byte count would overflow, so the throw comes before memory is requested.
  EXPECT_THROW(v.reserve(std::numeric_limits<std::size_t>::max()), MemoryException);
}

TEST(YString, HashAndComparisonIgnoreCase) {
  EXPECT_EQ(YString("Vout").hashValue(), YString("VOUT").hashValue());
  EXPECT_EQ(sp_HashValue("abc"), sp_HashValue("ABC"));
  // The texts differ in their last byte alone, and multiplying by an odd constant keeps different
  // values different, so these hashes cannot collide.
  EXPECT_NE(sp_HashValue("abc"), sp_HashValue("abd"));
  EXPECT_TRUE(YString("Gmin").equalsNoCase("GMIN"));
  // operator== respects case, unlike equalsNoCase.
  EXPECT_FALSE(YString("Gmin") == YString("GMIN"));
  EXPECT_LT(sp_CompareNoCase("abc", "ABD"), 0);
  EXPECT_EQ(sp_CompareNoCase("abc", "ABC"), 0);
  // The first three letters match, so the longer text is the greater.
  EXPECT_GT(sp_CompareNoCase("abcd", "ABC"), 0);
}

TEST(YString, ConcatAndNumbers) {
  TempString t = YString("R").concat("1");
  EXPECT_STREQ(t.c_str(), "R1");
  EXPECT_STREQ(YString(42).c_str(), "42");
  EXPECT_STREQ(YString(0.5).c_str(), "0.5");
}

} // namespace
