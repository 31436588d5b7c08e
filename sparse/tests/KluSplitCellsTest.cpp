// The extended-precision factorization, refactorization and solve hold values
// as exact pairs of doubles where they can: their factors, pivots and
// solutions must be the plain 80-bit path's bit for bit, with values far
// outside the double range (the fallback), NaN and infinity, and the
// refactorization and solve without allocating.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bench/CircuitMatrices.h"
#include "sparse/klu/KluFactorT.h"
#include "sparse/klu/KluRefactorT.h"
#include "sparse/klu/KluSolveT.h"
#include "sparse/tests/KluFactorBits.h"

namespace {

using klu_detail::KluCells;

// One analysed pattern and two numeric records factored alike, one by the
// fastest path and one by the plain path.
struct Twins {
  const BenchMatrix& m;
  std::vector<Real80> values;
  std::vector<int32_t> valueMap;
  KluCommon common{};
  KluSymbolic* symbolic = nullptr;
  KluNumeric* fast = nullptr;
  KluNumeric* plain = nullptr;

  // The caller's cells in reverse order, so the value map is not the identity;
  // `edit` changes them before they are factored.
  Twins(const BenchMatrix& matrix, Real80 scale, int scaling, const std::function<void(std::vector<Real80>&)>& edit = {})
      : m(matrix), values(matrix.Ax.size()) {
    const int32_t nz = static_cast<int32_t>(matrix.Ax.size());
    valueMap.resize(nz);
    for (int32_t p = 0; p < nz; ++p) {
      valueMap[p] = nz - 1 - p;
      values[valueMap[p]] = matrix.Ax[p] * scale;
    }
    if (edit)
      edit(values);
    kluDefaults(&common);
    common.scaling = scaling;
    symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
    fast = kluAllocNumeric(symbolic, &common);
    plain = kluAllocNumeric(symbolic, &common);
    factored = factor<KluCells::Fastest>(fast);
    EXPECT_TRUE(factored == factor<KluCells::Plain>(plain));
    EXPECT_TRUE(klu_test::FactorBits(symbolic, fast) == klu_test::FactorBits(symbolic, plain));
  }
  ~Twins() {
    kluFreeNumeric(&fast, &common);
    kluFreeNumeric(&plain, &common);
    kluFreeSymbolic(&symbolic, &common);
  }
  // Each value changed a little, as between two Newton iterations.
  void perturb() {
    for (std::size_t p = 0; p < values.size(); ++p)
      values[p] *= 1 + 1e-3L * static_cast<Real80>(p % 7);
  }

  // The values of another matrix of the same pattern.
  void take(const BenchMatrix& other) {
    for (std::size_t p = 0; p < other.Ax.size(); ++p)
      values[valueMap[p]] = other.Ax[p];
  }

  struct Outcome {
    int result;
    int status;
    int32_t numericalRank;
    int32_t singularCol;
    uint64_t growthBits; // of common.rgrowth, which a NaN growth keeps comparable
    bool operator==(const Outcome&) const = default;
  };
  Outcome outcome(int result) const {
    uint64_t growthBits;
    std::memcpy(&growthBits, &common.rgrowth, sizeof growthBits);
    return {result, common.status, common.numericalRank, common.singularCol, growthBits};
  }
  Outcome factored{};
  // A factorization that fails releases the record (the null pointer stays).
  template <KluCells allowed>
  Outcome factor(KluNumeric*& numeric) {
    const int result = klu_detail::factorT<Real80, allowed>(m.Ap.data(), m.Ai.data(), values.data(),
                                                             valueMap.data(), numeric, symbolic, &common);
    if (!result && (common.status < KluOk || common.haltIfSingular))
      numeric = nullptr;
    return outcome(result);
  }
  template <KluCells allowed>
  Outcome refactor(KluNumeric* numeric, bool measureGrowth = false) {
    const int result = klu_detail::refactorT<Real80, allowed>(m.Ap.data(), m.Ai.data(), values.data(),
                                                               valueMap.data(), symbolic, numeric, &common,
                                                               measureGrowth);
    return outcome(result);
  }
  // The blocks of several columns whose L and U values the fast record holds
  // split, by the first original column of each.
  std::vector<int32_t> splitBlocks() const {
    std::vector<int32_t> split;
    for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk)
      if (symbolic->blockBounds[blk + 1] - symbolic->blockBounds[blk] > 1 &&
          fast->luSplit[blk] == klu_detail::kLuSplit)
        split.push_back(*std::min_element(symbolic->colPerm + symbolic->blockBounds[blk],
                                          symbolic->colPerm + symbolic->blockBounds[blk + 1]));
    std::sort(split.begin(), split.end());
    return split;
  }
  std::size_t blocksOfSeveralColumns() const {
    std::size_t count = 0;
    for (int32_t blk = 0; blk < symbolic->numBlocks; ++blk)
      count += symbolic->blockBounds[blk + 1] - symbolic->blockBounds[blk] > 1;
    return count;
  }
  template <KluCells allowed>
  std::vector<unsigned char> solve(KluNumeric* numeric, std::vector<Real80> b) {
    EXPECT_EQ((klu_detail::solveT<Real80, allowed>(symbolic, numeric, m.n, 1, b.data(), &common)), 1);
    return klu_test::valueBits(b);
  }
};

