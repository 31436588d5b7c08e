// Entry arithmetic of the Kundert matrix: real, complex and truncated modes,
// so that elimination, factorization and the solves are written once.
#pragma once

#include <cstring>

#include "kernel/Precision.h"

inline Complex80 operator*(Complex80 a, Complex80 b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex80 operator-(Complex80 a, Complex80 b) { return {a.re - b.re, a.im - b.im}; }
inline Complex80 operator+(Complex80 a, Complex80 b) { return {a.re + b.re, a.im + b.im}; }

// Clears the lowest 8 bits of the 64-bit significand: a cut toward zero to 56
// significant bits. The significand is the low 8 bytes of the x87 format.
inline Real80 truncate80(Real80 x) {
  unsigned char bytes[sizeof(Real80)];
  std::memcpy(bytes, &x, sizeof bytes);
  bytes[0] = 0;
  std::memcpy(&x, bytes, sizeof bytes);
  return x;
}

// Reciprocal of a complex pivot, scaled by the larger part to avoid overflow.
inline Complex80 complexReciprocal(Complex80 p) {
  const Real80 a = p.re, b = p.im;
  Complex80 r;
  if ((a >= b && a > -b) || (a < b && a <= -b)) {
    const Real80 q = b / a;
    r.re = 1 / (a + q * b);
    r.im = -q * r.re;
  } else {
    const Real80 q = a / b;
    r.im = -1 / (b + q * a);
    r.re = -q * r.im;
  }
  return r;
}

// Real arithmetic on the value (real part) of an entry; with Truncated the
// cut() points of the kernels truncate.
template <class Entry, bool Truncated = false>
struct KundertRealArithmetic {
  using Num = Real80;
  static Num get(const Entry& e) { return e.value; }
  static void put(Entry& e, Num x) { e.value = x; }
  static bool isZero(Num x) { return x == 0; }
  static Num reciprocal(Num x) { return 1 / x; }
  static Num cut(Num x) {
    if constexpr (Truncated)
      return truncate80(x);
    else
      return x;
  }
  static Num read(const Real80* re, const Real80*, int i) { return re[i]; }
  static void write(Real80* re, Real80*, int i, Num x) { re[i] = x; }
};

// Complex arithmetic on both parts of an entry. A missing imaginary vector
// reads as zeros and is not written.
template <class Entry>
struct KundertComplexArithmetic {
  using Num = Complex80;
  static Num get(const Entry& e) { return {e.value, e.imag}; }
  static void put(Entry& e, Num x) {
    e.value = x.re;
    e.imag = x.im;
  }
  static bool isZero(Num x) { return prec::fabs(x.re) + prec::fabs(x.im) == 0; }
  static Num reciprocal(Num x) { return complexReciprocal(x); }
  static Num cut(Num x) { return x; }
  static Num read(const Real80* re, const Real80* im, int i) { return {re[i], im ? im[i] : Real80(0)}; }
  static void write(Real80* re, Real80* im, int i, Num x) {
    re[i] = x.re;
    if (im)
      im[i] = x.im;
  }
};
