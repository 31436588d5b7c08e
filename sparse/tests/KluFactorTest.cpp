// Extended-precision factorization, refactorization and solves of the sparse
// LU core: residuals at the 80-bit rounding level, bit-identical refactors
// without allocation, singular matrices, pivoting and scaling.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "sparse/klu/KluCore.h"
#include "sparse/tests/KluFactorBits.h"
#include "sparse/tests/KluTestMatrices.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace klu_factor_test {

namespace {

// Owns the records of one analysed and factored matrix.
struct Factored {
  KluCommon common{};
  KluSymbolic* symbolic = nullptr;
  KluNumeric* numeric = nullptr;
  int factorResult = 0;

  explicit Factored(const CscMatrix& m, void (*tune)(KluCommon&) = nullptr) {
    kluDefaults(&common);
    if (tune)
      tune(common);
    symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    if (!symbolic)
      return;
    numeric = kluAllocNumeric(symbolic, &common);
    factorResult = kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, numeric, symbolic, &common);
    if (!factorResult && common.status != KluOk)
      numeric = nullptr; // a failed factorization releases the record
  }
  ~Factored() {
    kluFreeNumeric(&numeric, &common);
    kluFreeSymbolic(&symbolic, &common);
  }
};

std::vector<Real80> rhsFor(int32_t n) {
  std::vector<Real80> b(n);
  for (int32_t i = 0; i < n; ++i)
    b[i] = 1.0L + (i % 7) - 0.25L * (i % 3);
  return b;
}

// Below double's unit roundoff (1.1e-16), so only extended arithmetic meets
// it; 80-bit epsilon is 1.08e-19 and the limit leaves room for n and growth.
constexpr double kResidualLimit = 1e-16;
// Refactoring changed values in the old pivot order allows some growth.
constexpr double kRefactorResidualLimit = 1e-15;

struct SystemCase {
  const char* name;
  CscMatrix (*make)();
};

// A ladder of series conductances whose every rung reaches ground through an
// inner node of its own (a series resistance before a junction): columns with
// one U row each, pivots waiting on the column before, short nested runs.
CscMatrix rungLadder(int32_t rungs) {
  std::map<std::pair<int32_t, int32_t>, Real80> entries;
  const auto conductance = [&](int32_t a, int32_t b, Real80 g) {
    entries[{a, a}] += g;
    if (b < 0)
      return;
    entries[{b, b}] += g;
    entries[{a, b}] -= g;
    entries[{b, a}] -= g;
  };
  for (int32_t i = 0; i < rungs; ++i) {
    const int32_t node = 2 * i, inner = 2 * i + 1;
    conductance(node, i > 0 ? node - 2 : -1, 0.01L);
    conductance(node, inner, 0.5L);
    conductance(inner, -1, 1e-3L * (1 + i % 5));
  }
  return cscFromMap(2 * rungs, entries);
}

// A ladder of series conductances with one to ground at every node: a
// tridiagonal chain, each pivot waiting on the quotient of the column before.
CscMatrix seriesChain(int32_t nodes) {
  std::map<std::pair<int32_t, int32_t>, Real80> entries;
  for (int32_t i = 0; i < nodes; ++i) {
    entries[{i, i}] += 1e-3L * (1 + i % 3) + (i > 0 ? 1 : 2);
    if (i + 1 < nodes) {
      entries[{i, i}] += 1;
      entries[{i, i + 1}] = -1;
      entries[{i + 1, i}] = -1;
    }
  }
  return cscFromMap(nodes, entries);
}

const SystemCase kSystems[] = {
    {"random100", [] { return randomSparse(100, 3, 1); }},
    {"random500", [] { return randomSparse(500, 4, 2); }},
    {"random2000", [] { return randomSparse(2000, 2, 3); }},
    {"grid30", [] { return resistorGrid(30, 4); }},
    {"mna20x20plus40", [] { return mnaCircuit(20, 40, 5); }},
    {"mna44x44plus64", [] { return mnaCircuit(44, 64, 6); }},
    // Dense factors: columns of L share their rows, so the refactorization
    // and the solves update them in runs of several columns at once.
    {"nearlyDense24", [] { return randomSparse(24, 60, 7); }},
    {"rungLadder300", [] { return rungLadder(300); }},
    {"seriesChain500", [] { return seriesChain(500); }},
};

