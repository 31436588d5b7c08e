// The placeholder solver answers "None", supports quad and changes nothing;
// the readback counting shared by the solvers.
#include "kernel/solver/DummySolver.h"

#include <gtest/gtest.h>

namespace {

// Calls the placeholder solver with null arguments and checks its fixed answers and untouched
// outputs, then checks the shared reference counting on small hand-built lists.
TEST(DummySolver, AnswersNoneSupportsQuadAndDoesNothingElse) {
  DummySolver s;
  EXPECT_STREQ(s.getName(nullptr), "None");
  EXPECT_TRUE(s.supportsQuad(nullptr));
  EXPECT_FALSE(s.canReserve(nullptr));
  EXPECT_FALSE(s.isKundertType(nullptr));
  EXPECT_FALSE(s.reorderAfterFailure(nullptr));
  EXPECT_EQ(s.getElement(nullptr, 1, 1, false), nullptr);
  EXPECT_EQ(s.getQuadElement(nullptr, 1, 1), nullptr);
  EXPECT_EQ(s.factor(nullptr, 1e-13, 1e-12, true, false), 0);
  EXPECT_EQ(s.getSize(nullptr), 0);

  // A marker address that is only compared, never read through; with the count of 7 it tells
  // untouched outputs from cleared ones.
  Real80* values = reinterpret_cast<Real80*>(0x10);
  int count = 7;
  s.getValues(nullptr, &values, &count);
  EXPECT_EQ(values, reinterpret_cast<Real80*>(0x10)); // outputs untouched
  EXPECT_EQ(count, 7);

  YVector<ElementReadback> list;
  list.push_back({1, 2, 3.0});
  s.getElementList(nullptr, list);
  EXPECT_EQ(list.size(), 1u);
}

// The first list chains a1 to a2, and the second holder has one null list. Counting adds one per
// node to what is there, so b1 goes from 5 to 6.
TEST(SparseSolver, ReadbackRefsCountEveryNodeOfBothHolders) {
  ReadbackRefNode a2{0, nullptr}, a1{0, &a2}, b1{5, nullptr}, c1{1, nullptr};
  ReadbackRefHolder first{&a1, &b1}, second{&c1, nullptr};
  addReadbackRefCounts(&first, &second);
  EXPECT_EQ(a1.counter, 1);
  EXPECT_EQ(a2.counter, 1);
  EXPECT_EQ(b1.counter, 6);
  EXPECT_EQ(c1.counter, 2);
}

} // namespace
