// Ordering and factoring the Kundert matrix: diagonal and off-diagonal pivots,
// singular matrices, refactoring in the existing order and partial reordering.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "sparse/tests/KundertMatrixTesting.h"

namespace {

using namespace kundert_test;

// Equation i gets the right-hand side i, with entry 0 unused, so a mixed-up row order shows in the
// solution.
System fromStamps(int n, std::vector<Stamp> stamps) {
  System s;
  s.n = n;
  s.stamps = std::move(stamps);
  s.rhs.assign(n + 1, 0.0);
  s.rhsImag.assign(n + 1, 0.0);
  for (int i = 1; i <= n; ++i)
    s.rhs[i] = i;
  return s;
}

// Solves the loaded and factored matrix and compares with the dense reference.
void expectSolves(KundertRealMatrix& m, const System& s, double tolerance) {
  std::vector<Real80> rhs(s.n + 1), x(s.n + 1);
  for (int i = 1; i <= s.n; ++i)
    rhs[i] = s.rhs[i];
  // Needs a successful factorization first. The reference below is computed from the stamps alone,
  // so it does not share errors made while loading or factoring.
  m.solve(rhs.data(), x.data());
  const auto ref = denseReferenceSolve(s);
  for (int i = 1; i <= s.n; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), tolerance) << "x" << i;
}

TEST(KundertOrdering, MarkowitzProductsSaturate) {
  using M = KundertRealMatrix;
  // 46341 * 46341 is 2147488281, just above the int limit 2147483647, and so gives the ceiling.
  // 32766 * 32766 still fits and must be exact, as must 40000 * 2 with one large count.
  struct Case {
    int rowCount, colCount, product;
  } cases[] = {{3, 4, 12},        {0, 5, 0},        {-1, -1, 1},           {32766, 32766, 1073610756},
               {40000, 0, 0},     {40000, 2, 80000}, {2, 40000, 80000},    {50000, 50000, M::productCeiling},
               {46341, 46341, M::productCeiling}};
  for (const Case& c : cases)
    EXPECT_EQ(M::markowitzProduct(c.rowCount, c.colCount), c.product) << c.rowCount << " x " << c.colCount;
}

TEST(KundertOrdering, DominantDiagonalGivesDiagonalPivotsSmallestProductFirst) {
  // Arrow matrix: external 1 has a full row and column, the others one entry each.
  const int n = 6;
  // Index 1 starts with 5 off-diagonal entries in its row and 5 in its column, product 25, against
  // 1 * 1 for the others. Eliminating it first would fill the remaining 5 x 5 block with 20 new
  // elements.
  std::vector<Stamp> stamps;
  for (int i = 1; i <= n; ++i)
    stamps.push_back({i, i, 10.0 + i, 0});
  for (int i = 2; i <= n; ++i) {
    stamps.push_back({1, i, 1.0, 0});
    stamps.push_back({i, 1, 1.0, 0});
  }
  const System s = fromStamps(n, stamps);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // The same external number in both maps at one step means that the pivot came from the diagonal.
  for (int k = 1; k <= n; ++k)
    EXPECT_EQ(m->extOfRow[k], m->extOfCol[k]) << "step " << k;
  EXPECT_EQ(m->extOfRow[n], 1); // the dense index has the largest product and goes last
  EXPECT_EQ(m->fillinCount, 0);
  expectSolves(*m, s, 1e-15);
}

TEST(KundertOrdering, SmallDiagonalsArePassedOverForAnOffDiagonalPivot) {
  // Both diagonals are below 0.001 times the other entry of their column.
  const System s = fromStamps(2, {{1, 1, 1e-6, 0}, {1, 2, 1.0, 0}, {2, 1, 1.0, 0}, {2, 2, 1e-6, 0}});
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // With two equations, one off-diagonal pivot forces the other, so both steps must pair different
  // numbers.
  EXPECT_NE(m->extOfRow[1], m->extOfCol[1]);
  EXPECT_NE(m->extOfRow[2], m->extOfCol[2]);
  expectSolves(*m, s, 1e-15);
}

TEST(KundertOrdering, PassingDiagonalIsPreferredToALargerOffDiagonal) {
  // In column 1 the limit is 0.001 * 5 = 0.005. The diagonal 0.01 passes it and is taken, although
  // the other entry is 500 times larger.
  const System s = fromStamps(2, {{1, 1, 0.01, 0}, {1, 2, 1.0, 0}, {2, 1, 5.0, 0}, {2, 2, 3.0, 0}});
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  for (int k = 1; k <= 2; ++k)
    EXPECT_EQ(m->extOfRow[k], m->extOfCol[k]);
  expectSolves(*m, s, 1e-14);
}

