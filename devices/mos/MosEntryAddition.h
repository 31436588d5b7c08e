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
// c + v is -0 only when c and v both are. Where a load's cell plan holds
// (each group of its entries has a cell of its own), each cell is read once,
// takes its entries' values in entry order and is written once: the same
// additions, with the partial sums held in the cell's own format.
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
  bool cellPlan; // the entries added by cell (see MosCellPlan)
};

// Groups of entries, bit k for entry k, that share a cell in a common
// arrangement of the nodes. The first entry of a group outside `Optional`
// stands for the group: the others outside `Optional` are added with it or
// not at all, the optional ones each by its own bit.
template <std::uint32_t Optional, std::uint32_t... Groups> struct MosCellPlan {
  static constexpr std::uint32_t optional = Optional;
  // Group g; a function, since not every compiler takes an element of a
  // static member array for a template argument.
  static constexpr std::uint32_t group(int g) {
    constexpr std::uint32_t all[] = {Groups..., 0}; // the 0 gives a plan without groups an array
    return all[g];
  }
  static constexpr int groupCount = sizeof...(Groups);
};
using MosNoCellPlan = MosCellPlan<0>;

// Whether the added entries of `masks` follow the plan: each lies in a group,
// each group is added whole (but for its optional entries, which come only
// with the rest), and two added entries share a cell exactly when they share
// a group.
template <class Plan, int N> bool mosCellPlanHolds(const int (&nodes)[N][2], const MosEntryMasks& masks) {
  const std::uint32_t added = masks.added;
  std::uint32_t grouped = 0;
  int groupOf[N];
  for (int& g : groupOf)
    g = -1;
  for (int g = 0; g < Plan::groupCount; ++g) {
    const std::uint32_t group = Plan::group(g);
    const std::uint32_t required = group & ~Plan::optional;
    if (required == 0 || (added & required && (added & required) != required) ||
        (added & group & Plan::optional && !(added & required)))
      return false;
    grouped |= group;
    for (int k = 0; k < N; ++k)
      if (group >> k & 1)
        groupOf[k] = g;
  }
  if (added & ~grouped)
    return false;
  for (int j = 0; j < N; ++j)
    for (int k = j + 1; k < N; ++k)
      if (added >> j & 1 && added >> k & 1 &&
          (nodes[j][0] == nodes[k][0] && nodes[j][1] == nodes[k][1]) != (groupOf[j] == groupOf[k]))
        return false;
  return true;
}

// Splits the entries whose bit is set in `entries` by `alwaysPlusZero`,
// keeping of the +0 entries that share a cell (the same row and column nodes)
// only the first, and gives each such cell's +0 to an added entry of the cell
// among `foldTargets` where there is one.
template <int N, class AlwaysPlusZero>
MosEntryMasks mosEntryMasks(const int (&nodes)[N][2], std::uint32_t entries, AlwaysPlusZero alwaysPlusZero,
                            std::uint32_t foldTargets) {
  MosEntryMasks masks{0, 0, 0, 0, false};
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

// One group of a cell plan: the cell read once, its entries' values added in
// entry order, the sum written once.
template <std::uint32_t Group, std::uint32_t Optional, std::uint32_t FoldTargets, class Cell, bool UnitMultiplier,
          class ValueOf, int... K>
[[gnu::always_inline]] inline void addGroup(const MosEntryMasks& masks, Cell* const* cells, Cell multiplier,
                                            ValueOf& valueOf, std::integer_sequence<int, K...>) {
  constexpr int anchor = __builtin_ctz(Group & ~Optional);
  const std::uint32_t added = masks.added;
  if (!(added >> anchor & 1))
    return;
  const std::uint32_t folded = masks.foldedZero;
  Cell* const cell = cells[anchor];
  Cell sum = *cell;
  const auto addOne = [&](auto k) __attribute__((always_inline)) {
    if constexpr (Group >> k & 1) {
      if constexpr (Optional >> k & 1)
        if (!(added >> k & 1))
          return;
      Cell value = UnitMultiplier ? static_cast<Cell>(valueOf(k)) : multiplier * static_cast<Cell>(valueOf(k));
      if constexpr (UnitMultiplier && (FoldTargets >> k & 1))
        if (folded >> k & 1)
          value += Cell(0);
      sum += value;
    }
  };
  (addOne(std::integral_constant<int, K>{}), ...);
  *cell = sum;
}

template <class Plan, std::uint32_t FoldTargets, class Cell, bool UnitMultiplier, class ValueOf, int N, int... G>
[[gnu::always_inline]] inline void addByCell(const MosEntryMasks& masks, Cell* const* cells, Cell multiplier,
                                             ValueOf& valueOf, std::integer_sequence<int, G...>) {
  (addGroup<Plan::group(G), Plan::optional, FoldTargets, Cell, UnitMultiplier>(
       masks, cells, multiplier, valueOf, std::make_integer_sequence<int, N>{}),
   ...);
  for (std::uint32_t zeros = UnitMultiplier ? masks.unitPlusZero : masks.plusZero; zeros; zeros &= zeros - 1)
    *cells[__builtin_ctz(zeros)] += UnitMultiplier ? Cell(0) : multiplier * Cell(0);
}

template <int N, std::uint32_t FoldTargets, class Plan, class Cell, bool UnitMultiplier, class ValueOf>
[[gnu::always_inline]] inline void addAll(const MosEntryMasks& masks, Cell* const* cells, Cell multiplier,
                                          ValueOf& valueOf) {
  if constexpr (Plan::groupCount > 0)
    if (masks.cellPlan) {
      addByCell<Plan, FoldTargets, Cell, UnitMultiplier, ValueOf, N>(
          masks, cells, multiplier, valueOf, std::make_integer_sequence<int, Plan::groupCount>{});
      return;
    }
  addInOrder<FoldTargets, Cell, UnitMultiplier>(masks, cells, multiplier, valueOf,
                                                std::make_integer_sequence<int, N>{});
}

} // namespace mos_entry_addition_detail

// cells[k] += multiplier * valueOf(k) for the entries k in `masks.added`, in
// entry order, then cells[k] += multiplier * +0 for those in `masks.plusZero`
// (at multiplier 1 with the folds the masks were made for, whose targets
// must lie in FoldTargets), by cell where `masks.cellPlan` says Plan holds.
// valueOf takes a std::integral_constant<int, k>.
template <int N, std::uint32_t FoldTargets, class Plan = MosNoCellPlan, class Cell, class ValueOf>
inline void addEntries(const MosEntryMasks& masks, Cell* const* cells, double multiplier, ValueOf valueOf) {
  using namespace mos_entry_addition_detail;
  if (multiplier == 1)
    addAll<N, FoldTargets, Plan, Cell, true>(masks, cells, Cell(1), valueOf);
  else
    addAll<N, FoldTargets, Plan, Cell, false>(masks, cells, static_cast<Cell>(multiplier), valueOf);
}
