// Adding a MOS load's matrix entries to their cells, with the same results as
// addToCell entry by entry, but with the multiplier tested and widened once
// per load. The usual multiplier of exactly 1 adds each value without the
// multiply: 1 * v is v exactly in the cell's arithmetic.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "devices/support/CellAddition.h"

// cells[k] += multiplier * values[k] for the entries k whose bit is set in
// `entries`, in entry order; a null cell is skipped. A zero value touches its cell only to turn a -0
// cell into +0 when the product is +0, as addToCell does.
template <class Cell, class T>
inline void addEntriesToCells(Cell* const* cells, std::uint32_t entries, double multiplier, const T* values) {
  if (!std::isfinite(multiplier)) {
    for (std::uint32_t left = entries; left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      if (Cell* const cell = cells[k])
        addToCell(cell, multiplier, values[k]);
    }
    return;
  }
  const bool multiplierSign = std::signbit(multiplier);
  const auto add = [&](auto product) {
    for (std::uint32_t left = entries; left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      Cell* const cell = cells[k];
      if (!cell)
        continue;
      if (values[k] != 0)
        *cell += product(static_cast<Cell>(values[k]));
      else if (signOf(values[k]) == multiplierSign && cellIsNegativeZero(cell))
        *cell = 0;
    }
  };
  if (multiplier == 1) {
    add([](Cell v) { return v; });
  } else {
    const Cell wide = static_cast<Cell>(multiplier);
    add([wide](Cell v) { return wide * v; });
  }
}
