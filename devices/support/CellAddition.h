// Adding a load's matrix entries to their cells. An 80-bit or binary128 cell
// is costly to read and write, and adding a zero leaves every cell but a
// negative zero as it was, so a zero entry touches the cell only in that case.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/Precision.h"

// Whether a cell holds -0, read from its bytes: the sign bit set, every
// other bit of the value clear.
inline bool cellIsNegativeZero(const Real80* cell) {
  return real80Significand(*cell) == 0 && real80SignExponent(*cell) == 0x8000;
}
inline bool cellIsNegativeZero(const Quad* cell) {
  std::uint64_t low, high;
  std::memcpy(&low, cell, sizeof low);
  std::memcpy(&high, reinterpret_cast<const unsigned char*>(cell) + 8, sizeof high);
  return low == 0 && high == 0x8000000000000000ULL;
}

inline bool signOf(double x) { return std::signbit(x); }
inline bool signOf(Real80 x) { return std::signbit(x); }
inline bool signOf(Quad x) { return signbitq(x) != 0; }

// *cell += multiplier * value in the cell's arithmetic, with the same result
// when value is a zero and the multiplier finite: their product is then a
// zero, which changes a -0 cell to +0 when it is +0 and no other cell.
template <class Cell, class T> inline void addToCell(Cell* cell, double multiplier, T value) {
  if (value == 0 && std::isfinite(multiplier)) {
    if (signOf(value) == std::signbit(multiplier) && cellIsNegativeZero(cell))
      *cell = 0;
    return;
  }
  *cell += static_cast<Cell>(multiplier) * static_cast<Cell>(value);
}
// addToCell with a multiplier of 1, without the multiplication: the product
// 1 * value is value exactly, so the cell ends the same.
template <class Cell, class T> inline void addToCell(Cell* cell, T value) {
  if (value == 0) {
    if (!signOf(value) && cellIsNegativeZero(cell))
      *cell = 0;
    return;
  }
  *cell += static_cast<Cell>(value);
}
