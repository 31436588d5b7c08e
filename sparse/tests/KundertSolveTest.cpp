// Solves with the Kundert factors against a dense binary128 reference: random
// and MNA-like systems, real and complex, plain and transposed, and the
// matrix-vector product and scaling.
#include <gtest/gtest.h>

#include <vector>

#include "sparse/tests/KundertMatrixTesting.h"

namespace {

using namespace kundert_test;

// The meaning of n and extra depends on mna. A ladder has more unknowns than n: 60 nodes and 5
// sources give 65, so the tests loop to the System's own n, not to this one.
struct SolveCase {
  const char* name;
  bool mna;
  int n;      // random: size; MNA: node count
  int extra;  // random: entries per row; MNA: voltage sources
  bool preorder;
  double diagonal = 4.0; // random: diagonal weight; 0 gives no dominance
};

// The three cases with diagonal weight 0 have only a random number in [-1, 1) on the diagonal, so
// the ordering can't rely on large diagonal pivots. Both MNA sizes run with and without the
// preorder.
const SolveCase solveCases[] = {
    {"random8", false, 8, 2, false},    {"random40", false, 40, 3, false}, {"random120", false, 120, 4, false},
    {"mna10", true, 10, 2, false},      {"mna10pre", true, 10, 2, true},   {"mna60pre", true, 60, 5, true},
    {"mna60", true, 60, 5, false},      {"weak30", false, 30, 3, false, 0.0}, {"weak80", false, 80, 5, false, 0.0},
    {"dense24", false, 24, 12, false, 0.0},
};

// The seed depends on the size alone, so a random case is the same on each run. Its real and
// complex variants still differ in their real parts, because the complex one draws extra numbers
// from the same generator.
System makeSystem(const SolveCase& c, bool complex) {
  return c.mna ? mnaLadder(c.n, c.extra, complex) : randomSystem(c.n, c.extra, 1234u + c.n, complex, c.diagonal);
}

// Relative agreement with the binary128 reference; the systems are well
// conditioned, so 80-bit factors agree far beyond this.
constexpr double relativeTolerance = 1e-13;

// Takes a freshly loaded matrix to the factored state that the solves need. It returns void
// because ASSERT_EQ can't be used in a function that returns a value.
template <class M>
void orderAndFactor(M& m, const SolveCase& c) {
  // The preorder works on the assembled values, so it has to run before the factorization replaces
  // them.
  if (c.preorder)
    m.mnaPreorder();
  ASSERT_EQ(m.orderAndFactor(0, 0, true, false), 0);
}

class KundertSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(KundertSolve, RealSystemMatchesReference) {
  const System s = makeSystem(GetParam(), false);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  orderAndFactor(*m, GetParam());
  const auto ref = denseReferenceSolve(s);
  // The bound follows the largest component, so small unknowns are judged by the scale of the
  // whole solution: if the largest is 2, each may be off by 2e-13.
  const double tol = relativeTolerance * largestMagnitude(ref);

  std::vector<Real80> rhs(s.n + 1), x(s.n + 1);
  for (int i = 1; i <= s.n; ++i)
    rhs[i] = s.rhs[i];
  // This call must leave rhs intact, since the in-place solve below reads it again.
  m->solve(rhs.data(), x.data());
  for (int i = 1; i <= s.n; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), tol) << "x" << i;

  // The same array for right-hand side and solution gives the same result.
  m->solve(rhs.data(), rhs.data());
  // Exact equality: with the same factors and input, sharing the array must not change even a
  // rounding.
  for (int i = 1; i <= s.n; ++i)
    EXPECT_EQ(rhs[i], x[i]);
}