std::vector<Real80> rhsFor(int32_t n, Real80 scale) {
  std::vector<Real80> b(n);
  for (int32_t i = 0; i < n; ++i)
    b[i] = (1 + i % 5 - 0.375L * (i % 3)) * scale;
  return b;
}

struct MatrixCase {
  const char* name;
  BenchMatrix (*make)();
};

// The benchmark's matrices, at sizes a test can afford.
const MatrixCase kMatrices[] = {
    {"grid1k", [] { return resistorGrid(32); }},
    {"mnaRandom2k", [] { return randomMna(2000, 100); }},
    {"powerGrid2x32", [] { return powerGrid(32); }},
    {"junctionLadder1k", [] { return junctionLadder(1000); }},
    {"rcLadder2k", [] { return rcLadder(2000); }},
    {"bipolarChain300", [] { return bipolarChain(300); }},
};

const BenchMatrix& matrixOf(const MatrixCase& c) {
  static std::vector<BenchMatrix> built;
  if (built.empty())
    for (const MatrixCase& each : kMatrices)
      built.push_back(each.make());
  return built[&c - kMatrices];
}

enum class Pairs { Kept, Dropped, Either };

struct ScaleCase {
  const char* name;
  Real80 scale;
  Pairs unscaled; // whether an unscaled refactorization keeps its pairs
};

// 1e4000 and 1e-4000 lie outside the double range from the start, so that the
// fallback runs; 1e307 may leave it while the factorization adds, 1e-300 when
// a rounding error falls below the smallest double.
const ScaleCase kScales[] = {
    {"1", 1, Pairs::Kept},           {"1e300", 1e300L, Pairs::Either},     {"1eMinus300", 1e-300L, Pairs::Either},
    {"1e307", 1e307L, Pairs::Either}, {"1e4000", 1e4000L, Pairs::Dropped}, {"1eMinus4000", 1e-4000L, Pairs::Dropped},
};

// Refactoring and solving with and without measuring the growth: the fast
// paths give the plain paths' outcome, factor bits and solution bits.
void expectRefactorAndSolveAreThePlainPaths(Twins& t, const std::vector<Real80>& b) {
  for (bool measureGrowth : {false, true}) {
    SCOPED_TRACE(measureGrowth ? "measuring the growth" : "not measuring the growth");
    const Twins::Outcome fast = t.refactor<KluCells::Fastest>(t.fast, measureGrowth);
    EXPECT_TRUE(fast == t.refactor<KluCells::Plain>(t.plain, measureGrowth));
    EXPECT_TRUE(klu_test::FactorBits(t.symbolic, t.fast) == klu_test::FactorBits(t.symbolic, t.plain));
    EXPECT_TRUE(t.solve<KluCells::Fastest>(t.fast, b) == t.solve<KluCells::Plain>(t.plain, b));
  }
}

