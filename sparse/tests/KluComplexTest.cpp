// Complex family of the sparse LU core: magnitudes, the imaginary identity,
// transposed and conjugate-transposed solves, and zero pivots.
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "sparse/klu/KluCore.h"
#include "sparse/tests/KluTestMatrices.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace klu_complex_test {

namespace {

using Cx = std::complex<long double>;

// Exercises the complex factor, refactor and solve calls on systems built here and judges them by
// exact answers, by residuals or by comparing two solves of the same system. A system is a sparse
// pattern plus a value array in the same entry order. Factored takes both through analysis,
// allocation and factorization in its constructor and frees the results at the end of the scope,
// so a test first checks its result and then solves. Solves overwrite the right-hand side, which
// is why the tests keep a copy where they need it later.
struct ComplexSystem {
  CscMatrix pattern;
  std::vector<Complex80> values;
};

// Pattern of a random sparse matrix with complex values derived from it.
ComplexSystem randomComplex(int32_t n, unsigned seed, Cx (*entry)(int32_t row, int32_t column, Real80 v)) {
  // The real values of the random matrix stay in the pattern and serve as input for the complex
  // ones.
  ComplexSystem s{randomSparse(n, 3, seed), {}};
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = s.pattern.Ap[j]; p < s.pattern.Ap[j + 1]; ++p) {
      // Entries are visited in storage order, so values[p] belongs to row Ai[p] without any
      // further index.
      const Cx z = entry(s.pattern.Ai[p], j, s.pattern.Ax[p]);
      s.values.push_back({z.real(), z.imag()});
    }
  return s;
}

// Symmetric pattern: entries mirrored so that A(i,j) and A(j,i) both exist.
CscMatrix symmetricPattern(int32_t n, unsigned seed) {
  const CscMatrix m = randomSparse(n, 2, seed);
  std::map<std::pair<int32_t, int32_t>, Real80> e;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = m.Ap[j]; p < m.Ap[j + 1]; ++p) {
      // Writing both positions into a map merges an entry whose mirror image is already there, so
      // no duplicates reach the pattern.
      e[{m.Ai[p], j}] = 1;
      e[{j, m.Ai[p]}] = 1;
    }
  for (int32_t j = 0; j < n; ++j)
    e[{j, j}] = 1;
  return cscFromMap(n, e);
}

// Owns one analysis and one factorization for a scope. The common block comes first because the
// later steps read its settings and record their status in it.
struct Factored {
  KluCommon common{};
  KluSymbolic* symbolic = nullptr;
  KluNumericComplex* numeric = nullptr;
  int result = 0;
  Factored(const CscMatrix& pattern, const std::vector<Complex80>& values) {
    kluDefaults(&common);
    symbolic = kluAnalyze(pattern.n, pattern.Ap.data(), pattern.Ai.data(), &common);
    numeric = kluAllocNumericComplex(symbolic, &common);
    result = kluFactorComplex(pattern.Ap.data(), pattern.Ai.data(), values.data(), nullptr, numeric, symbolic, &common);
    // After a failed factorization the pointer is null, so the destructor passes null on and tests
    // must not solve with it.
    if (!result)
      numeric = nullptr;
  }
  ~Factored() {
    kluFreeNumericComplex(&numeric, &common);
    kluFreeSymbolic(&symbolic, &common);
  }
};

