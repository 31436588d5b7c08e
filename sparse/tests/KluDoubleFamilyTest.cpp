// The core's algorithms over a family with 8-byte slots: the factorization
// borrows the entry workspace for n 80-bit row-scale factors, which must fit
// though n entries take half the room. Solutions must agree with the 80-bit
// family's to double accuracy, before and after a refactorization.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "bench/CircuitMatrices.h"
#include "bench/KluDoubleEntry.h"
#include "sparse/klu/KluFactorSteps.h"
#include "sparse/klu/KluFactorT.h"
#include "sparse/klu/KluRefactorT.h"
#include "sparse/klu/KluSolveT.h"

namespace {

template <class Entry>
std::vector<double> solved(const BenchMatrix& m, int32_t scale, bool refactorFirst) {
  using Numeric = KluNumericOf<Entry>;
  const std::vector<Entry> values(m.Ax.begin(), m.Ax.end());
  KluCommon common{};
  kluDefaults(&common);
  KluSymbolic* symbolic = kluAnalyze(m.n, m.Ap.data(), m.Ai.data(), &common);
  EXPECT_NE(symbolic, nullptr);
  Numeric* numeric = klu_detail::allocNumeric<typename KluEntryTraits<Entry>::Slot>(symbolic, &common);
  common.scaling = kluFullScaling(scale);
  EXPECT_TRUE(klu_detail::factorT<Entry>(m.Ap.data(), m.Ai.data(), values.data(), nullptr, numeric, symbolic,
                                         &common));
  if (refactorFirst) {
    common.scaling = kluRefactorScaling(scale);
    klu_detail::refactorT<Entry>(m.Ap.data(), m.Ai.data(), values.data(), nullptr, symbolic, numeric, &common,
                                 true);
  }
  std::vector<Entry> x(m.n, 1);
  klu_detail::solveT<Entry>(symbolic, numeric, m.n, 1, x.data(), &common);
  klu_detail::freeNumeric(&numeric, &common);
  kluFreeSymbolic(&symbolic, &common);
  return std::vector<double>(x.begin(), x.end());
}

TEST(KluDoubleFamilyTest, RowScaledSolutionsAgreeWithTheExtendedFamily) {
  const BenchMatrix matrices[] = {junctionLadder(300), bipolarChain(30), rcLadder(500), resistorGrid(20)};
  for (const BenchMatrix& m : matrices)
    for (int32_t scale : {0, 1, 2})
      for (bool refactorFirst : {false, true}) {
        const std::vector<double> narrow = solved<double>(m, scale, refactorFirst);
        const std::vector<double> wide = solved<Real80>(m, scale, refactorFirst);
        for (int32_t i = 0; i < m.n; ++i)
          ASSERT_NEAR(narrow[i], wide[i], 1e-9 * std::fabs(wide[i]) + 1e-300)
              << "n " << m.n << ", scale " << scale << ", refactored " << refactorFirst << ", row " << i;
      }
}

} // namespace
