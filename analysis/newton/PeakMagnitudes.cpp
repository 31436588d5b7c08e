// The peak pass over the solution: the values are taken to double a block at
// a time, since the 80-bit unit hands a value to the vector unit only through
// memory, and a block is then raised four equations at once. Values the
// node test has already taken to double are raised as they are.
#include "analysis/newton/PeakMagnitudes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "kernel/NarrowToDouble.h"

namespace {

constexpr int kBlock = 64;

// Equations first to last one at a time, the values from values[0]. The
// choices are std::max's and std::min's, taken by value so that the selected
// float is not stored and read back.
double oneByOne(const double* values, int first, int last, double largest, float* peaks) {
  for (int i = first; i <= last; ++i) {
    const double v = std::fabs(values[i - first]);
    largest = std::max(v, largest);
    if (peaks) {
      const float magnitude = static_cast<float>(static_cast<double>(FLT_MAX) < v ? static_cast<double>(FLT_MAX) : v);
      peaks[i] = peaks[i] < magnitude ? magnitude : peaks[i];
    }
  }
  return largest;
}

// A block four equations at a time, then a pair and a last one. maxpd(a, b)
// is a > b ? a : b, so minpd(FLT_MAX, v) is the cap and maxps(magnitude, peak)
// the peak's choice, which leaves a peak alone beside a value that is not a
// number; cmpunordpd of two pairs flags a value that is not a number in
// either. Without such a value the block's largest is the one-by-one walk's,
// in any order; with one, or for a block of one, the largest is walked one
// by one.
template <bool Peaks>
double inBlock(const double* values, int first, int count, double largest, float* peaks) {
  if (count < 2)
    return oneByOne(values, first, first + count - 1, largest, Peaks ? peaks : nullptr);
  const __m128d noSign = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
  const __m128d cap = _mm_set1_pd(static_cast<double>(FLT_MAX));
  __m128d blockLargest = _mm_setzero_pd();
  __m128d unordered = _mm_setzero_pd();
  int k = 0;
  for (; k + 3 < count; k += 4) {
    const __m128d low = _mm_load_pd(values + k);
    const __m128d high = _mm_load_pd(values + k + 2);
    unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(low, high));
    const __m128d a = _mm_and_pd(low, noSign);
    const __m128d b = _mm_and_pd(high, noSign);
    blockLargest = _mm_max_pd(_mm_max_pd(blockLargest, a), b);
    if constexpr (Peaks) {
      float* peak = peaks + first + k;
      const __m128 magnitude =
          _mm_movelh_ps(_mm_cvtpd_ps(_mm_min_pd(cap, a)), _mm_cvtpd_ps(_mm_min_pd(cap, b)));
      _mm_storeu_ps(peak, _mm_max_ps(magnitude, _mm_loadu_ps(peak)));
    }
  }
  if (k + 1 < count) {
    const __m128d value = _mm_load_pd(values + k);
    unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(value, value));
    const __m128d v = _mm_and_pd(value, noSign);
    blockLargest = _mm_max_pd(blockLargest, v);
    if constexpr (Peaks) {
      float* peak = peaks + first + k;
      const __m128 magnitude = _mm_cvtpd_ps(_mm_min_pd(cap, v));
      const __m128 old = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(peak)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(peak), _mm_castps_si128(_mm_max_ps(magnitude, old)));
    }
    k += 2;
  }
  if (_mm_movemask_pd(unordered) != 0) {
    largest = oneByOne(values, first, first + k - 1, largest, nullptr);
  } else {
    const double pairs =
        std::max(_mm_cvtsd_f64(blockLargest), _mm_cvtsd_f64(_mm_unpackhi_pd(blockLargest, blockLargest)));
    largest = std::max(pairs, largest);
  }
  if (k < count)
    largest = oneByOne(values + k, first + k, first + k, largest, Peaks ? peaks : nullptr);
  return largest;
}

} // namespace

double notePeakMagnitudes(const Real80* solution, int n, double largest, float* peaks) {
  alignas(16) double values[kBlock];
  for (int first = 1; first <= n; first += kBlock) {
    const int count = std::min(kBlock, n + 1 - first);
#pragma GCC unroll 4
    for (int k = 0; k < count; ++k)
      values[k] = narrowStoredToDouble(solution[first + k]);
    largest = peaks ? inBlock<true>(values, first, count, largest, peaks)
                    : inBlock<false>(values, first, count, largest, nullptr);
  }
  return largest;
}

double notePeakMagnitudesOf(const double* values, int n, double largest, float* peaks) {
  for (int first = 1; first <= n; first += kBlock) {
    const int count = std::min(kBlock, n + 1 - first);
    const double* block = values + (first - 1);
    largest = peaks ? inBlock<true>(block, first, count, largest, peaks)
                    : inBlock<false>(block, first, count, largest, nullptr);
  }
  return largest;
}
