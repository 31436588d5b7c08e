// Binary128 family of the sparse LU core: accuracy beyond the extended
// family on an ill-conditioned system, its own rounding of row sums, growth,
// singular diagonals and the solve's argument checks.
#include <vector>

#include <gtest/gtest.h>

#include "sparse/klu/KluCore.h"
#include "sparse/tests/KluTestMatrices.h"

namespace {

// Hilbert-like matrix H(i,j) = 1 / (i + j + 1), n = 12: condition number
// about 1.7e16, far beyond 80-bit accuracy for a 1e-12 answer.
CscMatrix hilbert(int32_t n) {
  // Each of the n * n positions gets the value 1, so the result serves as a full pattern; the test
  // derives the matrix values from the indices in binary128.
  std::map<std::pair<int32_t, int32_t>, Real80> e;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      e[{i, j}] = 1;
  return cscFromMap(n, e);
}

TEST(KluQuad, IllConditionedSystemSolvesOnlyInBinary128) {
  const int32_t n = 12;
  const CscMatrix pattern = hilbert(n);
  std::vector<Quad> qx;
  std::vector<Real80> ex;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = pattern.Ap[j]; p < pattern.Ap[j + 1]; ++p) {
      // The index sum is an integer and the division runs in binary128, so the entry does not pass
      // through 80 bits: row 1, column 1 gives 1/3 to full binary128 precision. qx and ex grow in
      // the order of p and so stay parallel to pattern.Ai.
      qx.push_back(1 / static_cast<Quad>(pattern.Ai[p] + j + 1));
      ex.push_back(static_cast<Real80>(qx.back()));
    }
  // b = H * ones, formed in binary128 from the binary128 entries.
  std::vector<Quad> qb(n, 0);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = pattern.Ap[j]; p < pattern.Ap[j + 1]; ++p)
      qb[pattern.Ai[p]] += qx[p];
  KluCommon common;
  kluDefaults(&common);
  KluSymbolic* symbolic = kluAnalyze(n, pattern.Ap.data(), pattern.Ai.data(), &common);
  KluNumeric* numeric = kluAllocNumeric(symbolic, &common);

  ASSERT_EQ(kluFactorQuad(pattern.Ap.data(), pattern.Ai.data(), qx.data(), nullptr, numeric, symbolic, &common), 1);
  std::vector<Quad> qsol = qb;
  ASSERT_EQ(kluSolveQuad(symbolic, numeric, n, 1, qsol.data(), &common), 1);
  Quad quadError = 0;
  for (Quad v : qsol)
    quadError = std::max(quadError, fabsq(v - 1));

  // The extended factorization uses the same numeric object, so the binary128 solution has to be
  // taken before this call.
  ASSERT_EQ(kluFactor(pattern.Ap.data(), pattern.Ai.data(), ex.data(), nullptr, numeric, symbolic, &common), 1);
  // Narrowing b alone changes it by up to about 5e-20 relative, which a condition number of 1.7e16
  // can turn into an error near 1e-3, well above the 1e-6 expected below.
  std::vector<Real80> esol(qb.begin(), qb.end());
  ASSERT_EQ(kluSolve(symbolic, numeric, n, 1, esol.data(), &common), 1);
  Real80 extendedError = 0;
  for (Real80 v : esol)
    extendedError = std::max(extendedError, fabsl(v - 1));

  EXPECT_LT(static_cast<double>(quadError), 1e-12);
  EXPECT_GT(static_cast<double>(extendedError), 1e-6) << "the extended family cannot meet the answer";
  kluFreeNumeric(&numeric, &common);
  kluFreeSymbolic(&symbolic, &common);
}