TEST(KundertOrdering, StructurallySingularReportsTheEmptyRowAndColumn) {
  // External row 3 and external column 2 hold nothing: the last step fails on them.
  const System s = fromStamps(3, {{1, 1, 2.0, 0}, {1, 3, 1.0, 0}, {2, 1, 1.0, 0}, {2, 3, 3.0, 0}});
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  EXPECT_EQ(m->orderAndFactor(0, 0, true, false), E_SINGULAR);
  EXPECT_EQ(m->error, E_SINGULAR);
  // The failure is reported in external numbers. Row and column are permuted separately, so the
  // same last step can name row 3 and column 2.
  EXPECT_EQ(m->singularRow, 3);
  EXPECT_EQ(m->singularCol, 2);
}

TEST(KundertOrdering, NumericallyZeroMatrixIsSingular) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  // Creating the elements without writing to them leaves zeros: the structure is complete but no
  // pivot can be found.
  m->findElement(1, 1, true);
  m->findElement(2, 2, true);
  EXPECT_EQ(m->orderAndFactor(0, 0, true, false), E_SINGULAR);
  // The search fails at step 1, so the reported row is whatever external row stands there.
  EXPECT_EQ(m->singularRow, m->extOfRow[1]);
}

TEST(KundertOrdering, ThresholdsOutsideTheirRangeKeepTheStoredOnes) {
  const Real80 initialRel = static_cast<Real80>(0.001); // the double 0.001 widened
  struct Case {
    Real80 rel, abs;
    Real80 expectRel, expectAbs;
  } cases[] = {{0, -1, initialRel, 0}, {2, 0.5L, initialRel, 0.5L}, {0.25L, 0, 0.25L, 0}, {1, -0.5L, 1, 0}};
  // A relative threshold is taken only above 0 and up to 1, an absolute one only from 0 upwards. A
  // fresh matrix per case keeps an accepted value from reaching the next.
  for (const Case& c : cases) {
    auto m = makeMatrix<KundertRealMatrix>(0);
    *m->findElement(1, 1, true) = 1;
    m->orderAndFactor(c.rel, c.abs, true, false);
    EXPECT_EQ(m->relThreshold, c.expectRel);
    EXPECT_EQ(m->absThreshold, c.expectAbs);
  }
}

TEST(KundertOrdering, SizeZeroOrdersAndThenRefusesToFactor) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  EXPECT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // The refusal is only returned and not stored in m->error, so a caller has to look at the return
  // value.
  EXPECT_EQ(m->factor(false), E_BADMATRIX);
  EXPECT_EQ(m->error, 0); // unchanged
}

TEST(KundertOrdering, FactorReusesTheOrderingAfterAValueChange) {
  System s = randomSystem(30, 3, 7, false);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // Entries 1 to 30 are copied, because entry 0 of the maps is not an equation.
  const std::vector<int> rows(m->extOfRow + 1, m->extOfRow + 31);
  const std::vector<int> cols(m->extOfCol + 1, m->extOfCol + 31);
  const int fillins = m->fillinCount;
  const int elements = m->elementCount;

  // Each column is scaled by one factor, from 1.51 for column 1 to 1.80 for column 30. Ratios
  // within a column stay the same, so the old pivots remain acceptable.
  for (Stamp& st : s.stamps)
    st.value *= 1.5 + 0.01 * st.col;
  // load adds to the cells, so without this the new values would land on top of the old factors.
  m->clear();
  load(*m, s);
  ASSERT_EQ(m->factor(false), 0);
  EXPECT_EQ(std::vector<int>(m->extOfRow + 1, m->extOfRow + 31), rows);
  EXPECT_EQ(std::vector<int>(m->extOfCol + 1, m->extOfCol + 31), cols);
  // The fill-ins from the first ordering are reused, so factoring again creates no elements.
  EXPECT_EQ(m->fillinCount, fillins);
  EXPECT_EQ(m->elementCount, elements);
  expectSolves(*m, s, 1e-14);
}

