// The KLU solver's numerical operations: pivot-tolerance escalation and its
// event, growth-test intervals, gmin on pivot positions, singular matrices,
// binary128 factorizations, complex solves, statistics, dumps and readbacks.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "sparse/klu/KluMatrix.h"
#include "sparse/tests/KluSolverTestSupport.h"

namespace {

// Returned by the factorization calls for a singular matrix, and also by a refactorization that
// has no factors to start from.
constexpr int kSingular = 25;

// The cast is unchecked, so the handle must come from a solver whose matrices are KluMatrix
// objects. It lets the tests read internal state such as common and main.
KluMatrix& recordOf(MatrixHandle m) { return *static_cast<KluMatrix*>(m); }

// A 2x2 matrix given by rows, bound with all four elements.
CscMatrix twoByTwo(Real80 a00, Real80 a01, Real80 a10, Real80 a11) {
  // The stored values run column by column: a00, a10, a01, a11. Code that walks Ax or the bound
  // cells by position depends on this order.
  return cscFromMap(2, {{{0, 0}, a00}, {{0, 1}, a01}, {{1, 0}, a10}, {{1, 1}, a11}});
}

// Rows (0.05, 1) and (1, 1): the diagonal pivot is accepted at pivrel 0.001
// and 0.01 but gives reciprocal growth 1/19; at 0.1 the rows swap (growth 1).
TEST(KluSolverEscalation, RaisesPivrelUntilGrowthSufficesAndRestoresIt) {
  KluSolverOptions options;
  options.minRGrowth = 0.1;
  SolverWithMatrix s(options);
  RecordingHandler events;
  s.solver->setEventHandler(s.matrix, &events);
  const CscMatrix m = twoByTwo(0.05L, 1, 1, 1);
  s.bind(m);
  s.load(m);
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  EXPECT_TRUE(events.texts.empty()) << "order-and-factor never escalates";
  // The first refactorization is tested, fails, and the full factorization escalates.
  ASSERT_EQ(s.solver->factor(s.matrix, 0, 0, false, false), 0);
  ASSERT_EQ(events.texts.size(), 1u);
  // Eliminating with pivot 0.05 uses the multiplier 20 and leaves 1 - 20 = -19, hence 1/19 =
  // 0.0526316. With the rows swapped the multiplier is 0.05 and the last pivot 0.95, so no entry
  // grows past 1 and the second figure is 1.
  EXPECT_EQ(events.texts[0], "PIVREL override, pivrel=0.1, rgrowth=0.0526316,1");
  // The raised tolerance serves only the escalated factorization; the value given to
  // orderAndFactor is in force again afterwards.
  EXPECT_EQ(recordOf(s.matrix).common.pivrel, 0.001);
  // The right-hand side holds the row sums 0.05 + 1 and 1 + 1, so the exact solution is (1, 1).
  const std::vector<Real80> x = s.solve({1.05L, 2});
  EXPECT_NEAR(static_cast<double>(x[0]), 1.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(x[1]), 1.0, 1e-18);
}

TEST(KluSolverEscalation, NoEscalationFromALargePivrelOrWhenNothingHelps) {
  // In the first case the growth of 1/19 is below 0.1, but a starting tolerance of 0.01 rules out
  // escalation. In the second even the swapped rows reach only 1, short of the 2.0 demanded. Both
  // must still succeed, send no event and leave pivrel as given.
  struct Case {
    const char* name;
    double pivrel;
    double minRGrowth;
  } cases[] = {{"pivrelAlreadyLarge", 0.01, 0.1}, {"allSixValuesFail", 0.001, 2.0}};
  for (const Case& c : cases) {
    KluSolverOptions options;
    options.minRGrowth = c.minRGrowth;
    SolverWithMatrix s(options);
    RecordingHandler events;
    s.solver->setEventHandler(s.matrix, &events);
    const CscMatrix m = twoByTwo(0.05L, 1, 1, 1);
    s.bind(m);
    s.load(m);
    ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, c.pivrel, 0, false, false), 0) << c.name;
    EXPECT_EQ(s.solver->factor(s.matrix, 0, 0, false, false), 0) << c.name << ": the last factors stay";
    EXPECT_TRUE(events.texts.empty()) << c.name;
    EXPECT_EQ(recordOf(s.matrix).common.pivrel, c.pivrel) << c.name;
    const std::vector<Real80> x = s.solve({1.05L, 2});
    EXPECT_NEAR(static_cast<double>(x[1]), 1.0, 1e-17) << c.name;
  }
}