TEST(KluQuad, RowSumIsRoundedToExtendedAsItIsStored) {
  // Row 0 holds 1 and 2^-70; the binary128 sum is rounded to 80 bits: 1.
  const CscMatrix pattern = cscFromMap(2, {{{0, 0}, 1}, {{0, 1}, 1}, {{1, 1}, 1}});
  // With a 64-bit significand the next value above 1 is 1 + 2^-63; 2^-70 is less than half that
  // step and is lost, while the 113 bits of binary128 keep 1 + 2^-70.
  const Quad tiny = 1 / 1180591620717411303424.0Q; // 2^-70
  const Quad values[] = {1, tiny, 1};
  KluCommon common;
  kluDefaults(&common);
  Real80 rs[2];
  ASSERT_EQ(kluScaleQuad(1, 2, pattern.Ap.data(), pattern.Ai.data(), values, rs, nullptr, &common, nullptr), 1);
  EXPECT_EQ(rs[0], 1);
  EXPECT_EQ(rs[1], 1);
  // As in KLU, mode 2 takes the largest entry of each row instead of the sum: max(1, 2^-70) = 1.
  ASSERT_EQ(kluScaleQuad(2, 2, pattern.Ap.data(), pattern.Ai.data(), values, rs, nullptr, &common, nullptr), 1);
  EXPECT_EQ(rs[0], 1);
}

TEST(KluQuad, ZeroSingletonDiagonalIsSingularAndReleased) {
  const CscMatrix pattern = cscFromMap(3, {{{0, 0}, 1}, {{1, 1}, 1}, {{2, 2}, 1}});
  // The zero is a stored entry of the pattern, so the analysis sees a full diagonal and only the
  // numerical factorization can find the matrix singular.
  const Quad values[] = {1, 0, 1};
  KluCommon common;
  kluDefaults(&common);
  KluSymbolic* symbolic = kluAnalyze(3, pattern.Ap.data(), pattern.Ai.data(), &common);
  KluNumeric* numeric = kluAllocNumeric(symbolic, &common);
  EXPECT_EQ(kluFactorQuad(pattern.Ap.data(), pattern.Ai.data(), values, nullptr, numeric, symbolic, &common), 0);
  EXPECT_EQ(common.status, KluSingular);
  EXPECT_EQ(common.singularCol, 1);
  // numericalRank is a position in pivot order, and colPerm maps it back to the original column.
  // This must be read before the symbolic object is freed.
  EXPECT_EQ(symbolic->colPerm[common.numericalRank], 1);
  kluFreeSymbolic(&symbolic, &common);
  // The test does not free numeric itself, so a usage of zero shows that the failed factorization
  // released it.
  EXPECT_EQ(common.memUsage, 0u);
}

