// Point layouts: every column and every vector's first column read back as
// given, whether the columns are in vector order (kept as a count alone) or
// not; a layout matches the columns it was made from and no others; a copy at
// another width keeps the columns.
#include "platform/results/PointLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case lists the columns of a point and the answers expected from a layout built on them, and
// one test runs them all. It reads the layout back, checks which column lists it matches, then
// builds a second layout from the first at another width and repeats the reads on that.
struct LayoutCase {
  const char* label;
  std::vector<PointColumn> columns;
  std::size_t width;
  std::size_t vectorCount;
  // An entry is a position in columns, not an offset, and -1 means no column. With {0, 0, 2}, {1,
  // 2, 2}, vector 1 gives 1 although its values start at offset 2.
  std::vector<int> columnOf; // per vector, then one past the vectors
};

TEST(PointLayout, ColumnsAndFirstColumnsReadBackAsGiven) {
  // A vector in two columns answers with the earlier one: vector 0 in columns 0 and 2 gives 0.
  const LayoutCase cases[] = {
      {"real vectors in order", {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}, 3, 3, {0, 1, 2, -1}},
      {"complex vectors in order", {{0, 0, 2}, {1, 2, 2}}, 4, 2, {0, 1, -1}},
      {"in order, later vectors without columns", {{0, 0, 1}, {1, 1, 1}}, 2, 4, {0, 1, -1, -1, -1}},
      {"in order in a wider point", {{0, 0, 1}, {1, 1, 1}}, 5, 2, {0, 1, -1}},
      {"no columns", {}, 0, 2, {-1, -1, -1}},
      {"vectors out of order", {{1, 0, 1}, {0, 1, 1}, {2, 2, 1}}, 3, 3, {1, 0, 2, -1}},
      {"a gap between columns", {{0, 0, 1}, {1, 2, 1}}, 3, 2, {0, 1, -1}},
      {"mixed widths", {{0, 0, 1}, {1, 1, 2}}, 3, 2, {0, 1, -1}},
      {"a vector in two columns", {{0, 0, 1}, {1, 1, 1}, {0, 2, 1}}, 3, 2, {0, 1, -1}},
      {"a vector without a column", {{0, 0, 1}, {2, 1, 1}}, 2, 3, {0, -1, 1, -1}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    const PointLayout layout(c.columns.data(), c.columns.size(), c.width, c.vectorCount);
    EXPECT_EQ(layout.width(), c.width);
    EXPECT_EQ(layout.vectorCount(), c.vectorCount);
    ASSERT_EQ(layout.columnCount(), c.columns.size());
    for (std::size_t k = 0; k < c.columns.size(); ++k)
      EXPECT_EQ(layout.column(k), c.columns[k]) << "column " << k;
    for (std::size_t v = 0; v < c.columnOf.size(); ++v)
      EXPECT_EQ(layout.columnOf(v), c.columnOf[v]) << "vector " << v;

    EXPECT_TRUE(layout.matches(c.columns.data(), c.columns.size(), c.width));
    EXPECT_FALSE(layout.matches(c.columns.data(), c.columns.size(), c.width + 1)) << "another width";
    // With no columns there is none to drop or change, and size() - 1 would wrap around.
    if (!c.columns.empty()) {
      EXPECT_FALSE(layout.matches(c.columns.data(), c.columns.size() - 1, c.width)) << "fewer columns";
      // Just the last column differs, so a match that stopped early would miss it.
      std::vector<PointColumn> shifted = c.columns;
      shifted.back().offset += 1;
      EXPECT_FALSE(layout.matches(shifted.data(), shifted.size(), c.width)) << "a column moved";
      // Here the first column differs, while the count and the point's width stay the same.
      std::vector<PointColumn> wider = c.columns;
      wider.front().width += 1;
      EXPECT_FALSE(layout.matches(wider.data(), wider.size(), c.width)) << "a column widened";
    }

    // Only the point grows, for example from 3 to 10 values; offsets and column widths must stay
    // as they were.
    const PointLayout copy(layout, c.width + 7);
    EXPECT_EQ(copy.width(), c.width + 7);
    ASSERT_EQ(copy.columnCount(), c.columns.size());
    for (std::size_t k = 0; k < c.columns.size(); ++k)
      EXPECT_EQ(copy.column(k), c.columns[k]) << "column " << k << " of the copy";
    for (std::size_t v = 0; v < c.columnOf.size(); ++v)
      EXPECT_EQ(copy.columnOf(v), c.columnOf[v]) << "vector " << v << " of the copy";
  }
}

} // namespace
