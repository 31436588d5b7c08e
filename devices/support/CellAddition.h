// Adding a load's matrix entries to their cells. An 80-bit or binary128 cell
// is costly to read and write, and adding a zero leaves every cell but a
// negative zero as it was, so a zero entry touches the cell only in that case.
// An 80-bit cell still as the clear left it, +0, takes a normal double entry
// by integer stores.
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

// Whether an 80-bit cell holds +0, as the clear leaves it: its ten value
// bytes are zero. +0 plus a value other than a zero is that value, so such a
// cell can take the value by a store. The value bytes are read as the 8- and
// 2-byte words they are: a read of all sixteen would be handed on to the x87
// load of a cell that is not clear through the stack, a 10-byte load of two
// 8-byte stores, which waits until both stores are done.
inline bool cellStillClear(const Real80* cell) {
  return (real80Significand(*cell) | real80SignExponent(*cell)) == 0;
}

// *cell += value, bit for bit, for a normal double value. A cell still clear
// takes its 80-bit image by two integer stores, formed from the double's
// bits (its significand with the integer bit made explicit, its exponent
// rebiased), rather than by an x87 load, add and store.
inline void stampNormalCell(Real80* cell, double value) {
  if (!cellStillClear(cell)) {
    *cell += static_cast<Real80>(value);
    return;
  }
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7ffu;
  const std::uint64_t significand = (bits << 11) | (std::uint64_t{1} << 63);
  const std::uint16_t signExponent =
      static_cast<std::uint16_t>(((bits >> 48) & 0x8000u) | (exponent + 16383u - 1023u));
  unsigned char* bytes = reinterpret_cast<unsigned char*>(cell);
  std::memcpy(bytes, &significand, sizeof significand);
  std::memcpy(bytes + sizeof significand, &signExponent, sizeof signExponent);
}

// *cell += value, bit for bit: zeros, subnormals and values that are not
// finite go through the x87 unit, normal values through stampNormalCell.
inline void stampCell(Real80* cell, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7ffu;
  if (exponent == 0 || exponent == 0x7ffu) {
    *cell += static_cast<Real80>(value);
    return;
  }
  stampNormalCell(cell, value);
}
