// What differs between the entry types of the sparse LU core: magnitude,
// zero test, division, multiply-subtract and the record each family uses.
// The extended (Real80), binary128 (Quad) and complex (Complex80) families
// share every algorithm through these traits.
#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>

#include "sparse/klu/KluRecords.h"

template <class Entry>
struct KluEntryTraits;

// Real families: Real80 and Quad. The magnitude is the absolute value formed
// by a sign test, in the entry's own precision.
template <class Real>
struct KluRealEntryTraits {
  using Magnitude = Real;
  using Slot = KluSlot16;
  using Numeric = KluNumeric;
  static constexpr int indicesPerUnit = 4;

  static Magnitude magnitude(Real x) { return x < 0 ? -x : x; }
  static bool isZero(Real x) { return x == 0; }
  static Real zero() { return 0; }
  static Real divide(Real x, Real d) { return x / d; }
  static Real divideRefactorUnscaled(Real x, Real d) { return x / d; }
  static Real conjugate(Real x) { return x; }
  static void multiplySubtract(Real& x, Real l, Real y) { x -= l * y; }
  static Real divideByScale(Real x, Real80 s) { return x / static_cast<Real>(s); }
};

template <>
struct KluEntryTraits<Real80> : KluRealEntryTraits<Real80> {
  using GrowthReal = double;
  // The extended family keeps its running least pivot growth in 80 bits.
  static constexpr bool growthMinimumInDouble = false;
};

template <>
struct KluEntryTraits<Quad> : KluRealEntryTraits<Quad> {
  // The binary128 family sizes LU storage growth in binary128 and keeps its
  // running least pivot growth only as the double in KluCommon::rgrowth.
  using GrowthReal = Quad;
  static constexpr bool growthMinimumInDouble = true;
};

template <>
struct KluEntryTraits<Complex80> {
  using Magnitude = Real80;
  using Slot = Complex80;
  using Numeric = KluNumericComplex;
  using GrowthReal = double;
  static constexpr bool growthMinimumInDouble = false;
  static constexpr int indicesPerUnit = 8;

  // Hypotenuse without overflow; a part too small to change the sum is dropped.
  static Real80 magnitude(const Complex80& x) {
    Real80 a = x.re < 0 ? -x.re : x.re;
    Real80 b = x.im < 0 ? -x.im : x.im;
    const Real80 m = a > b ? a : b;
    const Real80 s = a > b ? b : a;
    if (m + s == m)
      return m;
    const Real80 r = s / m;
    return m * std::sqrt(1 + r * r);
  }
  static bool isZero(const Complex80& x) { return x.re == 0 && x.im == 0; }
  static Complex80 zero() { return {0, 0}; }
  static Complex80 divide(const Complex80& x, const Complex80& d) {
    const Real80 den = d.re * d.re + d.im * d.im;
    return {(x.re * d.re + x.im * d.im) / den, (x.im * d.re - x.re * d.im) / den};
  }
  // The scaled form of the division, used by the refactorization when the
  // matrix is not row-scaled.
  static Complex80 divideRefactorUnscaled(const Complex80& x, const Complex80& d) {
    const Real80 c = d.re, e = d.im;
    if ((e < 0 ? -e : e) <= (c < 0 ? -c : c)) {
      const Real80 r = e / c, den = c + e * r;
      return {(x.re + r * x.im) / den, (x.im - r * x.re) / den};
    }
    const Real80 r = c / e, den = e + c * r;
    return {(r * x.re + x.im) / den, (r * x.im - x.re) / den};
  }
  static Complex80 conjugate(const Complex80& x) { return {x.re, -x.im}; }
  static void multiplySubtract(Complex80& x, const Complex80& l, const Complex80& y) {
    x.re -= l.re * y.re - l.im * y.im;
    x.im -= l.re * y.im + l.im * y.re;
  }
  static Complex80 divideByScale(const Complex80& x, Real80 s) { return {x.re / s, x.im / s}; }
};

template <class Entry>
using KluNumericOf = typename KluEntryTraits<Entry>::Numeric;

// Entry arrays of a numeric record, seen with the family's entry type.
template <class Entry, class Slot>
inline Entry* kluEntries(Slot* slots) {
  static_assert(sizeof(Entry) == sizeof(Slot));
  return reinterpret_cast<Entry*>(slots);
}

// Clearing and copying an entry move its bytes: a 16- or 32-byte integer store
// costs far less than an x87 80-bit store, and both are exact (zero is all
// bits clear in every family).
template <class Entry>
inline void kluClear(Entry& x) {
  std::memset(static_cast<void*>(&x), 0, sizeof(Entry));
}
template <class Entry>
inline void kluCopy(Entry& to, const Entry& from) {
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(Entry));
}
