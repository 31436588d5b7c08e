// Adding a MOS load's right-hand-side currents to their rows, grouped by row:
// the load lists its currents in the order it forms them, each against one of
// its terminal rows, and the list is then added row by row, each row read
// once, its currents added to it in a register in list order, and written
// once. Terminal rows that share a node (a terminal without series
// resistance, or two terminals on one node) share one group. An 80-bit
// register holds the row's own format, so every partial sum rounds as it
// would in memory and each row ends bit for bit as with one addition per
// current.
#pragma once

#include <cassert>
#include <cstdint>

// `alias[k]` is the first terminal row whose node is that of row k; the
// list holds at most 32 currents.
template <class Cell, class T, int Rows> class MosRhsAdditions {
public:
  explicit MosRhsAdditions(const std::uint8_t (&alias)[Rows]) : alias_(alias) {}

  void add(int row, T current) {
    assert(count_ < 32);
    members_[alias_[row]] |= std::uint32_t{1} << count_;
    currents_[count_++] = current;
  }

  // rhs[rows[k]] += multiplier * current for the listed currents, in list
  // order within each row. The usual multiplier of exactly 1 adds each
  // current without the multiply (1 * v is v exactly in the row's format).
  void addTo(Cell* rhs, const std::int32_t (&rows)[Rows], Cell multiplier) const {
    if (multiplier == 1)
      addEach(rhs, rows, [](Cell v) { return v; });
    else
      addEach(rhs, rows, [multiplier](Cell v) { return multiplier * v; });
  }

private:
  template <class Product> void addEach(Cell* rhs, const std::int32_t (&rows)[Rows], Product product) const {
    for (int k = 0; k < Rows; ++k) {
      std::uint32_t members = members_[k];
      if (!members)
        continue;
      Cell* const cell = rhs + rows[k];
      Cell sum = *cell;
      do {
        sum += product(static_cast<Cell>(currents_[__builtin_ctz(members)]));
        members &= members - 1;
      } while (members);
      *cell = sum;
    }
  }

  const std::uint8_t (&alias_)[Rows];
  std::uint32_t members_[Rows] = {};
  T currents_[32];
  int count_ = 0;
};