// A refactorization ran the growth test when loading values that are bad
// for the current pivot order makes it fall back to a full factorization,
// which leaves the singular-column marker at n (reported as n + 1).
bool growthTestedAt(int refactorization, int interval, bool dcMode) {
  KluSolverOptions options;
  options.minRGrowth = 0.01;
  // Both intervals get the same value, so dcMode alone decides which of the two options is being
  // exercised.
  options.testGrowthInterval = interval;
  options.testGrowthIntervalDc = interval;
  SolverWithMatrix s(options);
  const CscMatrix good = twoByTwo(1, 1, 0.001L, 1);
  // Under the pivot order chosen for the good values, 0.001 becomes the first pivot and leaves 1 -
  // 1000 = -999. The reciprocal growth of about 0.001 is below the limit of 0.01, so a test that
  // runs must fail.
  const CscMatrix bad = twoByTwo(0.001L, 1, 1, 1);
  s.bind(good);
  s.load(good);
  s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, dcMode, false);
  for (int r = 1; r <= refactorization; ++r) {
    // Only the last round loads the bad values, so the marker tells whether that particular
    // refactorization was tested. The call returns 0 either way and cannot show it.
    s.load(r == refactorization ? bad : good);
    EXPECT_EQ(s.solver->factor(s.matrix, 0, 0, dcMode, false), 0);
  }
  int row = 0, column = 0;
  s.solver->getSingularRowCol(s.matrix, &row, &column);
  // The matrix has n = 2, so the marker left by a full factorization reads as row 3.
  return row == 3;
}

// With interval 10 the test falls on refactorizations 1, 12 and 23, that is 1 + 11k, and the
// rounds beside them go untested. With interval 0 it runs each time.
TEST(KluSolverGrowthTest, RunsOnTheFirstRefactorizationThenEveryIntervalPlusOne) {
  struct Case {
    int refactorization;
    int interval;
    bool dcMode;
    bool tested;
  } cases[] = {{1, 10, false, true},  {2, 10, false, false}, {11, 10, false, false}, {12, 10, false, true},
               {13, 10, false, false}, {23, 10, false, true}, {1, 0, true, true},      {2, 0, true, true},
               {3, 0, true, true},     {2, 10, true, false}};
  for (const Case& c : cases)
    EXPECT_EQ(growthTestedAt(c.refactorization, c.interval, c.dcMode), c.tested)
        << "refactorization " << c.refactorization << " interval " << c.interval;
}

TEST(KluSolverGrowthTest, RefactorizationsAllocateNothing) {
  const CscMatrix m = mnaCircuit(10, 8, 13);
  SolverWithMatrix s(realOptions());
  s.bind(m);
  s.load(m);
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 1e-12, false, false), 0);
  std::vector<Real80> b(m.n, 1);
  // A first solve comes before the usage is recorded, so that anything set up on first use is
  // already counted.
  s.solve(b);
  const KluCommon& common = recordOf(s.matrix).common;
  // common is a reference and shows later changes, while these two are copies. The peak is
  // compared as well because a buffer allocated and released within one call would leave the usage
  // unchanged.
  const uint64_t usage = common.memUsage, peak = common.memPeak;
  for (int i = 0; i < 25; ++i) {
    s.load(m);
    ASSERT_EQ(s.solver->factor(s.matrix, 0, 1e-12, false, false), 0);
    s.solve(b);
  }
  EXPECT_EQ(common.memUsage, usage);
  EXPECT_EQ(common.memPeak, peak);
}

