// A value whose binary exponent is below the limit's is below the limit, so
// the exponents alone pass almost every value. They are screened a block at a
// time in the vector unit: the largest biased exponent of a block, its sign
// bit dropped, below the limit's passes the whole block; only a block that
// fails the screen is walked one value at a time with the full test.
#include "analysis/NodeValueGuard.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kGuardBlock = 32;

// The biased binary exponent of an 80-bit value, its sign dropped: the
// 16-bit word after the 64-bit significand.
unsigned biasedExponent(const Real80& value) {
  std::uint16_t word = 0;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&value) + 8, sizeof word);
  return word & 0x7fffu;
}

// The largest biased exponent of values[0] to values[count - 1], count >= 2,
// two values a turn. Each value fills a 16-byte slot whose high quadword
// holds the sign and exponent word and six bytes of padding, which the mask
// drops with the sign; the exponents left are positive 16-bit integers.
unsigned largestExponent(const Real80* values, int count) {
  const __m128i mask = _mm_set_epi16(0, 0, 0, 0x7fff, 0, 0, 0, 0x7fff);
  __m128i largest = _mm_setzero_si128();
  int k = 0;
  for (; k + 1 < count; k += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k + 1));
    largest = _mm_max_epi16(largest, _mm_and_si128(_mm_unpackhi_epi64(a, b), mask));
  }
  const unsigned pair = static_cast<unsigned>(std::max(_mm_extract_epi16(largest, 0), _mm_extract_epi16(largest, 4)));
  return k < count ? std::max(pair, biasedExponent(values[k])) : pair;
}

} // namespace

int firstValueBeyond(const Real80* values, int n, Real80 limit) {
  const unsigned limitExponent = biasedExponent(limit);
  for (int first = 0; first <= n; first += kGuardBlock) {
    const int count = std::min(kGuardBlock, n + 1 - first);
    if (count >= 2 && largestExponent(values + first, count) < limitExponent)
      continue;
    // One ordered comparison rejects both, as a NaN compares false.
    for (int i = first; i < first + count; ++i)
      if (!(biasedExponent(values[i]) < limitExponent || std::fabs(values[i]) <= limit))
        return i;
  }
  return n + 1;
}
