// Where each vector's values lie in the points of a block of points. Blocks
// of one writer share their layout. A large run lays out millions of
// vectors, nearly always vector k in column k and the columns one after the
// other at one width: such a layout keeps no tables, only their count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A vector's place in each point of a block of points: `width` values (one
// real, two complex) from `offset`.
struct PointColumn {
  int vectorIndex = -1;
  std::uint32_t offset = 0;
  std::uint32_t width = 1;

  bool operator==(const PointColumn&) const = default;
};

class PointLayout {
public:
  // The layout of points of `width` values with these columns, in a group
  // of `vectorCount` vectors; every column's vector index is below it.
  PointLayout(const PointColumn* columns, std::size_t columnCount, std::size_t width, std::size_t vectorCount);
  // The same columns in points of `width` values (the tables are shared).
  PointLayout(const PointLayout& other, std::size_t width);

  std::size_t width() const { return width_; } // values per point
  std::size_t columnCount() const { return columnCount_; }
  PointColumn column(std::size_t k) const {
    return tables_ ? tables_->columns[k]
                   : PointColumn{static_cast<int>(k), static_cast<std::uint32_t>(k * step_), step_};
  }
  // The vectors the layout was made for: those that columnOf answers for.
  std::size_t vectorCount() const { return vectorCount_; }
  // The first column of vector `v`; -1 none (also for a vector made later).
  int columnOf(std::size_t v) const {
    if (v >= vectorCount_)
      return -1;
    return tables_ ? tables_->columnOf[v] : v < columnCount_ ? static_cast<int>(v) : -1;
  }
  // Whether points of `width` values with these columns have this layout.
  bool matches(const PointColumn* columns, std::size_t columnCount, std::size_t width) const;

private:
  struct Tables {
    std::vector<PointColumn> columns;
    std::vector<int> columnOf; // per vector index
  };

  std::shared_ptr<const Tables> tables_; // null: column k is vector k at k * step_
  std::size_t columnCount_ = 0;
  std::size_t width_ = 0;
  std::size_t vectorCount_ = 0;
  std::uint32_t step_ = 1;
};
