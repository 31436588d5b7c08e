// Point layouts, with tables only when the columns are not in vector order.
#include "platform/results/PointLayout.h"

#include <algorithm>

namespace {

// Whether column k is vector k at k * step, for every k.
bool inVectorOrder(const PointColumn* columns, std::size_t count, std::uint32_t step) {
  // No columns at all count as in order, so an empty layout needs no tables. Widths 1 then 2 fail
  // at the second column, since step is the first one's width.
  for (std::size_t k = 0; k < count; ++k)
    if (columns[k] != PointColumn{static_cast<int>(k), static_cast<std::uint32_t>(k * step), step})
      return false;
  return true;
}

} // namespace

PointLayout::PointLayout(const PointColumn* columns, std::size_t columnCount, std::size_t width,
                         std::size_t vectorCount)
    : columnCount_(columnCount), width_(width), vectorCount_(vectorCount),
      step_(columnCount > 0 ? columns[0].width : 1) {
  if (inVectorOrder(columns, columnCount, step_))
    return;
  // Built in full before it becomes const and shared by copies of the layout.
  auto tables = std::make_shared<Tables>();
  tables->columns.assign(columns, columns + columnCount);
  // Columns of vectors 2, 0, 2 in a group of 4 give 1, -1, 0, -1: the first column of a vector
  // wins.
  tables->columnOf.assign(vectorCount, -1);
  for (std::size_t k = 0; k < columnCount; ++k)
    if (int& column = tables->columnOf[static_cast<std::size_t>(columns[k].vectorIndex)]; column < 0)
      column = static_cast<int>(k);
  tables_ = std::move(tables);
}

PointLayout::PointLayout(const PointLayout& other, std::size_t width) : PointLayout(other) { width_ = width; }

bool PointLayout::matches(const PointColumn* columns, std::size_t columnCount, std::size_t width) const {
  if (width != width_ || columnCount != columnCount_)
    return false;
  if (tables_)
    return std::equal(columns, columns + columnCount, tables_->columns.begin());
  // step_ must agree too, as columns of another width can be in order by themselves. The vector
  // count is not compared.
  return columnCount == 0 || (columns[0].width == step_ && inVectorOrder(columns, columnCount, step_));
}
