// Symbolic analysis of the sparse LU core, checked against the installed
// double-precision reference library (a test oracle only): the same
// permutations, block structure and estimates on the same patterns; plus the
// structural cases and the patterns that must be refused.
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <klu.h>
}

#include "sparse/klu/KluCore.h"
#include "sparse/tests/KluTestMatrices.h"

namespace {

// Runs the analysis on a table of small and large patterns and compares each result field by field
// with the reference library. A second test carries the same patterns through factorization, solve
// and operation count, where both libraries must choose the same pivots. The remaining tests pin
// down expected numbers for simple structures, the natural ordering, and the status left by
// refused input. Each library works with its own common block, which holds settings, status and
// memory count, so a result must be freed with the block it was made with.
struct PatternCase {
  const char* name;
  CscMatrix (*make)();
};

// Fills the even rows up to the diagonal, which gives 12 entries and misses the diagonal of
// columns 1, 3 and 5. The second loop adds those three, for 15 in total; keys already in the map
// are just rewritten.
CscMatrix upperTriangular() {
  std::map<std::pair<int32_t, int32_t>, Real80> e;
  for (int32_t j = 0; j < 6; ++j)
    for (int32_t i = 0; i <= j; i += 2)
      e[{i, j}] = 1;
  for (int32_t j = 0; j < 6; ++j)
    e[{j, j}] = 1;
  return cscFromMap(6, e);
}

// Column 3 stays empty, so no more than 7 of the 8 columns can be matched to a row. The other
// columns hold their diagonal, which makes the structural rank exactly 7.
CscMatrix structurallySingular() {
  std::map<std::pair<int32_t, int32_t>, Real80> e;
  for (int32_t j = 0; j < 8; ++j)
    if (j != 3)
      e[{j, j}] = 1, e[{(j + 1) % 8, j}] = 1;
  e[{3, 5}] = 1;
  return cscFromMap(8, e);
}

// Two coupled 3x3 blocks and a larger strongly connected part.
CscMatrix reducible() {
  // Indices 0 to 2 form one cycle and 3 to 11 another. The entry (0,7) links them in one
  // direction, so they remain separate diagonal blocks of sizes 3 and 9.
  std::map<std::pair<int32_t, int32_t>, Real80> e;
  for (int32_t j = 0; j < 12; ++j)
    e[{j, j}] = 1;
  for (int32_t j = 0; j < 3; ++j)
    e[{(j + 1) % 3, j}] = 1;
  // The offsets wrap within the 9 indices from 3 on: column 11 gets rows 3 and 6 besides its
  // diagonal.
  for (int32_t j = 3; j < 12; ++j)
    e[{3 + (j - 3 + 1) % 9, j}] = 1, e[{3 + (j - 3 + 4) % 9, j}] = 1;
  e[{0, 7}] = 1;
  return cscFromMap(12, e);
}

// The lambdas capture nothing, so they convert to the plain function pointer that the table
// stores.
const PatternCase kPatterns[] = {
    {"random50", [] { return randomSparse(50, 2, 41); }},
    {"random500", [] { return randomSparse(500, 3, 42); }},
    {"random2000", [] { return randomSparse(2000, 2, 43); }},
    {"grid20", [] { return resistorGrid(20, 44); }},
    {"mna15plus20", [] { return mnaCircuit(15, 20, 45); }},
    {"upperTriangular", upperTriangular},
    {"structurallySingular", structurallySingular},
    {"reducible", reducible},
};

struct Setting {
  int ordering;
  bool btf;
};
// Both orderings with and without block triangular form; with 8 patterns this makes 32
// comparisons.
const Setting kSettings[] = {{0, true}, {0, false}, {1, true}, {1, false}};

TEST(KluAnalyze, MatchesTheReferenceLibrary) {
  for (const PatternCase& pc : kPatterns)
    for (const Setting& setting : kSettings) {
      SCOPED_TRACE(std::string(pc.name) + (setting.ordering ? " colamd" : " amd") + (setting.btf ? " btf" : ""));
      CscMatrix m = pc.make();
      KluCommon common;
      kluDefaults(&common);
      common.ordering = setting.ordering;
      common.useBtf = setting.btf;
      KluSymbolic* ours = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
      klu_common refCommon;
      klu_defaults(&refCommon);
      refCommon.ordering = setting.ordering;
      refCommon.btf = setting.btf;
      klu_symbolic* ref = klu_analyze(m.n, m.Ap.data(), m.Ai.data(), &refCommon);
      // Fatal checks, because the comparisons below read through both pointers.
      ASSERT_NE(ref, nullptr);
      ASSERT_NE(ours, nullptr);
      EXPECT_EQ(ours->numBlocks, ref->nblocks);
      EXPECT_EQ(ours->nzOff, ref->nzoff);
      EXPECT_EQ(ours->maxBlock, ref->maxblock);
      EXPECT_EQ(ours->nz, ref->nz);
      EXPECT_EQ(common.structuralRank, refCommon.structural_rank);
      // The vectors compare whole permutations, so equally good orderings with different
      // tie-breaking would still fail.
      EXPECT_EQ(std::vector<int32_t>(ours->rowPerm, ours->rowPerm + m.n), std::vector<int32_t>(ref->P, ref->P + m.n));
      EXPECT_EQ(std::vector<int32_t>(ours->colPerm, ours->colPerm + m.n), std::vector<int32_t>(ref->Q, ref->Q + m.n));
      // One more bound than there are blocks, the last being the end of the final block. Each side
      // uses its own count, so differing counts compare as unequal vectors without reading past
      // either array.
      EXPECT_EQ(std::vector<int32_t>(ours->blockBounds, ours->blockBounds + ours->numBlocks + 1),
                std::vector<int32_t>(ref->R, ref->R + ref->nblocks + 1));
      EXPECT_EQ(ours->lnz, ref->lnz);
      EXPECT_EQ(ours->estFlops, ref->est_flops);
      // Compared for AMD alone; with COLAMD the field is expected to be -1, as StructuralCases
      // checks.
      if (setting.ordering == 0) {
        EXPECT_EQ(ours->symmetry, ref->symmetry);
      }
      klu_free_symbolic(&ref, &refCommon);
      kluFreeSymbolic(&ours, &common);
      // Checked after the free, when the count must be back at zero for this run.
      EXPECT_EQ(common.memUsage, 0u);
    }
}

TEST(KluAnalyze, FactorsAgreeWithTheReferenceOnWellConditionedSystems) {
  for (const PatternCase& pc : kPatterns) {
    // A matrix with an empty column has no inverse, so there would be no solution to compare.
    if (std::string(pc.name) == "structurallySingular")
      continue;
    SCOPED_TRACE(pc.name);
    CscMatrix m = pc.make();
    KluCommon common;
    kluDefaults(&common);
    KluSymbolic* symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    KluNumeric* numeric = kluAllocNumeric(symbolic, &common);
    ASSERT_EQ(kluFactor(m.Ap.data(), m.Ai.data(), m.Ax.data(), nullptr, numeric, symbolic, &common), 1);
    klu_common refCommon;
    klu_defaults(&refCommon);
    klu_symbolic* refSymbolic = klu_analyze(m.n, m.Ap.data(), m.Ai.data(), &refCommon);
    // The reference takes doubles, so it factors rounded copies of the extended-precision values.
    std::vector<double> Ax(m.Ax.begin(), m.Ax.end());
    klu_numeric* refNumeric = klu_factor(m.Ap.data(), m.Ai.data(), Ax.data(), refSymbolic, &refCommon);
    ASSERT_NE(refNumeric, nullptr);
    // Both pivot the same way: same fill and off-diagonal pivots.
    EXPECT_EQ(numeric->lnz, refNumeric->lnz);
    // Equal counts in U and L hold just if both libraries meet the same fill, which needs
    // identical pivot choices despite the different precision.
    EXPECT_EQ(numeric->unz, refNumeric->unz);
    EXPECT_EQ(common.offDiagPivots, refCommon.noffdiag);
    EXPECT_EQ(std::vector<int32_t>(numeric->rowPerm, numeric->rowPerm + m.n),
              std::vector<int32_t>(refNumeric->Pnum, refNumeric->Pnum + m.n));
    // Both solves overwrite their right-hand side, so each side starts from its own vector of
    // ones.
    std::vector<Real80> x(m.n, 1);
    std::vector<double> xr(m.n, 1);
    kluSolve(symbolic, numeric, m.n, 1, x.data(), &common);
    klu_solve(refSymbolic, refNumeric, m.n, 1, xr.data(), &refCommon);
    // The bound is absolute near zero and relative for large values: at 1000 it is about 1e-6. It
    // leaves room for the rounding of the double-precision side.
    for (int32_t i = 0; i < m.n; ++i)
      ASSERT_NEAR(static_cast<double>(x[i]), xr[i], 1e-9 * (1 + std::fabs(xr[i]))) << i;
    // The operation counts are written into the common blocks, so both calls must come before the
    // comparison and before the factors are freed.
    kluFlops(symbolic, numeric, &common);
    klu_flops(refSymbolic, refNumeric, &refCommon);
    EXPECT_EQ(common.flops, refCommon.flops);
    klu_free_numeric(&refNumeric, &refCommon);
    klu_free_symbolic(&refSymbolic, &refCommon);
    kluFreeNumeric(&numeric, &common);
    kluFreeSymbolic(&symbolic, &common);
  }
}

// The cases share one common block, so a changed setting carries over to the next case unless
// restored. The final memory check covers them together.
TEST(KluAnalyze, StructuralCases) {
  KluCommon common;
  kluDefaults(&common);
  {
    const CscMatrix m = cscFromMap(5, {{{0, 0}, 1}, {{1, 1}, 1}, {{2, 2}, 1}, {{3, 3}, 1}, {{4, 4}, 1}});
    KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->numBlocks, 5) << "diagonal: singleton blocks";
    EXPECT_EQ(s->nzOff, 0);
    // One unit diagonal entry of L per 1x1 block, and no elimination work at all.
    EXPECT_EQ(s->lnz, 5);
    EXPECT_EQ(s->estFlops, 0);
    kluFreeSymbolic(&s, &common);
  }
  {
    const CscMatrix m = upperTriangular();
    KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->numBlocks, m.n);
    // With the 15 entries of this pattern and 6 singleton blocks, 9 entries lie outside the
    // blocks.
    EXPECT_EQ(s->nzOff, m.Ap[m.n] - m.n) << "every entry above the diagonal is off-diagonal";
    kluFreeSymbolic(&s, &common);
  }
  {
    const CscMatrix m = structurallySingular();
    KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    ASSERT_NE(s, nullptr);
    EXPECT_LT(common.structuralRank, m.n);
    EXPECT_EQ(s->structuralRank, common.structuralRank);
    for (int32_t k = 0; k < m.n; ++k)
      EXPECT_GE(s->colPerm[k], 0) << "no flipped column entries remain";
    kluFreeSymbolic(&s, &common);
  }
  {
    // Without the block search no matching is computed, so the rank is reported as -1, meaning
    // unknown. The setting is put back at the end of this case.
    common.useBtf = 0;
    const CscMatrix m = reducible();
    KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->numBlocks, 1) << "without BTF the matrix is one block";
    EXPECT_EQ(common.structuralRank, -1);
    kluFreeSymbolic(&s, &common);
    common.useBtf = 1;
  }
  {
    common.ordering = KluOrderColamd;
    const CscMatrix m = resistorGrid(6, 1);
    KluSymbolic* s = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    ASSERT_NE(s, nullptr);
    // COLAMD yields an ordering without these estimates, so -1 marks them as not computed.
    EXPECT_EQ(s->lnz, -1);
    EXPECT_EQ(s->unz, -1);
    EXPECT_EQ(s->estFlops, -1);
    EXPECT_EQ(s->symmetry, -1);
    kluFreeSymbolic(&s, &common);
  }
  EXPECT_EQ(common.memUsage, 0u);
}