class KluFactorSystems : public ::testing::TestWithParam<SystemCase> {};

TEST_P(KluFactorSystems, SolvesToExtendedRounding) {
  const CscMatrix m = GetParam().make();
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1) << f.common.status;
  std::vector<Real80> b = rhsFor(m.n), x = b;
  ASSERT_EQ(kluSolve(f.symbolic, f.numeric, m.n, 1, x.data(), &f.common), 1);
  EXPECT_LT(relativeResidual(m, x, b), kResidualLimit);
}

// The one-right-hand-side solve takes short runs of nested columns one by
// one and the others as runs; a group of four takes every run whole. Both
// must give the same bits, from the factorization's factors and from a
// refactorization's (held as pairs of doubles where they fit).
TEST_P(KluFactorSystems, OneRightHandSideSolvesAsAGroupOfFourBitForBit) {
  CscMatrix m = GetParam().make();
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  const int32_t n = m.n;
  for (const bool refactored : {false, true}) {
    SCOPED_TRACE(refactored ? "refactored" : "factored");
    if (refactored) {
      for (std::size_t p = 0; p < m.Ax.size(); ++p)
        m.Ax[p] *= 1.0L + 0.01L * static_cast<Real80>(p % 5);
      ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
    }
    std::vector<Real80> group(4 * static_cast<std::size_t>(n));
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t i = 0; i < n; ++i)
        group[r * n + i] = (i % 11 - 5) * (r + 1) + 0.125L * r;
    std::vector<Real80> alone = group;
    ASSERT_EQ(kluSolve(f.symbolic, f.numeric, n, 4, group.data(), &f.common), 1);
    for (int32_t r = 0; r < 4; ++r)
      ASSERT_EQ(kluSolve(f.symbolic, f.numeric, n, 1, alone.data() + r * n, &f.common), 1);
    EXPECT_EQ(klu_test::valueBits(alone), klu_test::valueBits(group));
  }
}

TEST_P(KluFactorSystems, RefactorReproducesFactorsBitForBitWithoutAllocating) {
  const CscMatrix m = GetParam().make();
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  const klu_test::FactorBits factored(f.symbolic, f.numeric);
  const uint64_t usage = f.common.memUsage;
  ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
  EXPECT_EQ(f.common.memUsage, usage);
  EXPECT_EQ(f.common.reallocCount, 0);
  EXPECT_TRUE(klu_test::FactorBits(f.symbolic, f.numeric) == factored);
}

// The refactorization does not clear its accumulator X first: a column
// writes each row of X before it reads it. Its factors are the same whatever
// X holds before: values a solve could leave, or a column cut short by a
// zero pivot, whose later rows stay in X.
TEST_P(KluFactorSystems, RefactorIsTheSameWhateverItsAccumulatorHolds) {
  const CscMatrix m = GetParam().make();
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  const klu_test::FactorBits factored(f.symbolic, f.numeric);
  const auto refactor = [&](const std::vector<Real80>& values) {
    return kluRefactor(m.Ap.data(), m.Ai.data(), values.data(), nullptr, f.symbolic, f.numeric, &f.common);
  };
  // 2.5 in each cell read as a pair of doubles (3 - 0.5).
  std::vector<double> halves(f.numeric->workSize / sizeof(double));
  for (std::size_t i = 0; i < halves.size(); ++i)
    halves[i] = i % 2 ? 0.5 : 3;
  std::memcpy(f.numeric->xWork, halves.data(), halves.size() * sizeof(double));
  ASSERT_EQ(refactor(m.Ax), 1);
  EXPECT_TRUE(klu_test::FactorBits(f.symbolic, f.numeric) == factored);

  // A zero pivot in the middle column of the largest block: its values in
  // its pivot row and the rows before are zeroed, its later rows kept.
  int32_t k = 0;
  for (int32_t blk = 0, largest = 0; blk < f.symbolic->numBlocks; ++blk) {
    const int32_t k1 = f.symbolic->blockBounds[blk], nk = f.symbolic->blockBounds[blk + 1] - k1;
    if (nk > largest) {
      largest = nk;
      k = k1 + nk / 2;
    }
  }
  std::vector<Real80> zeroPivot = m.Ax;
  const int32_t column = f.symbolic->colPerm[k];
  for (int32_t p = m.Ap[column]; p < m.Ap[column + 1]; ++p)
    if (f.numeric->rowPermInv[m.Ai[p]] <= k)
      zeroPivot[p] = 0;
  f.common.haltIfSingular = 1;
  EXPECT_EQ(refactor(zeroPivot), 0);
  EXPECT_EQ(f.common.numericalRank, k);
  ASSERT_EQ(refactor(m.Ax), 1);
  EXPECT_TRUE(klu_test::FactorBits(f.symbolic, f.numeric) == factored);
}