// A transient refactorization of the values last refactored keeps the factors;
// any other values, or factors made since by another kind of factorization,
// are refactored. Each case ends with a refactorization of `last` and solves.
TEST(KluSolverRefactor, KeepsFactorsOnlyForTheValuesTheyCameFrom) {
  const CscMatrix a = cscFromMap(3, {{{0, 0}, 4}, {{0, 1}, 1}, {{1, 0}, 1}, {{1, 1}, 4}, {{1, 2}, 1},
                                     {{2, 1}, 1}, {{2, 2}, 4}});
  CscMatrix lastChanged = a; // differs from a in its last stored value only
  // The last stored value is element (2,2), so a comparison that stops before the end of the array
  // would miss the change.
  lastChanged.Ax.back() = 2;
  const std::vector<Real80> b = {1, 2, 3};
  // Each reference solution comes from a new solver that has factored only this matrix, so no
  // earlier factors can affect it.
  auto reference = [&](const CscMatrix& m) {
    SolverWithMatrix s(realOptions());
    s.bind(m);
    s.load(m);
    EXPECT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
    return s.solve(b);
  };
  enum Kind { Refactor, DcRefactor, OrderAndFactor };
  struct Step {
    const CscMatrix* m;
    Kind kind;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const CscMatrix* last;
  } cases[] = {
      {"same values", {{&a, Refactor}, {&a, Refactor}}, &a},
      {"last value changed", {{&a, Refactor}, {&a, Refactor}}, &lastChanged},
      {"order and factor between", {{&a, Refactor}, {&a, Refactor}, {&lastChanged, OrderAndFactor}}, &a},
      {"DC refactorization between", {{&a, Refactor}, {&a, Refactor}, {&lastChanged, DcRefactor}}, &a},
  };
  // Changed matrices in a row stop the compares for a stretch; whatever
  // values were kept before it never stand for the factors made during it.
  CscMatrix firstChanged = a;
  // This change is in the first stored value, element (0,0), so the three matrices differ
  // pairwise.
  firstChanged.Ax.front() = 3;
  const CscMatrix* const three[] = {&a, &lastChanged, &firstChanged};
  std::vector<Step> cycling;
  for (int i = 0; i < 40; ++i)
    cycling.push_back({three[i % 3], Refactor});
  std::vector<Case> allCases(std::begin(cases), std::end(cases));
  // Each prefix of 1 to 40 steps is paired with each of the three matrices, which adds 120 cases.
  // The final refactorization thus falls at every point of the cycle, once with the values of the
  // step just before it and twice with different ones.
  for (std::size_t length = 1; length <= cycling.size(); ++length)
    for (const CscMatrix* last : three)
      allCases.push_back({"three matrices in turn", {cycling.begin(), cycling.begin() + length}, last});
  for (const Case& c : allCases) {
    // A new solver for each case keeps its refactorization history apart from that of the other
    // cases.
    SolverWithMatrix s(realOptions());
    s.bind(a);
    s.load(a);
    ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0) << c.name;
    for (const Step& step : c.steps) {
      s.load(*step.m);
      const int result = step.kind == OrderAndFactor
                             ? s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false)
                             : s.solver->factor(s.matrix, 0, 0, step.kind == DcRefactor, false);
      ASSERT_EQ(result, 0) << c.name;
    }
    // The final call is a transient one, the kind that may keep factors. Wrongly kept factors
    // still return 0, so only the comparison of the solutions below can reveal them.
    s.load(*c.last);
    ASSERT_EQ(s.solver->factor(s.matrix, 0, 0, false, false), 0) << c.name;
    const std::vector<Real80> x = s.solve(b), expected = reference(*c.last);
    for (std::size_t i = 0; i < x.size(); ++i)
      EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(expected[i]), 1e-15) << c.name << " x" << i;
  }
  // Elimination leaves 2.5333 on the right for x[2]. The last pivot is 3.7333 for a and 1.7333 for
  // lastChanged, giving about 0.679 and 1.462. Stale factors would therefore miss the 1e-15
  // tolerance by far.
  const std::vector<Real80> xa = reference(a), xChanged = reference(lastChanged);
  EXPECT_GT(std::fabs(static_cast<double>(xa[2] - xChanged[2])), 0.1) << "the two matrices tell the factors apart";
}