class KluSplitIdentity : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(KluSplitIdentity, FactorsAndSolutionsAreThePlainPathsBitForBit) {
  const auto [matrixIndex, scaleIndex, scaling] = GetParam();
  const ScaleCase& scale = kScales[scaleIndex];
  Twins t(matrixOf(kMatrices[matrixIndex]), scale.scale, scaling);
  ASSERT_EQ(t.factored.result, 1);
  ASSERT_NE(t.fast, nullptr);
  // The factorization leaves its L and U values in 80-bit cells; a solve then
  // holds only X as pairs.
  const std::vector<Real80> ones(t.m.n, 1);
  EXPECT_TRUE(t.solve<KluCells::Fastest>(t.fast, ones) == t.solve<KluCells::Plain>(t.plain, ones));
  t.perturb();
  const uint64_t usage = t.common.memUsage;
  const Twins::Outcome fast = t.refactor<KluCells::Fastest>(t.fast);
  EXPECT_EQ(t.common.reallocCount, 0);
  const Twins::Outcome plain = t.refactor<KluCells::Plain>(t.plain);
  ASSERT_TRUE(fast == plain) << fast.result << " " << fast.status << " / " << plain.result << " " << plain.status;
  ASSERT_EQ(fast.result, 1);
  // Row scaling brings every value near 1.
  const Pairs pairs = scaling > 0 ? Pairs::Kept : scale.unscaled;
  if (pairs != Pairs::Either) {
    EXPECT_EQ(t.splitBlocks().size(), pairs == Pairs::Kept ? t.blocksOfSeveralColumns() : 0);
  }
  EXPECT_TRUE(klu_test::FactorBits(t.symbolic, t.fast) == klu_test::FactorBits(t.symbolic, t.plain));

  for (Real80 rhsScale : {Real80(1), scale.scale}) {
    const std::vector<Real80> b = rhsFor(t.m.n, rhsScale);
    EXPECT_TRUE(t.solve<KluCells::Fastest>(t.fast, b) == t.solve<KluCells::Plain>(t.plain, b))
        << "right-hand side scaled by " << static_cast<double>(rhsScale);
  }
  EXPECT_EQ(t.common.memUsage, usage) << "the refactorization and the solves allocate nothing";

  ASSERT_EQ(kluRgrowth(t.m.Ap.data(), t.m.Ai.data(), t.values.data(), t.valueMap.data(), t.symbolic, t.fast,
                       &t.common),
            1);
  const double growth = t.common.rgrowth;
  ASSERT_EQ(kluRgrowth(t.m.Ap.data(), t.m.Ai.data(), t.values.data(), t.valueMap.data(), t.symbolic, t.plain,
                       &t.common),
            1);
  EXPECT_EQ(std::memcmp(&growth, &t.common.rgrowth, sizeof growth), 0);
}

// The refactorization that measures the pivot growth as it goes gives the
// plain path's factors and growth, and the growth the separate pass finds.
TEST_P(KluSplitIdentity, GrowthMeasuringRefactorIsThePlainPathsBitForBit) {
  const auto [matrixIndex, scaleIndex, scaling] = GetParam();
  Twins t(matrixOf(kMatrices[matrixIndex]), kScales[scaleIndex].scale, scaling);
  ASSERT_EQ(t.factored.result, 1);
  t.perturb();
  const Twins::Outcome fast = t.refactor<KluCells::Fastest>(t.fast, true);
  t.common.rgrowth = -5;
  const Twins::Outcome plain = t.refactor<KluCells::Plain>(t.plain, true);
  EXPECT_TRUE(fast == plain) << fast.result << " " << fast.status << " / " << plain.result << " " << plain.status;
  EXPECT_TRUE(klu_test::FactorBits(t.symbolic, t.fast) == klu_test::FactorBits(t.symbolic, t.plain));
  ASSERT_EQ(kluRgrowth(t.m.Ap.data(), t.m.Ai.data(), t.values.data(), t.valueMap.data(), t.symbolic, t.fast,
                       &t.common),
            1);
  EXPECT_TRUE(t.outcome(fast.result) == fast) << "the separate pass finds " << t.common.rgrowth;
}

