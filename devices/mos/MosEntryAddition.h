// Adding a MOS load's matrix entries to their cells: one addition per entry,
// in entry order, so that entries sharing a cell are added to it in that
// order. The entry index is a compile-time constant at each addition, so each
// value is formed in line with no dispatch, and only for an entry whose bit is
// set. An entry that adds +0 in every load is left out: adding +0 turns a -0
// sum into +0 and leaves any other sum, so it commutes with every other
// addition and two of them act as one; one +0 is added at the end to each cell
// that had such entries. The usual multiplier of exactly 1 adds each value
// without the multiply (1 * v is v exactly in the cell's arithmetic).
#pragma once

#include <cstdint>
#include <utility>

// The entries a load adds (`added`) and one entry of each cell whose entries
// always add +0 (`plusZero`), bit k for entry k.
struct MosEntryMasks {
  std::uint32_t added;
  std::uint32_t plusZero;
};

// Splits the entries whose bit is set in `entries` by `alwaysPlusZero`,
// keeping of the +0 entries that share a cell (the same row and column nodes)
// only the first.
template <int N, class AlwaysPlusZero>
MosEntryMasks mosEntryMasks(const int (&nodes)[N][2], std::uint32_t entries, AlwaysPlusZero alwaysPlusZero) {
  MosEntryMasks masks{0, 0};
  for (int k = 0; k < N; ++k) {
    if (!(entries >> k & 1))
      continue;
    if (!alwaysPlusZero(k)) {
      masks.added |= std::uint32_t{1} << k;
      continue;
    }
    bool seen = false;
    for (int j = 0; j < k; ++j)
      seen = seen || ((masks.plusZero >> j & 1) && nodes[j][0] == nodes[k][0] && nodes[j][1] == nodes[k][1]);
    if (!seen)
      masks.plusZero |= std::uint32_t{1} << k;
  }
  return masks;
}

namespace mos_entry_addition_detail {

template <class Cell, bool UnitMultiplier, class ValueOf, int... K>
[[gnu::always_inline]] inline void addInOrder(const MosEntryMasks& masks, Cell* const* cells, Cell multiplier,
                                              ValueOf& valueOf, std::integer_sequence<int, K...>) {
  const auto product = [multiplier](Cell value) __attribute__((always_inline)) {
    return UnitMultiplier ? value : multiplier * value;
  };
  const std::uint32_t added = masks.added;
  const auto addOne = [&](auto k) __attribute__((always_inline)) {
    if (added >> k & 1)
      *cells[k] += product(static_cast<Cell>(valueOf(k)));
  };
  (addOne(std::integral_constant<int, K>{}), ...);
  for (std::uint32_t zeros = masks.plusZero; zeros; zeros &= zeros - 1)
    *cells[__builtin_ctz(zeros)] += product(Cell(0));
}

} // namespace mos_entry_addition_detail

// cells[k] += multiplier * valueOf(k) for the entries k in `masks.added`, in
// entry order, then cells[k] += multiplier * +0 for those in `masks.plusZero`.
// valueOf takes a std::integral_constant<int, k>.
template <int N, class Cell, class ValueOf>
inline void addEntries(const MosEntryMasks& masks, Cell* const* cells, double multiplier, ValueOf valueOf) {
  using namespace mos_entry_addition_detail;
  if (multiplier == 1)
    addInOrder<Cell, true>(masks, cells, Cell(1), valueOf, std::make_integer_sequence<int, N>{});
  else
    addInOrder<Cell, false>(masks, cells, static_cast<Cell>(multiplier), valueOf,
                            std::make_integer_sequence<int, N>{});
}