TEST(KluSolverGmin, GoesOntoThePivotPositionsThatHoldElements) {
  struct Case {
    const char* name;
    std::map<std::pair<int32_t, int32_t>, Real80> entries;
    double gmin;
    std::map<std::pair<int32_t, int32_t>, Real80> after;
  };
  // In the branch case element (1,1) does not exist, so the pivots must be (0,1) and (1,0). Each
  // goes from 1 to 1.5, while (0,0) holds an element but is no pivot and stays 1.
  const Case cases[] = {
      {"diagonalPivots", {{{0, 0}, 2}, {{1, 1}, 4}, {{0, 1}, 1}}, 0.5, {{{0, 0}, 2.5L}, {{1, 1}, 4.5L}, {{0, 1}, 1}}},
      // A voltage-source branch: the pivots sit on the off-diagonal +-1 entries.
      {"branchPivots", {{{0, 0}, 1}, {{0, 1}, 1}, {{1, 0}, 1}}, 0.5, {{{0, 0}, 1}, {{0, 1}, 1.5L}, {{1, 0}, 1.5L}}},
      {"zeroGminAddsNothing", {{{0, 0}, 2}, {{1, 1}, 4}}, 0.0, {{{0, 0}, 2}, {{1, 1}, 4}}},
      {"nanGminAddsNothing", {{{0, 0}, 2}, {{1, 1}, 4}}, NAN, {{{0, 0}, 2}, {{1, 1}, 4}}},
  };
  for (const Case& c : cases) {
    SolverWithMatrix s(realOptions());
    const CscMatrix m = cscFromMap(2, c.entries);
    s.bind(m);
    s.load(m);
    ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, c.gmin, false, false), 0) << c.name;
    // gmin is added to the bound elements themselves, so the cells are read back after the
    // factorization. Both maps have the same positions, which makes position p the same element in
    // each.
    const CscMatrix expected = cscFromMap(2, c.after);
    for (std::size_t p = 0; p < s.cells.size(); ++p)
      EXPECT_EQ(*s.cells[p], expected.Ax[p]) << c.name << " position " << p;
  }
}

TEST(KluSolverSingular, StatusRowAndColumnAndNoFactorsKept) {
  // Column 2 holds no element.
  SolverWithMatrix s(realOptions());
  // The map counts from 0 and the solver reports from 1: the empty column 1 here is the column 2
  // expected below.
  const CscMatrix m = cscFromMap(3, {{{0, 0}, 1}, {{2, 0}, 1}, {{0, 2}, 2}, {{1, 2}, 1}, {{2, 2}, 3}});
  s.bind(m);
  s.load(m);
  EXPECT_EQ(s.solver->factor(s.matrix, 0, 0, false, false), kSingular) << "no factors yet";
  EXPECT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), kSingular);
  int row = 0, column = 0;
  s.solver->getSingularRowCol(s.matrix, &row, &column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 2);
  // The failed factorization released its record; the solver holds none.
  EXPECT_EQ(recordOf(s.matrix).main.numeric, nullptr);
  // The failure left no factors behind, so a refactorization has nothing to reuse and reports the
  // same code as before the first ordering.
  EXPECT_EQ(s.solver->factor(s.matrix, 0, 0, false, false), kSingular);
}

