// The reference solve of the solver and batch tests: dense Gaussian
// elimination with partial pivoting, one template over the entry type (double,
// 80-bit, binary128, and their complex pairs).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "kernel/Precision.h"

// A complex entry of the reference solve; the solvers' own complex types are
// what the tests check, so the reference keeps its own.
template <class T>
struct TestComplex {
  T re{};
  T im{};
};

template <class T>
TestComplex<T> operator+(TestComplex<T> a, TestComplex<T> b) {
  return {a.re + b.re, a.im + b.im};
}
template <class T>
TestComplex<T> operator-(TestComplex<T> a, TestComplex<T> b) {
  return {a.re - b.re, a.im - b.im};
}
template <class T>
TestComplex<T> operator*(TestComplex<T> a, TestComplex<T> b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <class T>
TestComplex<T> operator/(TestComplex<T> a, TestComplex<T> b) {
  const T den = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / den, (a.im * b.re - a.re * b.im) / den};
}

// The pivot size: |x| for a real entry, |re| + |im| for a complex one.
template <class T>
T pivotMagnitude(T x) {
  return x < 0 ? -x : x;
}
template <class T>
T pivotMagnitude(TestComplex<T> x) {
  return pivotMagnitude(x.re) + pivotMagnitude(x.im);
}

// Solves a x = b for the n x n matrix `a` in row-major order (n = b.size()).
template <class T>
std::vector<T> denseSolve(std::vector<T> a, std::vector<T> b) {
  const std::size_t n = b.size();
  auto at = [&](std::size_t r, std::size_t c) -> T& { return a[r * n + c]; };
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t r = k + 1; r < n; ++r)
      if (pivotMagnitude(at(r, k)) > pivotMagnitude(at(p, k)))
        p = r;
    if (p != k) {
      for (std::size_t c = 0; c < n; ++c)
        std::swap(at(k, c), at(p, c));
      std::swap(b[k], b[p]);
    }
    for (std::size_t r = k + 1; r < n; ++r) {
      const T f = at(r, k) / at(k, k);
      for (std::size_t c = k; c < n; ++c)
        at(r, c) = at(r, c) - f * at(k, c);
      b[r] = b[r] - f * b[k];
    }
  }
  std::vector<T> x(n);
  for (std::size_t k = n; k-- > 0;) {
    T t = b[k];
    for (std::size_t c = k + 1; c < n; ++c)
      t = t - at(k, c) * x[c];
    x[k] = t / at(k, k);
  }
  return x;
}
