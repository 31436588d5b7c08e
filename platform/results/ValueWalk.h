// One pass over a group's blocks for the values of some of its vectors: the
// walk that gathering vectors and appending groups share. A block whose rows
// lie in the group's data file is read back once, and only when it holds a
// vector asked for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/results/ResultStore.h"

// A vector asked for, in the points of a block: the caller's slot for it and
// its place in each point.
struct WantedColumn {
  std::size_t slot;
  std::uint32_t offset;
  std::uint32_t width;
};

enum class ValueWalkEnd {
  Done,       // every block was seen
  Stopped,    // a visitor asked to stop
  Unreadable, // a block's rows could not be read back from the data file
};

constexpr std::size_t kNoSlot = ~std::size_t(0);

// Walks the blocks of `group` in order for the vectors that `slotOf` (per
// vector index) gives a slot. Values of one vector alone go to
// `loose(slot, values, count)`; a block of points holding vectors asked for
// goes to `points(values, pointCount, pointWidth, wanted)`, its wanted columns
// in the order of their offsets. A visitor returns false to stop the walk.
template <class Loose, class Points>
ValueWalkEnd walkVectorValues(const ResultGroup& group, std::span<const std::size_t> slotOf, Loose&& loose,
                              Points&& points) {
  std::vector<std::size_t> asked; // the vectors with a slot
  for (std::size_t v = 0; v < slotOf.size(); ++v)
    if (slotOf[v] != kNoSlot)
      asked.push_back(v);
  std::vector<WantedColumn> wanted;
  const PointLayout* current = nullptr;
  std::vector<double> readBack;
  for (const ValueChunk& chunk : group.chunks()) {
    if (!chunk.layout) {
      const auto v = static_cast<std::size_t>(chunk.vectorIndex);
      if (v < slotOf.size() && slotOf[v] != kNoSlot && !loose(slotOf[v], chunk.values.get(), chunk.count))
        return ValueWalkEnd::Stopped;
      continue;
    }
    const PointLayout& layout = *chunk.layout;
    if (&layout != current) {
      current = &layout;
      wanted.clear();
      // A vector's values are those of its first column in the layout.
      for (std::size_t v : asked)
        if (const int at = layout.columnOf(v); at >= 0) {
          const PointColumn column = layout.column(static_cast<std::size_t>(at));
          wanted.push_back({slotOf[v], column.offset, column.width});
        }
      std::sort(wanted.begin(), wanted.end(),
                [](const WantedColumn& a, const WantedColumn& b) { return a.offset < b.offset; });
    }
    if (wanted.empty())
      continue;
    const double* block = chunk.valuesOrRead(readBack);
    if (!block)
      return ValueWalkEnd::Unreadable;
    if (!points(block, chunk.count, layout.width(), std::span<const WantedColumn>(wanted)))
      return ValueWalkEnd::Stopped;
  }
  return ValueWalkEnd::Done;
}