TEST(KluSolverSingular, NumericallySingularMatrix) {
  SolverWithMatrix s(realOptions());
  // The second pivot is 1 - 1 * 1 = 0 without rounding, so the singularity is exact and falls on
  // row and column 2.
  const CscMatrix m = twoByTwo(1, 1, 1, 1);
  s.bind(m);
  s.load(m);
  EXPECT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), kSingular);
  int row = 0, column = 0;
  s.solver->getSingularRowCol(s.matrix, &row, &column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 2);
}

// (1, 1; 1, 1 + 2^-80): the last entry exists only in binary128, so the
// extended fold makes the matrix singular while binary128 solves it.
TEST(KluSolverQuad, SolvesWhatExtendedPrecisionCannot) {
  const Quad delta = 1.0Q / 1208925819614629174706176.0Q; // 2^-80
  for (bool quad : {false, true}) {
    SolverWithMatrix s(realOptions());
    const CscMatrix m = twoByTwo(1, 1, 1, 1);
    s.bind(m);
    s.solver->clear(s.matrix, true);
    // The cells receive the plain ones, and delta goes separately into the binary128 element of
    // (2,2). The two together make 1 + 2^-80, which rounds to 1 in 80 bits.
    for (std::size_t p = 0; p < s.cells.size(); ++p)
      *s.cells[p] = m.Ax[p];
    *s.solver->getQuadElement(s.matrix, 2, 2) = delta;
    const int status = s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, quad);
    if (!quad) {
      EXPECT_EQ(status, kSingular);
      continue;
    }
    ASSERT_EQ(status, 0);
    // The arrays passed to the solver are indexed from 1 and entry 0 is unused. The right-hand
    // side holds the row sums 2 and 2 + 2^-80, so the solution is (1, 1).
    Quad rhs[3] = {0, 2, 2 + delta}, x[3] = {0, 0, 0};
    s.solver->solveQuad(s.matrix, rhs, x, false);
    // The second pivot, (1 + 2^-80) - 1 = 2^-80, comes out exactly in binary128. That is why such
    // a tight bound holds although the pivot is only about 8e-25.
    EXPECT_LT(fabsq(x[1] - 1), 1e-30Q);
    EXPECT_LT(fabsq(x[2] - 1), 1e-30Q);
    // The refactorization in binary128 gives the same solution.
    s.solver->clear(s.matrix, true);
    for (std::size_t p = 0; p < s.cells.size(); ++p)
      *s.cells[p] = m.Ax[p];
    *s.solver->getQuadElement(s.matrix, 2, 2) = delta;
    ASSERT_EQ(s.solver->factor(s.matrix, 0, 0, false, true), 0);
    s.solver->solveQuad(s.matrix, rhs, x, false);
    EXPECT_LT(fabsq(x[1] - 1), 1e-30Q);
  }
}

// GMIN stepping in binary128: gmin must reach the binary128 values.
TEST(KluSolverQuad, GminReachesBinary128Factorizations) {
  // The double nearest to 1e-3 is not exactly 0.001. The expected value widens this same double,
  // since a binary128 literal would differ by far more than the 1e-30 tolerance.
  const double gmin = 1e-3;
  SolverWithMatrix s(realOptions());
  const CscMatrix m = twoByTwo(1, 1, 1, 1);
  s.bind(m);
  s.solver->clear(s.matrix, true);
  for (std::size_t p = 0; p < s.cells.size(); ++p)
    *s.cells[p] = m.Ax[p];
  // Without gmin the matrix of ones is singular, so success already shows that gmin was applied.
  // The solution then checks its amount.
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, gmin, false, true), 0);
  Quad rhs[3] = {0, 1, 1}, x[3] = {0, 0, 0};
  s.solver->solveQuad(s.matrix, rhs, x, false);
  // (1 + g, 1; 1, 1 + g) x = (1, 1) gives x = 1 / (2 + g).
  const Quad expected = 1 / (2 + static_cast<Quad>(gmin));
  EXPECT_LT(fabsq(x[1] / expected - 1), 1e-30Q);
  EXPECT_LT(fabsq(x[2] / expected - 1), 1e-30Q);
}