TEST(KundertOrdering, RefactorAndSolveAllocateNothing) {
  const System s = randomSystem(60, 4, 31, false, 0.0);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // Allocated before the heap reading so that it does not count as growth.
  std::vector<Real80> x(61);
  const KundertAllocRecord* top = m->allocTop;
  const int recordsLeft = m->allocRecordsLeft;
  // The bytes currently in use on the malloc heap. Together with the two record fields this covers
  // both the matrix's own blocks and other allocations.
  const size_t heapInUse = mallinfo2().uordblks;
  for (int round = 0; round < 3; ++round) {
    m->clear();
    load(*m, s);
    // The last round asks for the truncated variant, so both kinds of factoring are covered.
    ASSERT_EQ(m->factor(round == 2), 0);
    m->solve(x.data(), x.data());
  }
  EXPECT_EQ(m->allocTop, top);
  EXPECT_EQ(m->allocRecordsLeft, recordsLeft);
  EXPECT_EQ(mallinfo2().uordblks, heapInUse);
}

TEST(KundertOrdering, ZeroPivotInTheOrderThenPartialReorder) {
  // Tridiagonal order 1, 2, 3; new values make step 2's pivot 0.25 - 1 * 1 / 4 = 0 exactly.
  const System first = fromStamps(3, {{1, 1, 4, 0}, {1, 2, 1, 0}, {2, 1, 1, 0}, {2, 2, 4, 0},
                                      {2, 3, 1, 0}, {3, 2, 1, 0}, {3, 3, 4, 0}});
  System second = first;
  // Stamp 3 is the (2, 2) entry.
  second.stamps[3].value = 0.25;
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, first);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // The rest of the test relies on 1 and 2 being the first two pivots, so it stops here if they
  // are not.
  ASSERT_EQ(m->extOfRow[1], 1);
  ASSERT_EQ(m->extOfRow[2], 2);

  m->clear();
  load(*m, second);
  EXPECT_EQ(m->factor(false), E_SINGULAR);
  EXPECT_EQ(m->singularRow, 2);
  EXPECT_EQ(m->singularCol, 2);

  // The failed factor has already worked on the cells, so the values are loaded afresh before the
  // next attempt.
  m->clear();
  load(*m, second);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  EXPECT_EQ(m->extOfRow[1], 1); // kept up to the failing step
  // After step 1 the rows left are (0, 1) and (1, 4). The diagonal 4 of index 3 is usable, and the
  // last pivot becomes 0 - 1 * 1 / 4 = -0.25.
  EXPECT_EQ(m->extOfRow[2], 3); // reordered from there
  EXPECT_EQ(m->extOfCol[2], 3);
  expectSolves(*m, second, 1e-15);
}

TEST(KundertOrdering, IndexSeenAfterOrderingWithoutAnElementIsSingularNotACrash) {
  // A lookup without creation of a new external index grows the internal
  // arrays past the ordered size; the next factor finds that index empty.
  const System s = randomSystem(6, 2, 17, false);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  // The lookup finds no element, yet it translates 7 and so raises size from 6 to 7.
  EXPECT_EQ(m->findElement(7, 7, false), nullptr);
  EXPECT_EQ(m->size, 7);
  m->clear();
  load(*m, s);
  EXPECT_EQ(m->factor(false), E_SINGULAR);
  // Index 7 has neither a row nor a column entry, so its step has no pivot and both numbers are
  // reported as 7.
  EXPECT_EQ(m->singularRow, 7);
  EXPECT_EQ(m->singularCol, 7);
}

TEST(KundertOrdering, TruncatedFactorAgreesToItsPrecision) {
  const System s = randomSystem(25, 3, 11, false);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, true), 0);
  // Truncated factors are used here with the ordinary solve; the second half pairs them with
  // solveTruncated.
  expectSolves(*m, s, 1e-13);
  m->clear();
  load(*m, s);
  ASSERT_EQ(m->factor(true), 0);
  std::vector<Real80> rhs(26), x(26);
  for (int i = 1; i <= 25; ++i)
    rhs[i] = s.rhs[i];
  m->solveTruncated(rhs.data(), x.data());
  const auto ref = denseReferenceSolve(s);
  for (int i = 1; i <= 25; ++i) {
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), 1e-13);
    // Every solved value has its low 8 significand bits cleared.
    unsigned char bytes[sizeof(Real80)];
    std::memcpy(bytes, &x[i], sizeof bytes);
    // On x86 the first byte in memory is the lowest of the 64-bit significand, so it must be zero
    // after truncation.
    EXPECT_EQ(bytes[0], 0);
  }
}

} // namespace