TEST_P(KluFactorSystems, RefactorWithNewValuesSolves) {
  CscMatrix m = GetParam().make();
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  for (std::size_t p = 0; p < m.Ax.size(); ++p)
    m.Ax[p] *= 1.0L + 0.01L * static_cast<Real80>(p % 5);
  ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
  std::vector<Real80> b = rhsFor(m.n), x = b;
  ASSERT_EQ(kluSolve(f.symbolic, f.numeric, m.n, 1, x.data(), &f.common), 1);
  EXPECT_LT(relativeResidual(m, x, b), kRefactorResidualLimit);
}

TEST_P(KluFactorSystems, FactoringAgainIntoTheSameRecordAllocatesNothing) {
  const CscMatrix m = GetParam().make();
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  const uint64_t usage = f.common.memUsage;
  ASSERT_EQ(kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.numeric, f.symbolic, &f.common), 1);
  EXPECT_EQ(f.common.memUsage, usage);
  EXPECT_EQ(f.common.reallocCount, 0);
}

// The growth measured during a refactorization equals the separate
// measurement afterwards to the bit, unscaled and with both row scalings, and
// measuring leaves the factors as they would be without it.
TEST_P(KluFactorSystems, RefactorMeasuresTheSameGrowthAsTheSeparatePass) {
  CscMatrix m = GetParam().make();
  for (int scaling : {-1, 1, 2}) {
    SCOPED_TRACE(scaling);
    Factored f(m);
    ASSERT_EQ(f.factorResult, 1);
    f.common.scaling = scaling;
    std::vector<Real80> changed = m.Ax;
    for (std::size_t p = 0; p < changed.size(); ++p)
      changed[p] *= (p % 3 == 0 ? -1.0L : 1.0L) * (1.0L + 0.37L * static_cast<Real80>(p % 11));
    ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), changed.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
    const klu_test::FactorBits plain(f.symbolic, f.numeric);
    f.common.rgrowth = -5;
    ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), changed.data(), nullptr, f.symbolic, f.numeric, &f.common, true),
              1);
    const double measured = f.common.rgrowth;
    EXPECT_TRUE(klu_test::FactorBits(f.symbolic, f.numeric) == plain);
    ASSERT_EQ(kluRgrowth(m.Ap.data(), m.Ai.data(), changed.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
    EXPECT_EQ(measured, f.common.rgrowth);
    EXPECT_GT(measured, 0);
  }
}