INSTANTIATE_TEST_SUITE_P(MatricesScalesAndScalings, KluSplitIdentity,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kMatrices))),
                                            ::testing::Range(0, static_cast<int>(std::size(kScales))),
                                            ::testing::Values(-1, 0, 1, 2)),
                         [](const auto& info) {
                           const int scaling = std::get<2>(info.param);
                           return std::string(kMatrices[std::get<0>(info.param)].name) + "_times_" +
                                  kScales[std::get<1>(info.param)].name + "_scaling" +
                                  (scaling < 0 ? std::string("None") : std::to_string(scaling));
                         });

// Rings of `ring` nodes in a chain, ring b's nodes coupled to their
// neighbours by coupling[b] and its first node fed by the ring before it, so
// that each ring is a block of its own. Eliminating a ring leaves fill along
// its closing row and column that shrinks by about the coupling from one
// column to the next: a weak ring's falls below the double range part-way
// through its block.
BenchMatrix ringChain(int32_t ring, const std::vector<double>& coupling) {
  const int32_t rings = static_cast<int32_t>(coupling.size());
  Stamper s(ring * rings);
  for (int32_t b = 0; b < rings; ++b) {
    const int32_t first = b * ring;
    for (int32_t i = 0; i < ring; ++i) {
      const int32_t next = first + (i + 1) % ring;
      s.add(first + i, first + i, 1);
      s.add(first + i, next, coupling[b]);
      s.add(next, first + i, coupling[b]);
    }
    if (b > 0)
      s.add(first, first - 1, 0.5);
  }
  return s.compress();
}

// The refactorization's growth measure, on values rewritten after the
// factorization so that the pivot row's A value ties with U values, a
// column's largest A value lies in L or in U, values are negative or zero,
// or leave pairs of doubles (plain cells), in a matrix of one block, one of
// several, and one with a U fill larger than its column's A values: the
// growth is what the separate pass finds, bit for bit, on either path, zero
// pivots included.
TEST(KluGrowthMeasure, IsWhatTheSeparatePassFinds) {
  struct Rewrite {
    const char* name;
    Real80 (*value)(int32_t row, int32_t column, Real80 value);
  };
  const Rewrite rewrites[] = {
      {"as factored", [](int32_t, int32_t, Real80 v) { return v; }},
      {"magnitudes tied above the diagonal",
       [](int32_t r, int32_t c, Real80 v) { return (v < 0 ? -1 : 1) * Real80(r > c ? 1 : 4); }},
      {"below the diagonal larger", [](int32_t r, int32_t c, Real80 v) { return r > c ? 100 * v : v; }},
      {"above the diagonal larger", [](int32_t r, int32_t c, Real80 v) { return r < c ? 100 * v : v; }},
      {"negated", [](int32_t, int32_t, Real80 v) { return -v; }},
      {"some diagonal values zero", [](int32_t r, int32_t c, Real80 v) { return r == c && c % 3 == 1 ? 0 : v; }},
      {"off-diagonal values zero", [](int32_t r, int32_t c, Real80 v) { return r != c && (r + c) % 4 == 1 ? 0 : v; }},
      {"outside the double range", [](int32_t, int32_t, Real80 v) { return v * 1e-4000L; }},
      {"a diagonal value NaN",
       [](int32_t r, int32_t c, Real80 v) { return r == c && c == 44 ? std::numeric_limits<Real80>::quiet_NaN() : v; }},
  };
  // Its last column's second U value, a fill of -3, outgrows the column's
  // A values while the pivot stays below its A value of 2.
  Stamper fill(3);
  for (const auto& [r, c, v] : {std::tuple{0, 0, 1.0}, {1, 0, 4.0}, {0, 1, 0.1}, {1, 1, 1.0}, {2, 1, -0.1},
                                {0, 2, 1.0}, {1, 2, 1.0}, {2, 2, 2.0}})
    fill.add(r, c, v);
  const struct {
    const char* name;
    BenchMatrix matrix;
  } matrices[] = {
      {"one block", junctionLadder(40)},
      {"several blocks", ringChain(12, {0.25, 0.5, 0.125, 0.3})},
      {"a U fill above its column", fill.compress()},
  };
  int outgrown = 0;
  for (const auto& matrix : matrices)
    for (int scaling : {-1, 2})
      for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(testing::Message() << matrix.name << ", scaling " << scaling << ", " << rewrite.name);
        Twins t(matrix.matrix, 1, scaling);
        ASSERT_EQ(t.factored.result, 1);
        const BenchMatrix& m = matrix.matrix;
        for (int32_t c = 0; c < m.n; ++c)
          for (int32_t p = m.Ap[c]; p < m.Ap[c + 1]; ++p)
            t.values[t.valueMap[p]] = rewrite.value(m.Ai[p], c, t.values[t.valueMap[p]]);
        // A zero pivot goes on, which the separate pass measures as well.
        t.common.haltIfSingular = 0;
        t.common.rgrowth = -5;
        const Twins::Outcome fast = t.refactor<KluCells::Fastest>(t.fast, true);
        ASSERT_EQ(fast.result, 1);
        t.common.rgrowth = -5;
        EXPECT_TRUE(t.refactor<KluCells::Plain>(t.plain, true) == fast);
        ASSERT_EQ(kluRgrowth(m.Ap.data(), m.Ai.data(), t.values.data(), t.valueMap.data(), t.symbolic, t.fast,
                             &t.common),
                  1);
        // The separate pass sets the status afresh: only the growth compares.
        EXPECT_EQ(t.outcome(fast.result).growthBits, fast.growthBits)
            << "the separate pass finds " << t.common.rgrowth << ", the refactorization "
            << std::bit_cast<double>(fast.growthBits) << ", status " << fast.status;
        outgrown += t.common.rgrowth < 1;
      }
  // Some rewrites make columns outgrow their A values, whose ratio then sets
  // the growth.
  EXPECT_GT(outgrown, 4);
}