TEST(KluSolverQuad, ExtendedSolveWidensBinary128Factors) {
  const CscMatrix m = mnaCircuit(6, 4, 3);
  SolverWithMatrix s(realOptions());
  s.bind(m);
  s.load(m);
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  s.load(m);
  ASSERT_EQ(s.solver->factor(s.matrix, 0, 0, false, true), 0);
  // This confirms that the factors now held are in binary128, so the 80-bit solve that follows
  // really has to work from them.
  EXPECT_TRUE(recordOf(s.matrix).main.quadFactored);
  std::vector<Real80> b(m.n, 1);
  EXPECT_LT(relativeResidual(m, s.solve(b), b), 1e-18);
}

TEST(KluSolverComplex, ImaginaryIdentitySolvesToMinusIb) {
  SolverWithMatrix s(complexOptions());
  s.solver->setSizeAndReserve(s.matrix, 3, 3);
  int reordered = 0;
  EXPECT_EQ(s.solver->factorComplex(s.matrix, 0), kSingular) << "no complex factors yet";
  s.solver->clearComplex(s.matrix);
  // An element of a complex matrix is a pair with the real part at [0] and the imaginary part at
  // [1]. Setting only [1] on the diagonal makes the matrix i times the identity.
  for (int k = 1; k <= 3; ++k)
    s.solver->getElement(s.matrix, k, k, false)[1] = 1;
  ASSERT_EQ(s.solver->orderAndFactorComplex(s.matrix, 0, 0.001, &reordered), 0);
  EXPECT_EQ(reordered, 1);
  Real80 re[4] = {0, 1, 2, 3}, im[4] = {0, 0, 0, 0};
  // Success is nonzero here, unlike the factorization calls, which return 0. Since 1/i = -i, the
  // right-hand side (1, 2, 3) becomes (-i, -2i, -3i) in place.
  ASSERT_NE(s.solver->solveComplex(s.matrix, re, im), 0);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(re[k], 0);
    EXPECT_EQ(im[k], -k);
  }
  ASSERT_EQ(s.solver->factorComplex(s.matrix, 0), 0);
}