// A U value that a run of nested L columns stores may outgrow its column's A
// values while the pivot stays below them: the growth measured on the way
// sees it as the separate measurement does.
TEST(KluFactor, RefactorMeasuresTheGrowthOfAUValueStoredByARun) {
  // Dense, in the natural order: L columns 0 and 1 hold rows {1, 2} and {2},
  // so column 2 takes its U rows 0 and 1 as one run.
  const auto dense = [](Real80 a00, Real80 a01) {
    return cscFromMap(3, {{{0, 0}, a00}, {{1, 0}, 1}, {{2, 0}, 1}, {{0, 1}, a01}, {{1, 1}, 4}, {{2, 1}, 4},
                          {{0, 2}, 1}, {{1, 2}, 1}, {{2, 2}, 4}});
  };
  const CscMatrix m = dense(4, 1);
  Factored f(m, [](KluCommon& c) { c.ordering = KluOrderGiven; });
  ASSERT_EQ(f.factorResult, 1);
  ASSERT_EQ(f.common.offDiagPivots, 0);
  f.common.scaling = -1;
  // l(1, 0) = 1000 makes u(1, 2) = 1 - 1000 = -999 against A values of at
  // most 4 in column 2, whose pivot 4 - 1000 + l(2, 1) * 999 is 3 with
  // l(2, 1) = (4 - 0.5) / (4 - 0.5).
  const CscMatrix changed = dense(1e-3L, 5e-4L);
  ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), changed.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common, true),
            1);
  const double measured = f.common.rgrowth;
  ASSERT_EQ(kluRgrowth(m.Ap.data(), m.Ai.data(), changed.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
  EXPECT_EQ(measured, f.common.rgrowth);
  EXPECT_NEAR(measured, 4.0 / 999, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Systems, KluFactorSystems, ::testing::ValuesIn(kSystems),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KluFactor, ValueMapReadsValuesInTheCallersOrder) {
  const CscMatrix m = randomSparse(60, 3, 11);
  const int32_t nz = m.Ap[m.n];
  // Caller keeps its values reversed; the map points each position at its cell.
  std::vector<Real80> cells(nz);
  std::vector<int32_t> map(nz);
  for (int32_t p = 0; p < nz; ++p) {
    map[p] = nz - 1 - p;
    cells[map[p]] = m.Ax[p];
  }
  KluCommon common;
  kluDefaults(&common);
  KluSymbolic* symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
  KluNumeric* numeric = kluAllocNumeric(symbolic, &common);
  ASSERT_EQ(kluFactor(m.Ap.data(), m.Ai.data(), cells.data(), map.data(), numeric, symbolic, &common), 1);
  std::vector<Real80> b = rhsFor(m.n), x = b;
  kluSolve(symbolic, numeric, m.n, 1, x.data(), &common);
  EXPECT_LT(relativeResidual(m, x, b), kResidualLimit);
  kluFreeNumeric(&numeric, &common);
  kluFreeSymbolic(&symbolic, &common);
  EXPECT_EQ(common.memUsage, 0u);
}

// The refactorization takes each value through a map filled from the value
// map it was last given: a value map that changes between refactorizations
// is followed, unscaled and scaled, with the same factors as ever.
TEST_P(KluFactorSystems, RefactorFollowsEachValueMapItIsGiven) {
  CscMatrix m = GetParam().make();
  const int32_t nz = m.Ap[m.n];
  for (std::size_t p = 0; p < m.Ax.size(); ++p)
    m.Ax[p] *= 1.0L + 0.01L * static_cast<Real80>(p % 5);
  std::vector<Real80> reversedCells(nz);
  std::vector<int32_t> reversed(nz);
  for (int32_t p = 0; p < nz; ++p) {
    reversed[p] = nz - 1 - p;
    reversedCells[reversed[p]] = m.Ax[p];
  }
  for (const int scaling : {-1, 2}) {
    SCOPED_TRACE(scaling);
    Factored f(GetParam().make());
    ASSERT_EQ(f.factorResult, 1);
    f.common.scaling = scaling;
    ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
    const klu_test::FactorBits direct(f.symbolic, f.numeric);
    ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), reversedCells.data(), reversed.data(), f.symbolic, f.numeric,
                          &f.common),
              1);
    EXPECT_TRUE(klu_test::FactorBits(f.symbolic, f.numeric) == direct) << "through the reversed map";
    ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
    EXPECT_TRUE(klu_test::FactorBits(f.symbolic, f.numeric) == direct) << "back to no map";
  }
}