// A block whose values leave the double range goes to plain cells alone:
// the factors and solutions are the plain path's bit for bit, and the
// record holds split exactly the blocks that stayed in range (each named by
// its ring's first column).
TEST(KluSplitPerBlock, OnlyTheBlocksThatLeaveTheDoubleRangeArePlain) {
  constexpr int32_t kRing = 60;
  constexpr double kWeak = 1e-9, kStrong = 0.25;
  const struct {
    std::vector<double> coupling;
    std::vector<int32_t> splitRings;
  } cases[] = {
      {{kWeak, kStrong, kStrong}, {kRing, 2 * kRing}},
      {{kStrong, kWeak, kStrong}, {0, 2 * kRing}},
      {{kStrong, kStrong, kWeak}, {0, kRing}},
      {{kStrong, kStrong, kStrong}, {0, kRing, 2 * kRing}},
      {{kWeak, kStrong, kWeak}, {kRing}},
  };
  for (const auto& c : cases)
    for (int scaling : {-1, 1}) {
      SCOPED_TRACE(testing::Message() << "split rings " << testing::PrintToString(c.splitRings) << ", scaling "
                                      << scaling);
      const BenchMatrix m = ringChain(kRing, c.coupling);
      Twins t(m, 1, scaling);
      ASSERT_EQ(t.factored.result, 1);
      ASSERT_EQ(t.blocksOfSeveralColumns(), c.coupling.size());
      t.perturb();
      expectRefactorAndSolveAreThePlainPaths(t, rhsFor(m.n, 1));
      EXPECT_EQ(t.splitBlocks(), c.splitRings);
    }
}

