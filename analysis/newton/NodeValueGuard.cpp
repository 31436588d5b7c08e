// A value whose binary exponent is below the limit's is below the limit, so
// the exponents alone pass almost every value. They are screened a block at a
// time in the vector unit: the largest biased exponent of a block, its sign
// bit dropped, below the limit's passes the whole block; only a block that
// fails the screen is walked one value at a time with the full test.
#include "analysis/newton/NodeValueGuard.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kGuardBlock = 64;

// The biased binary exponent of an 80-bit value, its sign dropped.
unsigned biasedExponent(const Real80& value) { return real80SignExponent(value) & 0x7fffu; }

// The exponent words of eight values in one register: each value fills a
// 16-byte slot whose word 4 holds its sign and exponent (words 5 to 7 are
// padding), so interleaving the high words of pairs, then of quadruples,
// brings the eight exponent words side by side. Real80 slots are 16-byte
// aligned.
__m128i eightExponentWords(const Real80* values) {
  auto slot = [values](int k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(values + k)); };
  const __m128i low = _mm_unpacklo_epi32(_mm_unpackhi_epi16(slot(0), slot(1)), _mm_unpackhi_epi16(slot(2), slot(3)));
  const __m128i high = _mm_unpacklo_epi32(_mm_unpackhi_epi16(slot(4), slot(5)), _mm_unpackhi_epi16(slot(6), slot(7)));
  return _mm_unpacklo_epi64(low, high);
}

// The largest biased exponent of values[0] to values[count - 1], eight
// values a turn and the rest one by one. The mask drops the sign bits; the
// exponents left are positive 16-bit integers.
unsigned largestExponent(const Real80* values, int count) {
  const __m128i mask = _mm_set1_epi16(0x7fff);
  __m128i largest = _mm_setzero_si128();
  int k = 0;
  for (; k + 7 < count; k += 8)
    largest = _mm_max_epi16(largest, _mm_and_si128(eightExponentWords(values + k), mask));
  largest = _mm_max_epi16(largest, _mm_srli_si128(largest, 8));
  largest = _mm_max_epi16(largest, _mm_srli_si128(largest, 4));
  largest = _mm_max_epi16(largest, _mm_srli_si128(largest, 2));
  unsigned result = static_cast<unsigned>(_mm_extract_epi16(largest, 0));
  for (; k < count; ++k)
    result = std::max(result, biasedExponent(values[k]));
  return result;
}

} // namespace

int firstValueBeyond(const Real80* values, int n, Real80 limit) {
  const unsigned limitExponent = biasedExponent(limit);
  for (int first = 0; first <= n; first += kGuardBlock) {
    const int count = std::min(kGuardBlock, n + 1 - first);
    if (largestExponent(values + first, count) < limitExponent)
      continue;
    // One ordered comparison rejects both, as a NaN compares false.
    for (int i = first; i < first + count; ++i)
      if (!(biasedExponent(values[i]) < limitExponent || std::fabs(values[i]) <= limit))
        return i;
  }
  return n + 1;
}
