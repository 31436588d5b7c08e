// The smallest positive real root of a monic quartic
// x^4 + a x^3 + b x^2 + c x + d = 0 and its derivatives by the coefficients,
// in each precision: Ferrari's method over a closed-form root of the
// resolvent cubic, every candidate checked against the polynomial. A
// one-entry cache answers a repeated call with the same coefficients, so a
// load that needs the root and its derivatives solves once.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"

template <class T> struct QuarticCache {
  T a, b, c, d; // coefficients of the last solve
  T root;       // its smallest accepted positive root, or 1e100 for none
  T slope;      // the polynomial's derivative at that root
  std::uint8_t valid;
};

// What stands for "no accepted root".
inline constexpr double kQuarticNoRoot = 1e100;

// The smallest positive root within an absolute residual of 1e-6, or 1e100.
template <class T> T MOSquarticSolve(T a, T b, T c, T d, QuarticCache<T>& cache);

// The root with dx/da, dx/db, dx/dc, dx/dd of a simple root (all 0 when
// there is no root).
template <class T> struct QuarticRoot {
  T root, da, db, dc, dd;
};
template <class T> QuarticRoot<T> MOSquarticRoot(T a, T b, T c, T d, QuarticCache<T>& cache);