TEST_P(KundertSolve, ComplexSystemMatchesReference) {
  const System s = makeSystem(GetParam(), true);
  auto m = makeMatrix<KundertComplexMatrix>(0, true);
  load(*m, s);
  orderAndFactor(*m, GetParam());
  const auto ref = denseReferenceSolve(s);
  const double tol = relativeTolerance * largestMagnitude(ref);

  std::vector<Real80> re(s.n + 1), im(s.n + 1);
  for (int i = 1; i <= s.n; ++i) {
    re[i] = s.rhs[i];
    im[i] = s.rhsImag[i];
  }
  // The arguments go in pairs, right-hand side then solution, first the real parts and then the
  // imaginary ones. Passing each array twice solves in place.
  m->solve(re.data(), re.data(), im.data(), im.data());
  for (int i = 1; i <= s.n; ++i) {
    EXPECT_NEAR(static_cast<double>(re[i]), static_cast<double>(ref[i].re), tol) << "re x" << i;
    EXPECT_NEAR(static_cast<double>(im[i]), static_cast<double>(ref[i].im), tol) << "im x" << i;
  }
}

TEST_P(KundertSolve, ComplexTransposedSystemMatchesReference) {
  const System s = makeSystem(GetParam(), true);
  auto m = makeMatrix<KundertComplexMatrix>(0, true);
  load(*m, s);
  orderAndFactor(*m, GetParam());
  // The matrix was loaded untransposed; only the reference swaps rows and columns. It keeps the
  // sign of the imaginary parts, so the solve is checked against the plain transpose, not the
  // conjugate one.
  const auto ref = denseReferenceSolve(s, true);
  const double tol = relativeTolerance * largestMagnitude(ref);

  std::vector<Real80> re(s.n + 1), im(s.n + 1), xr(s.n + 1), xi(s.n + 1);
  for (int i = 1; i <= s.n; ++i) {
    re[i] = s.rhs[i];
    im[i] = s.rhsImag[i];
  }
  m->solveTransposed(re.data(), xr.data(), im.data(), xi.data());
  for (int i = 1; i <= s.n; ++i) {
    EXPECT_NEAR(static_cast<double>(xr[i]), static_cast<double>(ref[i].re), tol) << "re x" << i;
    EXPECT_NEAR(static_cast<double>(xi[i]), static_cast<double>(ref[i].im), tol) << "im x" << i;
  }
}

TEST_P(KundertSolve, ComplexBuildInRealModeSolvesRealSystems) {
  const System s = makeSystem(GetParam(), false);
  auto m = makeMatrix<KundertComplexMatrix>(0, false);
  load(*m, s);
  orderAndFactor(*m, GetParam());
  const auto ref = denseReferenceSolve(s);
  const double tol = relativeTolerance * largestMagnitude(ref);
  std::vector<Real80> x(s.n + 1);
  for (int i = 1; i <= s.n; ++i)
    x[i] = s.rhs[i];
  m->solve(x.data(), x.data());
  for (int i = 1; i <= s.n; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), tol) << "x" << i;

  // Refactoring the same values in complex mode reuses the order and still agrees.
  m->complex = 1;
  // The mode is switched before clearing and loading, so that both already run in complex mode.
  m->clear();
  load(*m, s);
  ASSERT_EQ(m->factor(false), 0);
  std::vector<Real80> re(s.n + 1), im(s.n + 1);
  for (int i = 1; i <= s.n; ++i)
    re[i] = s.rhs[i];
  m->solve(re.data(), re.data(), im.data(), im.data());
  for (int i = 1; i <= s.n; ++i) {
    EXPECT_NEAR(static_cast<double>(re[i]), static_cast<double>(ref[i].re), tol) << "x" << i;
    // Exactly zero, not just small: matrix and right-hand side have no imaginary parts, so each
    // product that feeds im has a zero factor.
    EXPECT_EQ(im[i], 0);
  }
}

// The case name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Systems, KundertSolve, ::testing::ValuesIn(solveCases),
                         [](const ::testing::TestParamInfo<SolveCase>& info) { return info.param.name; });