// A refactorization given a pattern other than the one factored refuses it
// instead of reading or writing past the record's arrays, and leaves the
// record able to refactor with the right pattern.
TEST(KluFactor, RefactorRefusesAPatternItWasNotFactoredWith) {
  struct Case {
    const char* name;
    void (*spoil)(CscMatrix&);
  };
  const Case cases[] = {
      {"a row past the last", [](CscMatrix& m) { m.Ai[0] = m.n; }},
      {"a negative row", [](CscMatrix& m) { m.Ai[m.Ai.size() / 2] = -1; }},
      {"one value fewer", [](CscMatrix& m) { --m.Ap[m.n]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CscMatrix m = mnaCircuit(20, 40, 5);
    Factored f(m);
    ASSERT_EQ(f.factorResult, 1);
    const klu_test::FactorBits factored(f.symbolic, f.numeric);
    // Unscaled, as the solver refactors: no scaling pass checks the pattern.
    f.common.scaling = -1;
    CscMatrix spoilt = m;
    c.spoil(spoilt);
    EXPECT_EQ(kluRefactor(spoilt.Ap.data(), spoilt.Ai.data(), spoilt.Ax.data(), nullptr, f.symbolic, f.numeric,
                          &f.common),
              0);
    EXPECT_EQ(f.common.status, KluInvalid);
    f.common.scaling = 2;
    ASSERT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
    EXPECT_TRUE(klu_test::FactorBits(f.symbolic, f.numeric) == factored);
  }
}

TEST(KluFactor, DiagonalMatrixIsSingletonsWithoutStorage) {
  const CscMatrix m = cscFromMap(4, {{{0, 0}, 2}, {{1, 1}, 4}, {{2, 2}, -8}, {{3, 3}, 0.5L}});
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  EXPECT_EQ(f.numeric->lnz, 4);
  EXPECT_EQ(f.numeric->unz, 4);
  EXPECT_EQ(f.common.offDiagPivots, 0);
  for (int32_t b = 0; b < f.symbolic->numBlocks; ++b)
    EXPECT_EQ(f.numeric->luBlocks[b], nullptr);
  std::vector<Real80> x = {2, 4, 8, 1};
  kluSolve(f.symbolic, f.numeric, 4, 1, x.data(), &f.common);
  EXPECT_EQ(x, (std::vector<Real80>{1, 1, -1, 2}));
  ASSERT_EQ(kluFlops(f.symbolic, f.numeric, &f.common), 1);
  EXPECT_EQ(f.common.flops, 0);
}

// Rows (0.01, 1) and (1, 1): the diagonal 0.01 is kept at pivrel 0.001 and
// rejected at pivrel 0.5.
TEST(KluFactor, PivotToleranceDecidesTheDiagonalPivot) {
  const CscMatrix m = cscFromMap(2, {{{0, 0}, 0.01L}, {{0, 1}, 1}, {{1, 0}, 1}, {{1, 1}, 1}});
  struct {
    double pivrel;
    int offDiag;
  } cases[] = {{0.001, 0}, {0.5, 1}};
  for (const auto& c : cases) {
    KluCommon common;
    kluDefaults(&common);
    common.pivrel = c.pivrel;
    KluSymbolic* symbolic = kluAnalyze(2, m.Ap.data(), m.Ai.data(), &common);
    ASSERT_EQ(symbolic->numBlocks, 1);
    KluNumeric* numeric = kluAllocNumeric(symbolic, &common);
    ASSERT_EQ(kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, numeric, symbolic, &common), 1);
    EXPECT_EQ(common.offDiagPivots, c.offDiag) << c.pivrel;
    std::vector<Real80> x = {1.01L, 2};
    kluSolve(symbolic, numeric, 2, 1, x.data(), &common);
    EXPECT_NEAR(static_cast<double>(x[0]), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(x[1]), 1.0, 1e-15);
    kluFreeNumeric(&numeric, &common);
    kluFreeSymbolic(&symbolic, &common);
  }
}

TEST(KluFactor, EmptyColumnIsSingularWithRankAndColumn) {
  // Column 1 is empty; the 3x3 matrix otherwise couples rows 0 and 2.
  const CscMatrix m = cscFromMap(3, {{{0, 0}, 1}, {{2, 0}, 1}, {{0, 2}, 2}, {{1, 2}, 1}, {{2, 2}, 3}});
  KluCommon common;
  kluDefaults(&common);
  KluSymbolic* symbolic = kluAnalyze(3, m.Ap.data(), m.Ai.data(), &common);
  ASSERT_NE(symbolic, nullptr);
  EXPECT_LT(common.structuralRank, 3);
  KluNumeric* numeric = kluAllocNumeric(symbolic, &common);
  EXPECT_EQ(kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, numeric, symbolic, &common), 0);
  EXPECT_EQ(common.status, KluSingular);
  EXPECT_EQ(common.singularCol, 1);
  ASSERT_GE(common.numericalRank, 0);
  EXPECT_EQ(symbolic->colPerm[common.numericalRank], 1);
  kluFreeSymbolic(&symbolic, &common);
  EXPECT_EQ(common.memUsage, 0u) << "the failed factorization released its record";
}