// A block held in pairs by the refactorization before, whose values now leave
// the double range, goes again whole in plain cells: the factors, solutions
// and growth are the plain path's bit for bit.
TEST(KluSplitPerBlock, ABlockThatLeavesTheDoubleRangeAfterStayingInItGoesAgainWhole) {
  constexpr int32_t kRing = 60;
  const BenchMatrix strong = ringChain(kRing, {0.25, 0.25, 0.25});
  const BenchMatrix weak = ringChain(kRing, {0.25, 1e-9, 0.25});
  ASSERT_EQ(strong.Ap, weak.Ap);
  ASSERT_EQ(strong.Ai, weak.Ai);
  for (int scaling : {-1, 1})
    for (bool measureGrowth : {true, false}) {
      SCOPED_TRACE(testing::Message() << "scaling " << scaling << ", growth measured " << measureGrowth);
      Twins t(strong, 1, scaling);
      ASSERT_EQ(t.refactor<KluCells::Fastest>(t.fast, measureGrowth).result, 1);
      ASSERT_EQ(t.refactor<KluCells::Plain>(t.plain, measureGrowth).result, 1);
      ASSERT_EQ(t.splitBlocks(), (std::vector<int32_t>{0, kRing, 2 * kRing}));
      t.take(weak);
      const Twins::Outcome fast = t.refactor<KluCells::Fastest>(t.fast, measureGrowth);
      EXPECT_TRUE(fast == t.refactor<KluCells::Plain>(t.plain, measureGrowth));
      EXPECT_TRUE(klu_test::FactorBits(t.symbolic, t.fast) == klu_test::FactorBits(t.symbolic, t.plain));
      const std::vector<Real80> b = rhsFor(t.m.n, 1);
      EXPECT_TRUE(t.solve<KluCells::Fastest>(t.fast, b) == t.solve<KluCells::Plain>(t.plain, b));
      EXPECT_EQ(t.splitBlocks(), (std::vector<int32_t>{0, 2 * kRing}));
    }
}

// After its values left pairs, a block goes in plain cells from the start for
// a number of refactorizations, even when its values would fit pairs again,
// then tries pairs again: every refactorization on the way gives the plain
// path's factors, growth and solutions bit for bit.
TEST(KluSplitPerBlock, ABlockWhoseValuesLeftPairsStaysPlainForAWhileThenTriesPairsAgain) {
  constexpr int32_t kRing = 60;
  const BenchMatrix strong = ringChain(kRing, {0.25, 0.25, 0.25});
  const BenchMatrix weak = ringChain(kRing, {0.25, 1e-9, 0.25});
  const std::vector<int32_t> all{0, kRing, 2 * kRing}, weakRingPlain{0, 2 * kRing};
  for (bool measureGrowth : {true, false}) {
    SCOPED_TRACE(testing::Message() << "growth measured " << measureGrowth);
    Twins t(weak, 1, -1);
    const auto expectThePlainPath = [&](const BenchMatrix& m) {
      t.take(m);
      const Twins::Outcome fast = t.refactor<KluCells::Fastest>(t.fast, measureGrowth);
      EXPECT_TRUE(fast == t.refactor<KluCells::Plain>(t.plain, measureGrowth));
      EXPECT_TRUE(klu_test::FactorBits(t.symbolic, t.fast) == klu_test::FactorBits(t.symbolic, t.plain));
      const std::vector<Real80> b = rhsFor(t.m.n, 1);
      EXPECT_TRUE(t.solve<KluCells::Fastest>(t.fast, b) == t.solve<KluCells::Plain>(t.plain, b));
    };
    expectThePlainPath(weak);
    EXPECT_EQ(t.splitBlocks(), weakRingPlain);
    for (int i = 0; i < klu_detail::kPlainRefactorsAfterFault; ++i) {
      SCOPED_TRACE(testing::Message() << "refactorization " << i << " after the fault");
      expectThePlainPath(strong);
      EXPECT_EQ(t.splitBlocks(), weakRingPlain);
    }
    expectThePlainPath(strong);
    EXPECT_EQ(t.splitBlocks(), all);
  }
}

