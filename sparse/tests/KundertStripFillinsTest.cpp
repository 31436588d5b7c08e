// Removing fill-ins restores the structure the devices built and forces a
// full ordering that hands the kept fill-in slots out again.
#include <gtest/gtest.h>

#include <vector>

#include "sparse/tests/KundertMatrixTesting.h"

namespace {

using namespace kundert_test;

// A ring: eliminating any node joins its two neighbours, so every order fills in.
System ring(int n) {
  System s;
  s.n = n;
  for (int i = 1; i <= n; ++i) {
    const int next = i % n + 1;
    s.stamps.push_back({i, i, 4.0, 0});
    s.stamps.push_back({i, next, -1.0, 0});
    s.stamps.push_back({next, i, -1.5, 0});
  }
  s.rhs.assign(n + 1, 1.0);
  s.rhsImag.assign(n + 1, 0.0);
  return s;
}

template <class M>
bool anyStripped(const M& m) {
  for (int i = 1; i <= m.size; ++i) {
    for (auto* e = m.firstInCol[i]; e; e = e->nextInCol)
      if (e->row == 0)
        return true;
    for (auto* e = m.firstInRow[i]; e; e = e->nextInRow)
      if (e->row == 0)
        return true;
  }
  return false;
}

TEST(KundertStripFillins, RestoresTheBuiltStructureAndForcesOrdering) {
  const System s = ring(40);
  auto m = makeMatrix<KundertRealMatrix>(0);
  load(*m, s);
  const int built = m->elementCount;
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  const int fillins = m->fillinCount;
  ASSERT_GT(fillins, 0);
  EXPECT_EQ(m->elementCount, built + fillins);

  m->stripFillins();
  EXPECT_EQ(m->fillinCount, 0);
  EXPECT_EQ(m->elementCount, built);
  EXPECT_EQ(m->needsOrdering, 1);
  EXPECT_FALSE(anyStripped(*m));

  m->clear();
  load(*m, s);
  EXPECT_EQ(m->elementCount, built); // the devices' cells are all still there
  ASSERT_EQ(m->factor(false), 0);    // a full ordering
  EXPECT_EQ(m->elementCount, built + m->fillinCount);
  std::vector<Real80> x(41);
  for (int i = 1; i <= 40; ++i)
    x[i] = s.rhs[i];
  m->solve(x.data(), x.data());
  const auto ref = denseReferenceSolve(s);
  for (int i = 1; i <= 40; ++i)
    EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(ref[i].re), 1e-15);
}

TEST(KundertStripFillins, WithoutFillinsNothingChanges) {
  auto m = makeMatrix<KundertRealMatrix>(0);
  for (int i = 1; i <= 3; ++i)
    *m->findElement(i, i, true) = 1;
  ASSERT_EQ(m->orderAndFactor(0, 0, true, false), 0);
  m->stripFillins();
  EXPECT_EQ(m->needsOrdering, 0);
  EXPECT_EQ(m->elementCount, 3);
}

} // namespace
