// Adding a device load's right-hand-side currents to their rows through groups
// made when the instance is bound. Every current the load can form against a
// terminal row has a fixed slot, numbered in the order the load forms them;
// the slots of the terminal rows on one node form one group, in slot order.
// The load writes its currents into their slots, then each group's row is
// read once, its slots are added to it in a register in slot order, and it is
// written once. An 80-bit register holds the row's own format, so each row
// ends bit for bit as with one addition per current in the order formed. A
// grouped slot the load did not form holds -0, which leaves every sum as it
// is (x + -0 is x for every x, -0 included): the groups need not change with
// the mode, and the additions run without tests of which currents were made.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

// alias[k] is the first of the terminal rows that is the same row as rows[k]
// (terminals on one node share a row).
template <int Rows> void aliasRhsRows(const std::int32_t (&rows)[Rows], std::uint8_t (&alias)[Rows]) {
  for (int k = 0; k < Rows; ++k) {
    int first = 0;
    while (rows[first] != rows[k])
      ++first;
    alias[k] = static_cast<std::uint8_t>(first);
  }
}

// Group n adds slots[start .. end[n]) to terminal row row[n], start being the
// previous group's end (0 for the first).
template <int Slots> struct RhsSlotGroups {
  std::uint8_t count;
  std::uint8_t row[Slots];
  std::uint8_t end[Slots];
  std::uint8_t slots[Slots];
};

// Groups the slots whose bit is set in `slots`: slotRow[k] is slot k's
// terminal row, alias[r] the first terminal row on row r's node.
template <int Slots, int Rows>
void groupRhsSlots(const std::uint8_t (&slotRow)[Slots], const std::uint8_t (&alias)[Rows], std::uint32_t slots,
                      RhsSlotGroups<Slots>& groups) {
  groups.count = 0;
  int filled = 0;
  for (int r = 0; r < Rows; ++r) {
    if (alias[r] != r)
      continue;
    const int start = filled;
    for (int k = 0; k < Slots; ++k)
      if ((slots >> k & 1) && alias[slotRow[k]] == r)
        groups.slots[filled++] = static_cast<std::uint8_t>(k);
    if (filled == start)
      continue;
    groups.row[groups.count] = static_cast<std::uint8_t>(r);
    groups.end[groups.count++] = static_cast<std::uint8_t>(filled);
  }
}

// Whether the groups are, in order, the first groups.count of the slot sets
// Plan (bit k for slot k), as RhsSlotCurrents::addPlanned takes them.
template <std::uint32_t... Plan, int Slots> bool rhsGroupsFollow(const RhsSlotGroups<Slots>& groups) {
  constexpr std::uint32_t plan[] = {Plan..., 0};
  if (groups.count > static_cast<int>(sizeof...(Plan)))
    return false;
  int start = 0;
  for (int n = 0; n < groups.count; ++n) {
    std::uint32_t slots = 0;
    for (int k = start; k < groups.end[n]; ++k)
      slots |= std::uint32_t{1} << groups.slots[k];
    if (slots != plan[n])
      return false;
    start = groups.end[n];
  }
  return true;
}

// One load's currents in their slots, -0 until formed.
template <class T, int Slots> class RhsSlotCurrents {
  static_assert(Slots <= 32, "the formed slots are kept in 32 bits");

public:
  // Copied from a table of -0 rather than stored one by one: the compiler
  // makes a block copy of it.
  RhsSlotCurrents() { std::memcpy(values_, kUnformed.data(), sizeof values_); }

  // Only the slots from `unformedFrom` on start at -0, for a load that forms
  // every grouped slot before it in each evaluation: the others are written
  // before any group reads them, so filling them would be wasted stores.
  explicit RhsSlotCurrents(int unformedFrom) {
    for (int k = unformedFrom; k < Slots; ++k)
      values_[k] = -T(0);
  }

  void set(int slot, T current) {
    values_[slot] = current;
    formed_ |= std::uint32_t{1} << slot;
  }

  // rhs[rows[r]] += multiplier * current for the grouped slots, in slot
  // order within each row. The usual multiplier of exactly 1 adds each slot
  // without the multiply (1 * v is v exactly in the row's format); another
  // adds only the formed slots, since its product with -0 need not be -0.
  template <class Cell, int Rows>
  void addTo(Cell* rhs, const std::int32_t (&rows)[Rows], const RhsSlotGroups<Slots>& groups, Cell multiplier) const {
    if (multiplier == 1)
      addEach<false>(rhs, rows, groups, [](Cell v) { return v; });
    else
      addEach<true>(rhs, rows, groups, [multiplier](Cell v) { return multiplier * v; });
  }

  // addTo at multiplier 1 for groups that follow Plan (rhsGroupsFollow): the
  // same additions, with each group's slots known at compile time rather
  // than read from the groups.
  template <std::uint32_t... Plan, class Cell, int Rows>
  void addPlanned(Cell* rhs, const std::int32_t (&rows)[Rows], const RhsSlotGroups<Slots>& groups) const {
    int n = 0;
    ((n < groups.count ? addGroup<Plan>(rhs + rows[groups.row[n++]]) : void()), ...);
  }

private:
  template <std::uint32_t Group, class Cell> void addGroup(Cell* cell) const {
    Cell sum = *cell;
    [&]<int... K>(std::integer_sequence<int, K...>) {
      ((Group >> K & 1 ? void(sum += static_cast<Cell>(values_[K])) : void()), ...);
    }(std::make_integer_sequence<int, Slots>{});
    *cell = sum;
  }

  template <bool FormedOnly, class Cell, int Rows, class Product>
  void addEach(Cell* rhs, const std::int32_t (&rows)[Rows], const RhsSlotGroups<Slots>& groups,
               Product product) const {
    // Every group holds at least one slot, so each is added without a test
    // before its first.
    const std::uint8_t* slot = groups.slots;
    for (int n = 0; n < groups.count; ++n) {
      const std::uint8_t* const end = groups.slots + groups.end[n];
      Cell* const cell = rhs + rows[groups.row[n]];
      Cell sum = *cell;
      do
        if (!FormedOnly || (formed_ >> *slot & 1))
          sum += product(static_cast<Cell>(values_[*slot]));
      while (++slot != end);
      *cell = sum;
    }
  }

  static constexpr std::array<T, Slots> kUnformed = [] {
    std::array<T, Slots> values{};
    for (T& value : values)
      value = -T(0);
    return values;
  }();

  T values_[Slots];
  std::uint32_t formed_ = 0;
};