// A record refactored in pairs and then in plain cells is read as plain.
TEST(KluSplitPerBlock, APlainRefactorizationLeavesNoBlockSplit) {
  Twins t(matrixOf(kMatrices[0]), 1, -1);
  ASSERT_EQ(t.refactor<KluCells::Fastest>(t.fast).result, 1);
  ASSERT_EQ(t.splitBlocks().size(), t.blocksOfSeveralColumns());
  t.perturb();
  ASSERT_EQ(t.refactor<KluCells::Plain>(t.fast).result, 1);
  ASSERT_EQ(t.refactor<KluCells::Plain>(t.plain).result, 1);
  EXPECT_TRUE(t.splitBlocks().empty());
  const std::vector<Real80> b = rhsFor(t.m.n, 1);
  EXPECT_TRUE(t.solve<KluCells::Plain>(t.fast, b) == t.solve<KluCells::Plain>(t.plain, b));
}

// After a solution that pairs of doubles cannot hold, the next solves go
// straight to plain cells for a while, then pairs are tried again: every
// solution on the way is the plain path's bit for bit.
TEST(KluSplitSolveMemory, SolvesAfterAFallbackAreThePlainPathsBitForBit) {
  Twins t(matrixOf(kMatrices[0]), 1, -1);
  ASSERT_EQ(t.refactor<KluCells::Fastest>(t.fast).result, 1);
  ASSERT_EQ(t.refactor<KluCells::Plain>(t.plain).result, 1);
  ASSERT_EQ(t.splitBlocks().size(), t.blocksOfSeveralColumns());
  std::vector<Real80> scales = {1e-4000L, 1, 1e-300L, 1e300L};
  scales.resize(scales.size() + klu_detail::kPlainSolvesAfterFallback, 1);
  scales.push_back(1e-4000L);
  for (std::size_t k = 0; k < scales.size(); ++k) {
    const std::vector<Real80> b = rhsFor(t.m.n, scales[k] * (1 + 1e-3L * static_cast<Real80>(k)));
    EXPECT_TRUE(t.solve<KluCells::Fastest>(t.fast, b) == t.solve<KluCells::Plain>(t.plain, b)) << "solve " << k;
    if (k == 0) {
      EXPECT_EQ(t.fast->plainSolvesAhead, klu_detail::kPlainSolvesAfterFallback) << "fallback remembered";
    }
    if (k + 2 == scales.size()) {
      EXPECT_EQ(t.fast->plainSolvesAhead, 0) << "pairs tried again";
    }
  }
  EXPECT_EQ(t.fast->plainSolvesAhead, klu_detail::kPlainSolvesAfterFallback);
}

