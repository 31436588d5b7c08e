// The MNA pre-ordering moves the unit entries of voltage-source branches onto
// the empty diagonals of their branch equations.
#include <gtest/gtest.h>

#include <vector>

#include "sparse/tests/KundertMatrixTesting.h"

namespace {

using namespace kundert_test;

// Node 1 with a conductance to ground, branch 2 of a source at node 1.
System sourceAtNode(double unit) {
  System s;
  s.n = 2;
  // Branch 2 has no stamp at (2, 2). Its empty diagonal is what the pre-ordering has to fill from
  // the twins at (1, 2) and (2, 1).
  s.stamps = {{1, 1, 0.5, 0}, {1, 2, unit, 0}, {2, 1, unit, 0}};
  // Entry 0 is unused because equations count from 1.
  s.rhs = {0, 0, 3};
  s.rhsImag = {0, 0, 0};
  return s;
}

TEST(KundertMnaPreorder, SwapsATwinPairOntoTheDiagonal) {
  struct Case {
    double unit;
    bool swapped;
  } cases[] = {{1.0, true}, {-1.0, true}, {0.999, false}, {1.001, false}};
  // Only exactly 1 or -1 counts as a unit entry: 0.999 and 1.001 leave the columns alone.
  for (const Case& c : cases) {
    auto m = makeMatrix<KundertRealMatrix>(0);
    load(*m, sourceAtNode(c.unit));
    EXPECT_EQ(m->mnaPreorder(), 0);
    if (c.swapped) {
      // Exchanging columns 1 and 2 brings (1, 2) to the first diagonal and (2, 1) to the second,
      // and the 0.5 moves off the diagonal. Both column maps must follow the exchange.
      EXPECT_EQ(m->extOfCol[1], 2) << c.unit;
      EXPECT_EQ(m->extOfCol[2], 1);
      EXPECT_EQ(m->colOfExt[1], 2);
      ASSERT_NE(m->diag[1], nullptr);
      ASSERT_NE(m->diag[2], nullptr);
      EXPECT_EQ(m->diag[1]->value, c.unit);
      EXPECT_EQ(m->diag[2]->value, c.unit);
    } else {
      EXPECT_EQ(m->extOfCol[1], 1) << c.unit;
      EXPECT_EQ(m->diag[2], nullptr);
    }
  }
}

TEST(KundertMnaPreorder, FloatingSourceWithTwoPairsIsSwappedOnTheSecondPass) {
  // A source between nodes 1 and 2 (branch 3): column 3 has two twin pairs.
  System s;
  s.n = 3;
  s.stamps = {{1, 1, 0.1, 0}, {2, 2, 0.2, 0}, {1, 2, -0.05, 0}, {2, 1, -0.05, 0},
              {1, 3, 1, 0},   {3, 1, 1, 0},   {2, 3, -1, 0},    {3, 2, -1, 0}};
  s.rhs = {0, 0.01, 0, 2};
  s.rhsImag = {0, 0, 0, 0};
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  m->mnaPreorder();
  ASSERT_NE(m->diag[3], nullptr);
  // The pairs carry 1 and -1 and either may end up here, so only the magnitude is checked.
  EXPECT_EQ(prec::fabs(m->diag[3]->value), 1);
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  std::vector<Real80> x(4);
  for (int i = 1; i <= 3; ++i)
    x[i] = s.rhs[i];
  // The solve works in place, and the result comes back in external order despite the exchanged
  // columns.
  m->solve(x.data(), x.data());
  const auto ref = denseReferenceSolve(s);
  for (int i = 1; i <= 3; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), 1e-15);
}

TEST(KundertMnaPreorder, DoesNothingAfterTheFirstOrdering) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, sourceAtNode(1.0));
  // These are the stamps that the first test sees swapped. Once an order exists, the factors
  // depend on it, so the columns must stay put.
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  const std::vector<int> cols(m->extOfCol + 1, m->extOfCol + 3);
  m->mnaPreorder();
  EXPECT_EQ(std::vector<int>(m->extOfCol + 1, m->extOfCol + 3), cols);
}

} // namespace