TEST(KluAnalyze, GivenOrderingKeepsTheNaturalOrderWithinBlocks) {
  const CscMatrix m = reducible();
  KluCommon common;
  kluDefaults(&common);
  common.ordering = KluOrderGiven;
  KluSymbolic* ours = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
  klu_common refCommon;
  klu_defaults(&refCommon);
  // The reference names its orderings by number; 2 is the given order, which is the natural one
  // when no permutation is supplied.
  refCommon.ordering = 2;
  klu_symbolic* ref = klu_analyze(m.n, const_cast<int*>(m.Ap.data()), const_cast<int*>(m.Ai.data()), &refCommon);
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ours->numBlocks, ref->nblocks);
  EXPECT_EQ(ours->nzOff, ref->nzoff);
  EXPECT_EQ(std::vector<int32_t>(ours->rowPerm, ours->rowPerm + m.n), std::vector<int32_t>(ref->P, ref->P + m.n));
  EXPECT_EQ(std::vector<int32_t>(ours->colPerm, ours->colPerm + m.n), std::vector<int32_t>(ref->Q, ref->Q + m.n));
  klu_free_symbolic(&ref, &refCommon);
  kluFreeSymbolic(&ours, &common);
}

TEST(KluAnalyze, InvalidPatternsAreRefused) {
  // Each case breaks one rule: a row twice in column 0, row 2 in a matrix of size 2, a negative
  // row, starts that begin at 1, starts that fall from 2 to 1, and size zero.
  struct Case {
    const char* name;
    int32_t n;
    std::vector<int32_t> Ap;
    std::vector<int32_t> Ai;
  } cases[] = {
      {"repeatedRow", 2, {0, 2, 3}, {1, 1, 0}},
      {"rowIndexOfN", 2, {0, 1, 2}, {0, 2}},
      {"negativeRow", 2, {0, 1, 2}, {-1, 1}},
      {"firstStartNotZero", 2, {1, 2, 3}, {0, 1, 0}},
      {"decreasingStarts", 2, {0, 2, 1}, {0, 1}},
      {"emptyMatrix", 0, {0}, {}},
  };
  for (const Case& c : cases) {
    KluCommon common;
    kluDefaults(&common);
    // An empty vector may return a null data pointer. Passing Ap instead makes sure that the
    // refusal comes from the size and not from a null index array.
    EXPECT_EQ(kluAnalyze(c.n, c.Ap.data(), c.Ai.empty() ? c.Ap.data() : c.Ai.data(), &common), nullptr) << c.name;
    EXPECT_EQ(common.status, KluInvalid) << c.name;
    EXPECT_EQ(common.memUsage, 0u) << c.name;
  }
  const CscMatrix m = resistorGrid(3, 1);
  for (int ordering : {3, 4}) {
    KluCommon common;
    kluDefaults(&common);
    common.ordering = ordering; // 3 without a user function, or unknown
    EXPECT_EQ(kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common), nullptr) << ordering;
    EXPECT_EQ(common.status, KluInvalid) << ordering;
  }
  KluCommon common;
  kluDefaults(&common);
  EXPECT_EQ(kluAnalyze(m.n, m.Ap.data(), nullptr, &common), nullptr);
  EXPECT_EQ(common.status, KluInvalid);
  // Without a common block there is nowhere to store a status, so the null result is the sole sign
  // of refusal.
  EXPECT_EQ(kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), nullptr), nullptr);
}

} // namespace