TEST(KluQuad, GrowthOfSingletonsIsOneAndRefactorMatchesFactor) {
  const CscMatrix diag = cscFromMap(2, {{{0, 0}, 3}, {{1, 1}, 5}});
  const Quad dv[] = {3, 5};
  KluCommon common;
  kluDefaults(&common);
  KluSymbolic* symbolic = kluAnalyze(2, diag.Ap.data(), diag.Ai.data(), &common);
  KluNumeric* numeric = kluAllocNumeric(symbolic, &common);
  ASSERT_EQ(kluFactorQuad(diag.Ap.data(), diag.Ai.data(), dv, nullptr, numeric, symbolic, &common), 1);
  ASSERT_EQ(kluRgrowthQuad(diag.Ap.data(), diag.Ai.data(), dv, nullptr, symbolic, numeric, &common), 1);
  EXPECT_EQ(common.rgrowth, 1);
  kluFreeNumeric(&numeric, &common);
  kluFreeSymbolic(&symbolic, &common);

  const CscMatrix m = mnaCircuit(8, 6, 9);
  std::vector<Quad> qx(m.Ax.begin(), m.Ax.end());
  symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
  numeric = kluAllocNumeric(symbolic, &common);
  ASSERT_EQ(kluFactorQuad(m.Ap.data(), m.Ai.data(), qx.data(), nullptr, numeric, symbolic, &common), 1);
  std::vector<Quad> first(qx.size());
  std::vector<Quad> b(m.n, 1), x1 = b, x2 = b;
  kluSolveQuad(symbolic, numeric, m.n, 1, x1.data(), &common);
  ASSERT_EQ(kluRefactorQuad(m.Ap.data(), m.Ai.data(), qx.data(), nullptr, symbolic, numeric, &common), 1);
  kluSolveQuad(symbolic, numeric, m.n, 1, x2.data(), &common);
  // With the same values and the kept pivot order the refactorization repeats the same arithmetic,
  // so the solutions must agree exactly and not just closely.
  for (int32_t i = 0; i < m.n; ++i)
    EXPECT_EQ(static_cast<double>(x1[i] - x2[i]), 0.0) << i;
  // The solution satisfies the system far below 80-bit rounding (1e-19),
  // relative to the sizes of the products in each row.
  std::vector<Quad> r(m.n, 0), size(m.n, 1);
  // r becomes A * x1, and size adds the magnitudes of the products to the 1 of b. This keeps the
  // bound fair where large products cancel: 1e6 - 999999 = 1 has a size near 2e6.
  for (int32_t j = 0; j < m.n; ++j)
    for (int32_t p = m.Ap[j]; p < m.Ap[j + 1]; ++p) {
      r[m.Ai[p]] += qx[p] * x1[j];
      size[m.Ai[p]] += fabsq(qx[p] * x1[j]);
    }
  for (int32_t i = 0; i < m.n; ++i)
    EXPECT_LT(static_cast<double>(fabsq(r[i] - 1) / size[i]), 1e-30) << i;

  std::vector<Quad> untouched = b;
  // A leading dimension below n, a negative count of right-hand sides and a null array are refused
  // with 0. A count of zero is valid and returns 1. None of these calls may write to the array.
  EXPECT_EQ(kluSolveQuad(symbolic, numeric, m.n - 1, 1, untouched.data(), &common), 0);
  EXPECT_EQ(common.status, KluInvalid);
  EXPECT_EQ(kluSolveQuad(symbolic, numeric, m.n, -1, untouched.data(), &common), 0);
  EXPECT_EQ(kluSolveQuad(symbolic, numeric, m.n, 1, nullptr, &common), 0);
  EXPECT_EQ(kluSolveQuad(symbolic, numeric, m.n, 0, untouched.data(), &common), 1);
  for (int32_t i = 0; i < m.n; ++i)
    EXPECT_EQ(static_cast<double>(untouched[i]), 1.0);
  kluFreeNumeric(&numeric, &common);
  kluFreeSymbolic(&symbolic, &common);
}

// The growth a refactorization measures as it goes equals the separate
// measurement, with and without row scaling.
TEST(KluQuad, RefactorMeasuresTheSameGrowthAsTheSeparatePass) {
  const CscMatrix m = mnaCircuit(12, 10, 3);
  std::vector<Quad> qx(m.Ax.begin(), m.Ax.end());
  // The factors mix signs and sizes: p = 4 gives -7/3 and p = 5 gives 8/3. Thirds have no finite
  // binary form, so the products use digits that 80 bits cannot hold.
  for (std::size_t p = 0; p < qx.size(); ++p)
    qx[p] *= (p % 4 == 0 ? -1 : 1) * (1 + static_cast<Quad>(p % 7) / 3);
  KluCommon common;
  kluDefaults(&common);
  KluSymbolic* symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
  KluNumeric* numeric = kluAllocNumeric(symbolic, &common);
  ASSERT_EQ(kluFactorQuad(m.Ap.data(), m.Ai.data(), qx.data(), nullptr, numeric, symbolic, &common), 1);
  for (int scaling : {-1, 2}) {
    common.scaling = scaling;
    // A ratio of magnitudes cannot be negative, so a positive value afterwards proves that the
    // refactorization wrote the field.
    common.rgrowth = -5;
    ASSERT_EQ(kluRefactorQuad(m.Ap.data(), m.Ai.data(), qx.data(), nullptr, symbolic, numeric, &common, true), 1);
    // The separate pass writes to the same field, so the first result must be copied before that
    // call.
    const double measured = common.rgrowth;
    ASSERT_EQ(kluRgrowthQuad(m.Ap.data(), m.Ai.data(), qx.data(), nullptr, symbolic, numeric, &common), 1);
    EXPECT_EQ(measured, common.rgrowth) << scaling;
    EXPECT_GT(measured, 0) << scaling;
  }
  kluFreeNumeric(&numeric, &common);
  kluFreeSymbolic(&symbolic, &common);
}

} // namespace
