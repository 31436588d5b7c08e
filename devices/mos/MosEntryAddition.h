// Adding a MOS load's matrix entries to their cells, grouped by cell: each
// cell is read once, its entries are added to it in a register in entry
// order, and it is written once. An 80-bit register holds the cell's own
// format, so every partial sum rounds as it would in memory and the cell ends
// bit for bit as with one addition per entry, signs of zero included. The
// multiplier is widened once per load; the usual multiplier of exactly 1 adds
// each value without the multiply (1 * v is v exactly in the cell's
// arithmetic).
#pragma once

#include <cstdint>

// The entries of a stamp in groups that share a cell: group n is
// entries[start .. end[n]), start being the previous group's end (0 for the
// first), in the order the entries are added.
template <int N> struct MosEntryGroups {
  std::uint8_t count;
  std::uint8_t end[N];
  std::uint8_t entries[N];
};

// Groups the entries whose bit is set in `entries` by their (row, column)
// nodes, each group in entry order. An entry that `alwaysPlusZero` marks adds
// +0 in every load: adding +0 turns a -0 sum into +0 and leaves any other
// sum, so it commutes with every other addition and two of them act as one;
// a group keeps one of them, last.
template <int N, class AlwaysPlusZero>
void mosGroupEntries(const int (&nodes)[N][2], std::uint32_t entries, AlwaysPlusZero alwaysPlusZero,
                     MosEntryGroups<N>& groups) {
  bool placed[N] = {};
  int filled = 0;
  groups.count = 0;
  for (int first = 0; first < N; ++first) {
    if (placed[first] || !(entries >> first & 1))
      continue;
    int zero = -1;
    for (int k = first; k < N; ++k) {
      if (placed[k] || !(entries >> k & 1) || nodes[k][0] != nodes[first][0] || nodes[k][1] != nodes[first][1])
        continue;
      placed[k] = true;
      if (alwaysPlusZero(k))
        zero = k;
      else
        groups.entries[filled++] = static_cast<std::uint8_t>(k);
    }
    if (zero >= 0)
      groups.entries[filled++] = static_cast<std::uint8_t>(zero);
    groups.end[groups.count++] = static_cast<std::uint8_t>(filled);
  }
}

// cells[k] += multiplier * valueOf(k) for the grouped entries k, the cell of a
// group being that of its first entry; a group whose cell is null is skipped
// (and its values are not formed).
template <class Cell, int N, class ValueOf>
inline void addEntryGroups(const MosEntryGroups<N>& groups, Cell* const* cells, double multiplier, ValueOf valueOf) {
  // Every group holds at least one entry, so each is added without a test
  // before its first.
  const auto add = [&](auto product) {
    const std::uint8_t* entry = groups.entries;
    for (int n = 0; n < groups.count; ++n) {
      const std::uint8_t* const end = groups.entries + groups.end[n];
      Cell* const cell = cells[*entry];
      if (!cell) {
        entry = end;
        continue;
      }
      Cell sum = *cell;
      do
        sum += product(static_cast<Cell>(valueOf(*entry)));
      while (++entry != end);
      *cell = sum;
    }
  };
  if (multiplier == 1) {
    add([](Cell v) { return v; });
  } else {
    const Cell wide = static_cast<Cell>(multiplier);
    add([wide](Cell v) { return wide * v; });
  }
}