// A quiet NaN with a payload of its own: the pairs would keep only its upper
// bits, so a NaN anywhere must send the work down the plain path.
Real80 nanWithPayload() {
  Real80 v = std::nanl("");
  unsigned char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  bytes[0] = 0x5a;
  bytes[1] = 0xa5;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

TEST(KluSplitSpecialValues, NanAndInfinityGiveThePlainPathsResults) {
  const BenchMatrix& m = matrixOf(kMatrices[0]);
  struct Case {
    const char* name;
    Real80 value;
    bool inMatrix; // else in the right-hand side
  } cases[] = {
      {"NaN in the matrix", nanWithPayload(), true},
      {"infinity in the matrix", HUGE_VALL, true},
      {"-infinity in the matrix", -HUGE_VALL, true},
      {"NaN in the right-hand side", nanWithPayload(), false},
      {"infinity in the right-hand side", HUGE_VALL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inMatrix) {
      // The factorization meets the value too (the twins compare as they are made).
      const Twins factoredWithIt(m, 1, -1, [&](std::vector<Real80>& values) { values[values.size() / 3] = c.value; });
      EXPECT_EQ(factoredWithIt.factored.result, 1);
    }
    Twins t(m, 1, -1);
    std::vector<Real80> b = rhsFor(m.n, 1);
    if (c.inMatrix)
      t.values[t.values.size() / 3] = c.value;
    else
      b[m.n / 2] = c.value;
    expectRefactorAndSolveAreThePlainPaths(t, b);
  }
}

// Where a NaN or an infinity enters: each place takes its own way into the
// split cells or around them.
enum class Place {
  PivotRowValue,     // held in registers by the refactorization as its column's pivot row
  OtherBlockValue,   // scattered into X among the other rows of its block
  OffBlockValue,     // outside the diagonal blocks, met in the solve only
  SingletonPivot,    // a block of one row, stored as its pivot
  RhsInBlock,        // a right-hand side row of the block of many rows
  RhsOfLastSingleton // the row solved last, a block of one that updates no other
};

// The bounds of the diagonal block that holds pivot position k.
std::pair<int32_t, int32_t> blockOf(const KluSymbolic* s, int32_t k) {
  int32_t blk = 0;
  while (s->blockBounds[blk + 1] <= k)
    ++blk;
  return {s->blockBounds[blk], s->blockBounds[blk + 1]};
}

// The pattern position of a value in the place given, looked for from the
// middle pivot on; -1 when there is none.
int32_t valueAt(const Twins& t, Place place) {
  const KluSymbolic* s = t.symbolic;
  for (int32_t seen = 0, pivot = s->n / 2; seen < s->n; ++seen, pivot = (pivot + 1) % s->n) {
    const auto [k1, k2] = blockOf(s, pivot);
    const int32_t column = s->colPerm[pivot];
    for (int32_t p = t.m.Ap[column]; p < t.m.Ap[column + 1]; ++p) {
      const int32_t position = t.fast->rowPermInv[t.m.Ai[p]];
      const bool wanted = place == Place::PivotRowValue     ? k2 - k1 > 1 && position == pivot
                          : place == Place::OtherBlockValue ? k2 - k1 > 1 && position != pivot && position >= k1
                          : place == Place::OffBlockValue   ? position < k1
                                                            : k2 - k1 == 1 && position == pivot;
      if (wanted)
        return p;
    }
  }
  return -1;
}

// The right-hand side row of the place given; -1 when there is none.
int32_t rhsRowAt(const Twins& t, Place place) {
  const KluSymbolic* s = t.symbolic;
  if (place == Place::RhsOfLastSingleton)
    return s->blockBounds[1] == 1 ? t.fast->rowPerm[0] : -1;
  for (int32_t blk = 0; blk < s->numBlocks; ++blk) {
    const int32_t k1 = s->blockBounds[blk], k2 = s->blockBounds[blk + 1];
    if (k2 - k1 > 1)
      return t.fast->rowPerm[k1 + (k2 - k1) / 2];
  }
  return -1;
}

TEST(KluSplitSpecialValues, NanAndInfinityGiveThePlainPathsResultsWhereverTheyEnter) {
  // One block of many rows and the voltage sources' blocks of one.
  const BenchMatrix& m = matrixOf(kMatrices[1]);
  struct Case {
    const char* name;
    Place place;
  } cases[] = {
      {"a pivot row's value", Place::PivotRowValue},
      {"another value of the block", Place::OtherBlockValue},
      {"a value outside the diagonal blocks", Place::OffBlockValue},
      {"the pivot of a block of one", Place::SingletonPivot},
      {"a right-hand side row of the block", Place::RhsInBlock},
      {"the right-hand side row solved last", Place::RhsOfLastSingleton},
  };
  const struct {
    const char* name;
    Real80 value;
  } specials[] = {{"NaN", nanWithPayload()}, {"infinity", HUGE_VALL}, {"-infinity", -HUGE_VALL}};
  for (const Case& c : cases)
    for (const auto& special : specials)
      for (int scaling : {-1, 2}) {
        SCOPED_TRACE(std::string(special.name) + " as " + c.name + ", scaling " + std::to_string(scaling));
        Twins t(m, 1, scaling);
        ASSERT_EQ(t.factored.result, 1);
        std::vector<Real80> b = rhsFor(m.n, 1);
        const bool inMatrix = c.place != Place::RhsInBlock && c.place != Place::RhsOfLastSingleton;
        const int32_t at = inMatrix ? valueAt(t, c.place) : rhsRowAt(t, c.place);
        ASSERT_GE(at, 0) << "the matrix has no such place";
        if (inMatrix)
          t.values[t.valueMap[at]] = special.value;
        else
          b[at] = special.value;
        expectRefactorAndSolveAreThePlainPaths(t, b);
      }
}

} // namespace