TEST(KluFactor, ZeroPivotInRefactorIsReported) {
  CscMatrix m = cscFromMap(3, {{{0, 0}, 4}, {{0, 1}, 1}, {{1, 0}, 1}, {{1, 1}, 3}, {{2, 1}, 1}, {{1, 2}, 1}, {{2, 2}, 2}});
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  std::fill(m.Ax.begin(), m.Ax.end(), 0.0L);
  EXPECT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 0);
  EXPECT_EQ(f.common.status, KluSingular);
  EXPECT_EQ(f.common.numericalRank, 0);
  EXPECT_EQ(f.common.singularCol, f.symbolic->colPerm[0]);
}

// A column of a chain whose values all become zero has a zero pivot in the
// middle of the chain: the first such column is reported whether or not the
// refactorization stops there, and a second one does not replace it.
TEST(KluFactor, ZeroPivotsInsideAChainAreReported) {
  struct Case {
    const char* name;
    int32_t halt;
    std::vector<int32_t> zeroPositions; // pivot positions whose columns are zeroed
    int expectedResult;
  };
  const Case cases[] = {
      {"halting at the first", 1, {40}, 0},
      {"going on past it", 0, {40}, 1},
      {"going on past two", 0, {40, 90}, 1},
      {"halting at the first of two", 1, {40, 90}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CscMatrix m = seriesChain(120);
    Factored f(m);
    ASSERT_EQ(f.factorResult, 1);
    f.common.haltIfSingular = c.halt;
    for (const int32_t position : c.zeroPositions) {
      const int32_t column = f.symbolic->colPerm[position];
      std::fill(m.Ax.begin() + m.Ap[column], m.Ax.begin() + m.Ap[column + 1], 0.0L);
    }
    for (const bool measureGrowth : {false, true}) {
      SCOPED_TRACE(measureGrowth ? "measuring the growth" : "not measuring the growth");
      EXPECT_EQ(kluRefactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common,
                            measureGrowth),
                c.expectedResult);
      EXPECT_EQ(f.common.status, KluSingular);
      EXPECT_EQ(f.common.numericalRank, c.zeroPositions[0]);
      EXPECT_EQ(f.common.singularCol, f.symbolic->colPerm[c.zeroPositions[0]]);
    }
  }
}

TEST(KluFactor, GrowsBlockStorageWhenTheEstimateIsShort) {
  const CscMatrix m = randomSparse(300, 6, 21);
  Factored f(m, [](KluCommon& c) {
    c.ordering = KluOrderColamd; // no fill estimate: the initial size comes from initMem
    c.initMem = 1;
  });
  ASSERT_EQ(f.factorResult, 1);
  EXPECT_GT(f.common.reallocCount, 0);
  std::vector<Real80> b = rhsFor(m.n), x = b;
  kluSolve(f.symbolic, f.numeric, m.n, 1, x.data(), &f.common);
  EXPECT_LT(relativeResidual(m, x, b), kResidualLimit);
}