TEST(KluSolverComplex, TransposedSolveMatchesTheTransposedMatrix) {
  // A nonsymmetric complex matrix and its transpose, bound in two solvers.
  const int n = 4;
  const Real80 re[n][n] = {{4, 1, 0, 2}, {0, 3, 1, 0}, {1, 0, 5, 1}, {2, 0, 0, 6}};
  const Real80 im[n][n] = {{1, 0, 0, -1}, {0, 2, 0.5L, 0}, {-1, 0, 1, 0}, {0.5L, 0, 0, -2}};
  SolverWithMatrix a(complexOptions()), t(complexOptions());
  a.solver->setSizeAndReserve(a.matrix, n, n * n);
  t.solver->setSizeAndReserve(t.matrix, n, n * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (re[r][c] != 0 || im[r][c] != 0) {
        Real80* cell = a.solver->getElement(a.matrix, r + 1, c + 1, false);
        cell[0] = re[r][c];
        cell[1] = im[r][c];
        // The same value goes to the swapped position with the sign of its imaginary part kept, so
        // t is the plain transpose and not the conjugate one.
        Real80* tc = t.solver->getElement(t.matrix, c + 1, r + 1, false);
        tc[0] = re[r][c];
        tc[1] = im[r][c];
      }
  int reordered = 0;
  ASSERT_EQ(a.solver->orderAndFactorComplex(a.matrix, 0, 0.001, &reordered), 0);
  ASSERT_EQ(t.solver->orderAndFactorComplex(t.matrix, 0, 0.001, &reordered), 0);
  Real80 xr[n + 1] = {0, 1, -2, 3, 0.5L}, xi[n + 1] = {0, 0, 1, -1, 2};
  Real80 yr[n + 1], yi[n + 1];
  // Both solves overwrite their arguments, so the second needs its own copy of the right-hand
  // side.
  std::memcpy(yr, xr, sizeof xr);
  std::memcpy(yi, xi, sizeof xi);
  a.solver->solveTransposedComplex(a.matrix, xr, xi);
  t.solver->solveComplex(t.matrix, yr, yi);
  for (int k = 1; k <= n; ++k) {
    EXPECT_NEAR(static_cast<double>(xr[k]), static_cast<double>(yr[k]), 1e-17) << k;
    EXPECT_NEAR(static_cast<double>(xi[k]), static_cast<double>(yi[k]), 1e-17) << k;
  }
}

TEST(KluSolverStatistics, CountsFromTheFactors) {
  SolverWithMatrix s(realOptions());
  EXPECT_EQ(s.solver->getFillinCount(s.matrix), 0);
  EXPECT_EQ(s.solver->getElementCount(s.matrix), 0);
  EXPECT_EQ(s.solver->getFlopCount(s.matrix), 0);
  const CscMatrix m = resistorGrid(8, 2);
  s.bind(m);
  s.load(m);
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  const KluFactorRecord& record = recordOf(s.matrix).main;
  // L and U each count the diagonal, so n is taken off once. Entries in off-diagonal blocks belong
  // to neither factor and are added through nzOff.
  const int stored = record.numeric->lnz + record.numeric->unz - m.n + record.numeric->nzOff;
  EXPECT_EQ(s.solver->getElementCount(s.matrix), stored);
  EXPECT_EQ(s.solver->getFillinCount(s.matrix), stored - m.Ap[m.n]);
  EXPECT_GT(s.solver->getFillinCount(s.matrix), 0);
  EXPECT_GT(s.solver->getFlopCount(s.matrix), 0);
}

// A block-triangular matrix factors without fill-in: its off-diagonal blocks
// count as stored elements, so the fill-in count is 0, never negative.
TEST(KluSolverStatistics, BlockTriangularMatrixHasNoFillIns) {
  SolverWithMatrix s(realOptions());
  // The matrix is lower triangular, so each diagonal element can be a block of its own. The count
  // is then 4 + 4 - 4 + 4 = 8, equal to the 8 stored elements, and the fill-in is 0.
  const CscMatrix m = cscFromMap(4, {{{0, 0}, 2}, {{1, 0}, 1}, {{1, 1}, 3}, {{2, 1}, -1}, {{2, 2}, 4},
                                     {{3, 0}, 1}, {{3, 2}, 2}, {{3, 3}, 5}});
  s.bind(m);
  s.load(m);
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  ASSERT_GT(recordOf(s.matrix).main.numeric->nzOff, 0);
  EXPECT_EQ(s.solver->getFillinCount(s.matrix), 0);
  EXPECT_EQ(s.solver->getElementCount(s.matrix), m.Ap[m.n]);
}

// A row of 0 dumps the whole matrix; a positive row selects that one, counted from 1. The indices
// written to the file count from 0, so row 2 yields lines that begin with 1.
std::string dump(SolverWithMatrix& s, int row) {
  FILE* f = std::tmpfile();
  EXPECT_TRUE(s.solver->writeMatrix(s.matrix, f, row));
  std::rewind(f);
  std::string text;
  char buf[256];
  // A line longer than the buffer arrives in pieces, which the appending joins again.
  while (std::fgets(buf, sizeof buf, f))
    text += buf;
  std::fclose(f);
  return text;
}

TEST(KluSolverDiagnostics, MatrixDumpInColumnOrder) {
  SolverWithMatrix s(realOptions());
  const CscMatrix m = twoByTwo(1, 2, 3, 1.0L / 3);
  s.bind(m);
  s.load(m);
  EXPECT_EQ(dump(s, 0), "") << "nothing before the analysis";
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  EXPECT_EQ(dump(s, 0), "0\t0\t1\n1\t0\t3\n0\t1\t2\n1\t1\t0.3333333333333333\n");
  EXPECT_EQ(dump(s, 2), "1\t0\t3\n1\t1\t0.3333333333333333\n");
}

TEST(KluSolverDiagnostics, InverseEntriesLargestFirst) {
  struct Case {
    const char* name;
    CscMatrix m;
    std::vector<ElementReadback> expected;
  };
  const Case cases[] = {
      {"diag(2,4)", cscFromMap(2, {{{0, 0}, 2}, {{1, 1}, 4}}), {{0, 0, 0.5}, {1, 1, 0.25}}},
      // inverse of (2, 1; 1, 2) is (2, -1; -1, 2) / 3: negative entries last.
      {"negativesLast", twoByTwo(2, 1, 1, 2), {{0, 0, 2.0 / 3}, {1, 1, 2.0 / 3}, {0, 1, -1.0 / 3}, {1, 0, -1.0 / 3}}},
  };
  for (const Case& c : cases) {
    SolverWithMatrix s(realOptions());
    s.bind(c.m);
    s.load(c.m);
    YVector<ElementReadback> list;
    // The dummy entry shows that the call clears the list even when it has no factors to report
    // from.
    list.push_back({9, 9, 9});
    s.solver->getElementList(s.matrix, list);
    EXPECT_TRUE(list.empty()) << c.name << ": emptied without factors";
    ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
    s.solver->getElementList(s.matrix, list);
    ASSERT_EQ(list.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_NEAR(list[i].value, c.expected[i].value, 1e-15) << c.name << " " << i;
      // Position i is compared by row and column only if its value differs from both neighbours.
      // In the second case the two entries of 2/3 may come in either order, and so may the two of
      // -1/3.
      if (i + 1 < list.size() && list[i].value == list[i + 1].value)
        continue; // equal values come in no particular order
      if (i > 0 && list[i].value == list[i - 1].value)
        continue;
      EXPECT_EQ(list[i].row, c.expected[i].row) << c.name << " " << i;
      EXPECT_EQ(list[i].column, c.expected[i].column) << c.name << " " << i;
    }
  }
}

TEST(KluSolverDiagnostics, ReadbacksListEveryElementColumnByColumn) {
  SolverWithMatrix s(realOptions());
  const CscMatrix m = twoByTwo(1, 2, 3, 4);
  s.bind(m);
  s.load(m);
  YVector<ElementReadback> list;
  s.solver->buildReadbacks(s.matrix, list);
  EXPECT_TRUE(list.empty()) << "nothing without factors";
  ASSERT_EQ(s.solver->orderAndFactor(s.matrix, 0, 0.001, 0, false, false), 0);
  s.solver->buildReadbacks(s.matrix, list);
  ASSERT_EQ(list.size(), 4u);
  // Rows and columns count from 0 and the row runs fastest, so the values given by rows as 1, 2,
  // 3, 4 are read back as 1, 3, 2, 4.
  const ElementReadback expected[] = {{0, 0, 1}, {1, 0, 3}, {0, 1, 2}, {1, 1, 4}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].row, expected[i].row);
    EXPECT_EQ(list[i].column, expected[i].column);
    EXPECT_EQ(list[i].value, expected[i].value);
  }
  // The two nodes form a chain from first to second. One call must raise the counter of each node
  // by one, from 5 to 6 and from 0 to 1, rather than stop at the head.
  ReadbackRefNode second{0, nullptr}, first{5, &second};
  ReadbackRefHolder holder{&first, nullptr};
  s.solver->addReadbackRefs(s.matrix, &holder, nullptr);
  EXPECT_EQ(first.counter, 6);
  EXPECT_EQ(second.counter, 1);
}

} // namespace
