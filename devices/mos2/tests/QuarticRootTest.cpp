// The quartic root solver: worked quartics, random quartics of four real
// roots against their known roots, the no-root sentinel, and the cache that
// makes one solve serve a coefficient set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "devices/mos2/QuarticRoot.h"

namespace quartic_root_test {
namespace {

// Coefficients of (x - r1)(x - r2)(x - r3)(x - r4).
std::array<double, 4> fromRoots(const std::array<double, 4>& r) {
  const double a = -(r[0] + r[1] + r[2] + r[3]);
  const double b = r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
  const double c = -(r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3]);
  const double d = r[0] * r[1] * r[2] * r[3];
  return {a, b, c, d};
}

template <class T> QuarticRoot<T> solve(const std::array<double, 4>& k) {
  QuarticCache<T> cache{};
  return MOSquarticRoot<T>(T(k[0]), T(k[1]), T(k[2]), T(k[3]), cache);
}

struct Worked {
  const char* label;
  std::array<double, 4> roots;
  double smallestPositive; // 0: none
};

// Both signs of the resolvent's q with three real resolvent roots, two real
// roots only, and no positive root.
const Worked kWorked[] = {
    {"roots 1, 2, 3, 4", {1, 2, 3, 4}, 1},
    {"roots 3, 0.2, -1, -5", {3, 0.2, -1, -5}, 0.2},
    {"roots 0.5, 7, -2, -3", {0.5, 7, -2, -3}, 0.5},
    {"roots -1, -2, -3, -4", {-1, -2, -3, -4}, 0},
};

template <class T> void checkWorked() {
  for (const Worked& w : kWorked) {
    SCOPED_TRACE(w.label);
    const std::array<double, 4> k = fromRoots(w.roots);
    const QuarticRoot<T> r = solve<T>(k);
    if (w.smallestPositive == 0) {
      EXPECT_EQ(static_cast<double>(r.root), 1e100);
      EXPECT_EQ(static_cast<double>(r.da), 0);
      EXPECT_EQ(static_cast<double>(r.db), 0);
      EXPECT_EQ(static_cast<double>(r.dc), 0);
      EXPECT_EQ(static_cast<double>(r.dd), 0);
      continue;
    }
    const double x = w.smallestPositive;
    EXPECT_NEAR(static_cast<double>(r.root), x, 1e-12);
    // Implicit differentiation: dx/dk = -x^(3 - k) / P'(x).
    double slope = 1;
    for (double other : w.roots)
      if (other != x)
        slope *= x - other;
    EXPECT_NEAR(static_cast<double>(r.dd), -1 / slope, 1e-10);
    EXPECT_NEAR(static_cast<double>(r.dc), -x / slope, 1e-10);
    EXPECT_NEAR(static_cast<double>(r.db), -x * x / slope, 1e-10);
    EXPECT_NEAR(static_cast<double>(r.da), -x * x * x / slope, 1e-10);
  }
}

TEST(QuarticRoot, WorkedQuarticsInEveryPrecision) {
  checkWorked<double>();
  checkWorked<Real80>();
  checkWorked<Quad>();
}

// Roots 1 to 4: the slope at 1 is -6, so every derivative is 1/6 times a
// power of 1.
TEST(QuarticRoot, RootsOneToFourGiveSlopeMinusSix) {
  QuarticCache<double> cache{};
  const QuarticRoot<double> r = MOSquarticRoot(-10.0, 35.0, -50.0, 24.0, cache);
  EXPECT_NEAR(r.root, 1, 1e-13);
  EXPECT_NEAR(cache.slope, -6, 1e-11);
  for (double v : {r.da, r.db, r.dc, r.dd})
    EXPECT_NEAR(v, 1.0 / 6, 1e-12);
}

// Random quartics with four real roots at least 0.05 apart: the smallest
// positive root is found every time (to within the rounding that clustered
// roots amplify, far below their spacing), and none is invented when all
// roots are negative.
TEST(QuarticRoot, RandomFourRealRootQuarticsFindTheSmallestPositiveRoot) {
  std::mt19937_64 random(20261213);
  std::uniform_real_distribution<double> draw(-5, 5);
  int checked = 0;
  while (checked < 20000) {
    std::array<double, 4> roots{draw(random), draw(random), draw(random), draw(random)};
    std::array<double, 4> sorted = roots;
    std::sort(sorted.begin(), sorted.end());
    if (sorted[1] - sorted[0] < 0.05 || sorted[2] - sorted[1] < 0.05 || sorted[3] - sorted[2] < 0.05 ||
        std::fabs(sorted[0]) < 0.05 || std::fabs(sorted[1]) < 0.05 || std::fabs(sorted[2]) < 0.05 ||
        std::fabs(sorted[3]) < 0.05)
      continue;
    ++checked;
    const auto positive = std::find_if(sorted.begin(), sorted.end(), [](double r) { return r > 0; });
    const double x = solve<double>(fromRoots(roots)).root;
    if (positive == sorted.end())
      ASSERT_EQ(x, 1e100) << roots[0] << ' ' << roots[1] << ' ' << roots[2] << ' ' << roots[3];
    else
      ASSERT_NEAR(x, *positive, 1e-6) << roots[0] << ' ' << roots[1] << ' ' << roots[2] << ' ' << roots[3];
  }
}

// A factorisation that needs the square root of a negative number (here the
// resolvent root makes S2 negative: x^4 + 1 has no real root) yields no root,
// even when the cache holds an earlier root.
TEST(QuarticRoot, NoRealFactorisationYieldsNoRoot) {
  QuarticCache<double> cache{};
  EXPECT_NEAR(MOSquarticSolve(-10.0, 35.0, -50.0, 24.0, cache), 1, 1e-13);
  const QuarticRoot<double> r = MOSquarticRoot(0.0, 0.0, 0.0, 1.0, cache);
  EXPECT_EQ(r.root, 1e100);
  EXPECT_EQ(r.dd, 0);
  EXPECT_EQ(MOSquarticSolve(0.0, 0.0, 0.0, 1.0, cache), 1e100);
}

// One solve per coefficient set: a repeat is answered from the cache (a
// marked cache root shows it), a change of one unit in the last place
// solves again.
TEST(QuarticRoot, CacheServesBitIdenticalCoefficientsOnly) {
  QuarticCache<double> cache{};
  EXPECT_NEAR(MOSquarticSolve(-10.0, 35.0, -50.0, 24.0, cache), 1, 1e-13);
  cache.root = 42;
  EXPECT_EQ(MOSquarticSolve(-10.0, 35.0, -50.0, 24.0, cache), 42);
  EXPECT_EQ(MOSquarticRoot(-10.0, 35.0, -50.0, 24.0, cache).root, 42);
  EXPECT_NEAR(MOSquarticSolve(-10.0, 35.0, -50.0, std::nextafter(24.0, 25.0), cache), 1, 1e-9);
  // A coefficient that is not a number never matches the cache.
  cache.root = 42;
  const double nan = std::nan("");
  EXPECT_NE(MOSquarticSolve(nan, 35.0, -50.0, 24.0, cache), 42);
  EXPECT_NE(MOSquarticSolve(nan, 35.0, -50.0, 24.0, cache), 42);
}

} // namespace
} // namespace quartic_root_test