TEST(KluScale, RowSumsAndRowMaxima) {
  // Row 0 holds 3 and -4; row 1 holds only zeros.
  const CscMatrix m = cscFromMap(2, {{{0, 0}, 3}, {{0, 1}, -4}, {{1, 0}, 0}, {{1, 1}, 0}});
  KluCommon common;
  kluDefaults(&common);
  Real80 rs[2];
  ASSERT_EQ(kluScale(1, 2, m.Ap.data(), m.Ai.data(), m.Ax.data(), rs, nullptr, &common, nullptr), 1);
  EXPECT_EQ(rs[0], 7);
  EXPECT_EQ(rs[1], 1);
  ASSERT_EQ(kluScale(2, 2, m.Ap.data(), m.Ai.data(), m.Ax.data(), rs, nullptr, &common, nullptr), 1);
  EXPECT_EQ(rs[0], 4);
  EXPECT_EQ(rs[1], 1);
}

TEST(KluScale, NoScalingSkipsChecksButZeroChecksThePattern) {
  const int32_t Ap[] = {0, 1, 2};
  const int32_t Ai[] = {0, 2}; // row 2 is out of range
  const Real80 Ax[] = {1, 1};
  KluCommon common;
  kluDefaults(&common);
  EXPECT_EQ(kluScale(-1, 2, Ap, Ai, Ax, nullptr, nullptr, &common, nullptr), 1);
  EXPECT_EQ(common.status, KluOk);
  EXPECT_EQ(kluScale(0, 2, Ap, Ai, Ax, nullptr, nullptr, &common, nullptr), 0);
  EXPECT_EQ(common.status, KluInvalid);
}

TEST(KluSolve, ManyRightHandSidesAndArgumentChecks) {
  const CscMatrix m = randomSparse(40, 3, 31);
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  const int32_t n = m.n;
  // Five right-hand sides: a group of four and a group of one.
  std::vector<Real80> B(5 * n), X;
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t i = 0; i < n; ++i)
      B[r * n + i] = (i + 1) * (r + 1) % 11 - 5;
  X = B;
  ASSERT_EQ(kluSolve(f.symbolic, f.numeric, n, 5, X.data(), &f.common), 1);
  for (int32_t r = 0; r < 5; ++r) {
    std::vector<Real80> b(B.begin() + r * n, B.begin() + (r + 1) * n), x(X.begin() + r * n, X.begin() + (r + 1) * n);
    EXPECT_LT(relativeResidual(m, x, b), kResidualLimit) << "rhs " << r;
  }
  std::vector<Real80> untouched = B;
  EXPECT_EQ(kluSolve(f.symbolic, f.numeric, n, 0, untouched.data(), &f.common), 1);
  EXPECT_EQ(untouched, B);
  EXPECT_EQ(kluSolve(f.symbolic, f.numeric, n - 1, 1, untouched.data(), &f.common), 0);
  EXPECT_EQ(f.common.status, KluInvalid);
  EXPECT_EQ(untouched, B);
  EXPECT_EQ(kluSolve(f.symbolic, f.numeric, n, -1, untouched.data(), &f.common), 0);
  EXPECT_EQ(kluSolve(f.symbolic, f.numeric, n, 1, nullptr, &f.common), 0);
}

TEST(KluRgrowth, UpperTriangularIsOneAndMissingFactorsAreSingular) {
  // One 2x2 block that stays upper triangular after pivoting on the diagonal.
  const CscMatrix m = cscFromMap(2, {{{0, 0}, 2}, {{0, 1}, 1}, {{1, 0}, 1e-3L}, {{1, 1}, 3}});
  Factored f(m);
  ASSERT_EQ(f.factorResult, 1);
  ASSERT_EQ(kluRgrowth(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, f.numeric, &f.common), 1);
  EXPECT_GT(f.common.rgrowth, 0.99);
  EXPECT_LE(f.common.rgrowth, 1.0);
  ASSERT_EQ(kluRgrowth(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, f.symbolic, nullptr, &f.common), 1);
  EXPECT_EQ(f.common.rgrowth, 0);
  EXPECT_EQ(f.common.status, KluSingular);
}

} // namespace

}  // namespace klu_factor_test