TEST(KluComplexMagnitude, ExactCases) {
  struct Case {
    // The results are compared exactly. For (1e-30, 1) the small part adds about 1e-60 to the
    // square, far below the last bit of an 80-bit number, so the magnitude is 1. The zero case
    // must not end in a division of zero by zero.
    Complex80 z;
    Real80 magnitude;
  } cases[] = {{{3, 4}, 5}, {{-3, 4}, 5}, {{1e-30L, 1}, 1}, {{0, -2}, 2}, {{0, 0}, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(kluComplexMagnitude(c.z), c.magnitude) << static_cast<double>(c.z.re) << "+" << static_cast<double>(c.z.im) << "i";
}

TEST(KluComplexFactor, ImaginaryIdentitySolvesToMinusIbWithoutPivoting) {
  const int32_t n = 4;
  std::map<std::pair<int32_t, int32_t>, Real80> e;
  for (int32_t k = 0; k < n; ++k)
    e[{k, k}] = 1;
  const CscMatrix pattern = cscFromMap(n, e);
  Factored f(pattern, std::vector<Complex80>(n, Complex80{0, 1}));
  ASSERT_EQ(f.result, 1);
  EXPECT_EQ(f.common.offDiagPivots, 0);
  // Multiplying by -i swaps the parts and negates the new imaginary one: (0, 3) becomes (3, 0) and
  // (-1, 1) becomes (1, 1).
  std::vector<Complex80> b = {{1, 0}, {2, 0}, {0, 3}, {-1, 1}};
  const std::vector<Complex80> original = b;
  ASSERT_EQ(kluSolveComplex(f.symbolic, f.numeric, n, 1, b.data(), &f.common), 1);
  for (int32_t k = 0; k < n; ++k) {
    // x = -i b
    EXPECT_EQ(b[k].re, original[k].im);
    EXPECT_EQ(b[k].im, -original[k].re);
  }
}

std::vector<Complex80> testRhs(int32_t n) {
  std::vector<Complex80> b(n);
  // The values repeat with period 6: entry 4 is (2, 0.5) and entry 5 is (3, -0.5).
  for (int32_t i = 0; i < n; ++i)
    b[i] = {1.0L + i % 3, 0.5L - i % 2};
  return b;
}

// || A x - b || / (||A|| ||x|| + ||b||) in the infinity norm, with A given by
// its pattern and values; A^T or A^H when asked.
double residual(const ComplexSystem& s, const std::vector<Complex80>& x, const std::vector<Complex80>& b,
                bool transpose, bool conjugate) {
  const int32_t n = s.pattern.n;
  std::vector<Cx> r(n);
  // Collects the absolute row sums of the matrix actually applied; their maximum is its infinity
  // norm. For a transposed system, column j of the stored matrix is row j.
  std::vector<long double> rowSum(n, 0);
  long double rmax = 0, bmax = 0, amax = 0, xmax = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = s.pattern.Ap[j]; p < s.pattern.Ap[j + 1]; ++p) {
      Cx a(s.values[p].re, s.values[p].im);
      if (conjugate)
        a = std::conj(a);
      const int32_t i = s.pattern.Ai[p];
      rowSum[transpose ? j : i] += std::abs(a);
      // The product is built column by column: a stored entry (i, j) adds to row i from x[j], or
      // to row j from x[i] when transposed.
      if (transpose)
        r[j] += a * Cx(x[i].re, x[i].im);
      else
        r[i] += a * Cx(x[j].re, x[j].im);
    }
  for (int32_t i = 0; i < n; ++i) {
    rmax = std::max(rmax, std::abs(r[i] - Cx(b[i].re, b[i].im)));
    bmax = std::max(bmax, std::abs(Cx(b[i].re, b[i].im)));
    xmax = std::max(xmax, std::abs(Cx(x[i].re, x[i].im)));
    amax = std::max(amax, rowSum[i]);
  }
  // Dividing by the norms makes the result independent of the scale of the system. It needs a
  // nonzero b or a nonzero product of norms.
  return static_cast<double>(rmax / (amax * xmax + bmax));
}

TEST(KluComplexFactor, PlainTransposedAndConjugateSolves) {
  const ComplexSystem s = randomComplex(300, 71, [](int32_t i, int32_t j, Real80 v) {
    // The imaginary parts run from -0.2 to 0.2 in steps of 0.1: row 1, column 2 gives -0.2 and row
    // 4, column 0 gives 0.2.
    return Cx(v, (i + 2 * j) % 5 * 0.1L - 0.2L);
  });
  Factored f(s.pattern, s.values);
  ASSERT_EQ(f.result, 1);
  const std::vector<Complex80> b = testRhs(s.pattern.n);
  struct Case {
    const char* name;
    bool transpose;
    bool conjugate;
  } cases[] = {{"plain", false, false}, {"transposed", true, false}, {"conjugate", true, true}};
  for (const Case& c : cases) {
    std::vector<Complex80> x = b;
    const int ok = c.transpose ? kluSolveTransposeComplex(f.symbolic, f.numeric, s.pattern.n, 1, x.data(), c.conjugate, &f.common)
                               : kluSolveComplex(f.symbolic, f.numeric, s.pattern.n, 1, x.data(), &f.common);
    ASSERT_EQ(ok, 1) << c.name;
    // The limit lies below the double-precision epsilon of about 2.2e-16, so a solve that loses
    // extended precision on the way would be likely to exceed it.
    EXPECT_LT(residual(s, x, b, c.transpose, c.conjugate), 1e-16) << c.name;
  }
}

TEST(KluComplexFactor, SymmetricAndHermitianTransposedSolvesAgree) {
  const CscMatrix pattern = symmetricPattern(80, 73);
  struct Case {
    const char* name;
    bool conjugate;
  } cases[] = {{"symmetric", false}, {"hermitian", true}};
  for (const Case& c : cases) {
    std::vector<Complex80> values;
    for (int32_t j = 0; j < pattern.n; ++j)
      for (int32_t p = pattern.Ap[j]; p < pattern.Ap[j + 1]; ++p) {
        const int32_t i = pattern.Ai[p];
        // Both formulas are symmetric in i and j: (1,2) and (2,1) each get 1/4 and, before any
        // sign change, 0.5/3.
        const Real80 re = i == j ? 8 : 1.0L / (1 + i + j);
        // A Hermitian matrix needs a real diagonal, hence the zero there; the symmetric case takes
        // 1.
        Real80 im = i == j ? (c.conjugate ? 0 : 1) : 0.5L / (1 + i * j);
        if (c.conjugate && i > j)
          im = -im; // A^H = A
        values.push_back({re, im});
      }
    Factored f(pattern, values);
    ASSERT_EQ(f.result, 1) << c.name;
    // Both solves start from the same right-hand side. As the matrix equals its own transpose or
    // conjugate transpose, they must give the same solution.
    std::vector<Complex80> x = testRhs(pattern.n), y = x;
    kluSolveComplex(f.symbolic, f.numeric, pattern.n, 1, x.data(), &f.common);
    kluSolveTransposeComplex(f.symbolic, f.numeric, pattern.n, 1, y.data(), c.conjugate, &f.common);
    for (int32_t i = 0; i < pattern.n; ++i) {
      // Doubles of magnitude 1/16 or more are at least about 1.4e-17 apart, so such components
      // must round to the same double.
      EXPECT_NEAR(static_cast<double>(x[i].re), static_cast<double>(y[i].re), 1e-17) << c.name << i;
      EXPECT_NEAR(static_cast<double>(x[i].im), static_cast<double>(y[i].im), 1e-17) << c.name << i;
    }
  }
}

TEST(KluComplexFactor, RefactorReproducesAndSolvesWithNewValues) {
  ComplexSystem s = randomComplex(200, 75, [](int32_t i, int32_t j, Real80 v) { return Cx(v, 0.1L * ((i * j) % 7)); });
  for (int scaling : {2, 0}) {
    Factored f(s.pattern, s.values);
    ASSERT_EQ(f.result, 1);
    // Changed after the constructor has factored, so both passes factor with the default scaling
    // and just the refactorization sees this value.
    f.common.scaling = scaling; // 0 exercises the scaled division of the refactorization
    // The pattern stays as it was, which refactoring with the old pivot order requires. The system
    // is shared by both passes, so the second starts from imaginary parts already enlarged by
    // 1.01.
    for (Complex80& v : s.values)
      v.im *= 1.01L;
    ASSERT_EQ(kluRefactorComplex(s.pattern.Ap.data(), s.pattern.Ai.data(), s.values.data(), nullptr, f.symbolic,
                                 f.numeric, &f.common),
              1);
    std::vector<Complex80> b = testRhs(s.pattern.n), x = b;
    kluSolveComplex(f.symbolic, f.numeric, s.pattern.n, 1, x.data(), &f.common);
    EXPECT_LT(residual(s, x, b, false, false), 1e-15) << scaling;
    ASSERT_EQ(kluRgrowthComplex(s.pattern.Ap.data(), s.pattern.Ai.data(), s.values.data(), nullptr, f.symbolic,
                                f.numeric, &f.common),
              1);
    // This is the reciprocal of the pivot growth: close to 1 means little growth, close to 0 means
    // that the reused pivots suit the new values badly.
    EXPECT_GT(f.common.rgrowth, 0);
    EXPECT_LE(f.common.rgrowth, 1);
  }
}

TEST(KluComplexFactor, ZeroPivotStopsButATinyImaginaryPivotDoesNot) {
  const CscMatrix pattern = cscFromMap(2, {{{0, 0}, 1}, {{1, 1}, 1}});
  {
    // The first diagonal block is an exact zero, so its pivot cannot be divided by and the
    // factorization reports failure.
    Factored f(pattern, {{0, 0}, {1, 0}});
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.common.status, KluSingular);
  }
  {
    // The square of 1e-300 would underflow to zero in double precision but is representable in 80
    // bits. A pivot counts as zero by its value and not by its smallness.
    Factored f(pattern, {{0, 1e-300L}, {1, 0}});
    EXPECT_EQ(f.result, 1);
  }
}

} // namespace

}  // namespace klu_complex_test
