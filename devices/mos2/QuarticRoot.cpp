// Ferrari's method for the level-2 saturation voltage. The resolvent cubic's
// real root comes from the trigonometric form when it has three real roots
// (the angle taken with its quadrant) and from Cardano's sum of signed cube
// roots otherwise; a factorisation that would need the square root of a
// negative number yields no root.
#include "devices/mos2/QuarticRoot.h"

namespace {

template <class T> T cubeRoot(T x) {
  if (x == 0)
    return T(0);
  const T r = prec::exp(prec::log(prec::fabs(x)) / 3);
  return x < 0 ? -r : r;
}

template <class T> T polynomial(T x, T a, T b, T c, T d) { return (((x + a) * x + b) * x + c) * x + d; }

} // namespace

template <class T> T MOSquarticSolve(T a, T b, T c, T d, QuarticCache<T>& cache) {
  if (cache.valid && a == cache.a && b == cache.b && c == cache.c && d == cache.d)
    return cache.root;
  cache.a = a;
  cache.b = b;
  cache.c = c;
  cache.d = d;
  cache.valid = 1;
  const T noRoot = static_cast<T>(kQuarticNoRoot);
  cache.root = noRoot;

  // The resolvent y^3 - b y^2 + (ac - 4d) y - (a^2 d - 4bd + c^2) = 0 with
  // y = t + b/3: t^3 + p t + q = 0.
  const T acd = a * c - 4 * d;
  const T p = acd - b * b / 3;
  const T q = -d * (a * a - 4 * b) - c * c - 2 * b * b * b / 27 + b * acd / 3;
  const T D = p * p * p / 27 + q * q / 4;
  const T h = prec::sqrt(prec::fabs(D));
  T y;
  if (D < 0) {
    // Three real roots: the largest, 2 sqrt(-p/3) cos(theta/3).
    const T rho = cubeRoot(prec::sqrt(q * q / 4 + prec::fabs(D)));
    const T theta = prec::atan2(2 * h, -q);
    y = 2 * rho * prec::cos(theta / 3) + b / 3;
  } else {
    y = cubeRoot(h - q / 2) + cubeRoot(-(q / 2 + h)) + b / 3;
  }

  const T R2 = a * a / 4 - b + y;
  const T S2 = y * y / 4 - d;
  if (!(R2 >= 0) || !(S2 >= 0))
    return noRoot;
  const T R = prec::sqrt(R2), S = prec::sqrt(S2);
  const T pairs[4][2] = {{a / 2 + R, y / 2 + S}, {a / 2 - R, y / 2 + S}, {a / 2 + R, y / 2 - S},
                         {a / 2 - R, y / 2 - S}};
  const T tolerance = static_cast<T>(1e-6);
  bool found = false;
  T best = noRoot;
  for (const auto& pair : pairs) {
    const T A = pair[0], B = pair[1];
    const T delta = A * A / 4 - B;
    if (delta < 0)
      continue;
    const T s = prec::sqrt(delta);
    for (const T x : {s - A / 2, -(A / 2 + s)})
      if (x > 0 && prec::fabs(polynomial(x, a, b, c, d)) <= tolerance && (!found || x < best)) {
        best = x;
        found = true;
      }
  }
  if (!found)
    return noRoot;
  cache.root = best;
  cache.slope = ((4 * best + 3 * a) * best + 2 * b) * best + c;
  return best;
}

template <class T> QuarticRoot<T> MOSquarticRoot(T a, T b, T c, T d, QuarticCache<T>& cache) {
  const T x = MOSquarticSolve(a, b, c, d, cache);
  if (!(x < static_cast<T>(kQuarticNoRoot)))
    return {x, T(0), T(0), T(0), T(0)};
  const T s = cache.slope;
  return {x, -(x * x) * x / s, -(x * x) / s, -x / s, -1 / s};
}

template double MOSquarticSolve<double>(double, double, double, double, QuarticCache<double>&);
template Real80 MOSquarticSolve<Real80>(Real80, Real80, Real80, Real80, QuarticCache<Real80>&);
template Quad MOSquarticSolve<Quad>(Quad, Quad, Quad, Quad, QuarticCache<Quad>&);
template QuarticRoot<double> MOSquarticRoot<double>(double, double, double, double, QuarticCache<double>&);
template QuarticRoot<Real80> MOSquarticRoot<Real80>(Real80, Real80, Real80, Real80, QuarticCache<Real80>&);
template QuarticRoot<Quad> MOSquarticRoot<Quad>(Quad, Quad, Quad, Quad, QuarticCache<Quad>&);