TEST(KundertSolveEdges, ZeroLeadingRightHandSideGivesTheSameResult) {
  const System s = randomSystem(12, 2, 99, false);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  System zeroLead = s;
  // extOfRow gives the external row used at a pivot step, so it can be read this way only after
  // the ordering. Zeroing those rows puts the zeros at the start of the forward elimination,
  // wherever they lie externally.
  for (int k = 1; k <= 4; ++k) // the equations of the first four pivots
    zeroLead.rhs[m->extOfRow[k]] = 0;
  std::vector<Real80> x(13);
  for (int i = 1; i <= 12; ++i)
    x[i] = zeroLead.rhs[i];
  m->solve(x.data(), x.data());
  const auto ref = denseReferenceSolve(zeroLead);
  for (int i = 1; i <= 12; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), 1e-14);
}

// Multiplies before any factorization, while the cells still hold the assembled values, and
// compares with a sum over the stamps. Repeated positions simply add up in both.
TEST(KundertSolveEdges, MultiplyFormsTheProductOfTheAssembledMatrix) {
  const System s = randomSystem(15, 3, 5, true);
  for (bool complex : {false, true}) {
    auto m = makeMatrix<KundertComplexMatrix>(0, complex);
    load(*m, s);
    std::vector<Real80> inRe(16), inIm(16), outRe(16), outIm(16);
    for (int i = 1; i <= 15; ++i) {
      inRe[i] = i * 0.5;
      inIm[i] = 1.0 / i;
    }
    m->multiply(outRe.data(), inRe.data(), outIm.data(), inIm.data());
    std::vector<Quad> expectRe(16), expectIm(16);
    for (const Stamp& st : s.stamps) {
      const Quad a = st.value, b = complex ? st.imag : 0.0;
      // In real mode inIm still holds nonzero numbers and the stamps have imaginary parts. The
      // expected value drops both, so a real product that used either would show up in outRe.
      const Quad xr = inRe[st.col], xi = complex ? static_cast<Quad>(inIm[st.col]) : Quad(0);
      expectRe[st.row] += a * xr - b * xi;
      expectIm[st.row] += a * xi + b * xr;
    }
    for (int i = 1; i <= 15; ++i) {
      EXPECT_NEAR(static_cast<double>(outRe[i]), static_cast<double>(expectRe[i]), 1e-15) << complex;
      if (complex) {
        EXPECT_NEAR(static_cast<double>(outIm[i]), static_cast<double>(expectIm[i]), 1e-15);
      }
    }
  }
}

// Covers the real and imaginary cells. The sink keeps its 7, as it isn't a matrix element.
// Doubling is exact in binary, so the checks need no tolerance.
TEST(KundertSolveEdges, ScaleMultipliesEveryElementButNotTheSink) {
  auto m = makeMatrix<KundertComplexMatrix>(0, true);
  Real80* a = m->findElement(1, 1, true);
  Real80* b = m->findElement(2, 1, true);
  a[0] = 1.5;
  a[1] = -2;
  b[0] = 3;
  m->sink.value = 7;
  m->scale(2.0);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], -4);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(m->sink.value, 7);
}

TEST(KundertSolveEdges, FlopCountOfADiagonalMatrixIsItsSize) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  EXPECT_EQ(m->flopCount(), 0); // not ordered yet
  for (int i = 1; i <= 7; ++i)
    *m->findElement(i, i, true) = i;
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // One reciprocal for each of the 7 pivots; with nothing off the diagonal there are no updates to
  // count.
  EXPECT_EQ(m->flopCount(), 7);
}

TEST(KundertSolveEdges, FlopCountOfADenseMatrix) {
  // Dense 3 x 3 in order 1, 2, 3: 3 reciprocals; column 2: one row above with
  // two elements below it (1 + 4); column 3: rows 1 and 2 above (5 + 3).
  auto m = makeMatrix<KundertRealMatrix>(0);
  // With all nine positions occupied no fill-in can arise, so the count is the same for any pivot
  // order.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      *m->findElement(i, j, true) = i == j ? 10 : 1;
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // An element above the diagonal costs 1 plus 2 for each element below the diagonal in its
  // pivot's column: 1 + 4 for two, 1 + 2 for one. The total is 16.
  EXPECT_EQ(m->flopCount(), 3 + 5 + 5 + 3);
}

} // namespace
