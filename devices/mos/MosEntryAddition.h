// Adding a MOS load's matrix entries to their cells: one addition per entry,
// in entry order, so that entries sharing a cell are added to it in that
// order. The entry index is a compile-time constant at each addition, so each
// value is formed in line with no dispatch, and only for an entry whose bit is
// set. An entry that adds +0 in every load is left out: adding +0 turns a -0
// sum into +0 and leaves any other sum, so it commutes with every other
// addition and two of them act as one; one +0 is added at the end to each cell
// that had such entries. The usual multiplier of exactly 1 adds each value
// without the multiply (1 * v is v exactly in the cell's arithmetic), and a
// cell's +0 rides on one of its added entries that the load names as a fold
// target: the cell takes v + 0 in place of v, then the +0 is added no more.
// That is the same sum: v + 0 differs from v only for v = -0, and a sum
// c + v is -0 only when c and v both are.
#pragma once

#include <cstdint>
#include <utility>

// The entries a load adds (`added`) and one entry of each cell whose entries
// always add +0 (`plusZero`), bit k for entry k. At multiplier 1 the added
// entries in `foldedZero` take the +0 of their cell and only the cells in
// `unitPlusZero` take theirs apart.
struct MosEntryMasks {
  std::uint32_t added;
  std::uint32_t plusZero;
  std::uint32_t foldedZero;
  std::uint32_t unitPlusZero;
};

// Splits the entries whose bit is set in `entries` by `alwaysPlusZero`,
// keeping of the +0 entries that share a cell (the same row and column nodes)
// only the first, and gives each such cell's +0 to an added entry of the cell
// among `foldTargets` where there is one.
template <int N, class AlwaysPlusZero>
MosEntryMasks mosEntryMasks(const int (&nodes)[N][2], std::uint32_t entries, AlwaysPlusZero alwaysPlusZero,
                            std::uint32_t foldTargets) {
  MosEntryMasks masks{0, 0, 0, 0};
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
  const auto sameCell = [&nodes](int j, int k) { return nodes[j][0] == nodes[k][0] && nodes[j][1] == nodes[k][1]; };
  for (std::uint32_t zeros = masks.plusZero; zeros; zeros &= zeros - 1) {
    const int k = __builtin_ctz(zeros);
    int target = -1;
    for (int j = 0; j < N && target < 0; ++j)
      if ((masks.added & foldTargets) >> j & 1 && sameCell(j, k))
        target = j;
    if (target >= 0)
      masks.foldedZero |= std::uint32_t{1} << target;
    else
      masks.unitPlusZero |= std::uint32_t{1} << k;
  }
  return masks;
}

namespace mos_entry_addition_detail {

template <std::uint32_t FoldTargets, class Cell, bool UnitMultiplier, class ValueOf, int... K>
[[gnu::always_inline]] inline void addInOrder(const MosEntryMasks& masks, Cell* const* cells, Cell multiplier,
                                              ValueOf& valueOf, std::integer_sequence<int, K...>) {
  const auto product = [multiplier](Cell value) __attribute__((always_inline)) {
    return UnitMultiplier ? value : multiplier * value;
  };
  const std::uint32_t added = masks.added;
  const std::uint32_t folded = masks.foldedZero;
  const auto addOne = [&](auto k) __attribute__((always_inline)) {
    if (!(added >> k & 1))
      return;
    Cell value = product(static_cast<Cell>(valueOf(k)));
    if constexpr (UnitMultiplier && (FoldTargets >> k & 1))
      if (folded >> k & 1)
        value += Cell(0);
    *cells[k] += value;
  };
  (addOne(std::integral_constant<int, K>{}), ...);
  for (std::uint32_t zeros = UnitMultiplier ? masks.unitPlusZero : masks.plusZero; zeros; zeros &= zeros - 1)
    *cells[__builtin_ctz(zeros)] += product(Cell(0));
}

} // namespace mos_entry_addition_detail

// cells[k] += multiplier * valueOf(k) for the entries k in `masks.added`, in
// entry order, then cells[k] += multiplier * +0 for those in `masks.plusZero`
// (at multiplier 1 with the folds the masks were made for, whose targets
// must lie in FoldTargets). valueOf takes a std::integral_constant<int, k>.
template <int N, std::uint32_t FoldTargets, class Cell, class ValueOf>
inline void addEntries(const MosEntryMasks& masks, Cell* const* cells, double multiplier, ValueOf valueOf) {
  using namespace mos_entry_addition_detail;
  if (multiplier == 1)
    addInOrder<FoldTargets, Cell, true>(masks, cells, Cell(1), valueOf, std::make_integer_sequence<int, N>{});
  else
    addInOrder<FoldTargets, Cell, false>(masks, cells, static_cast<Cell>(multiplier), valueOf,
                                         std::make_integer_sequence<int, N>{});
}
