// Adding matrix entries to 80-bit and binary128 cells: the shortcuts for zero
// entries and for cells still clear must leave every cell bit for bit as the
// plain addition would, signs of zero included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "devices/support/CellAddition.h"
#include "testsupport/SameBits.h"

namespace cell_addition_test {

// Runs a shortcut and the plain widened addition from the same starting cell and compares the
// results by their bits, since == would take +0 and -0 as equal. expectAsPlainAddition crosses
// starting cells, values and multipliers for one pair of types. The stamp test does the same for
// double values on 80-bit cells, with the padding bytes chosen through cellFrom. The test for
// negative zero checks that predicate by itself, in both wide formats.
template <class Cell, class T> void expectAsPlainAddition() {
  const double inf = std::numeric_limits<double>::infinity();
  // -0 + +0 is +0 but -0 + -0 is -0, so a zero entry can be skipped only where the cell's sign of
  // zero would survive the addition.
  const Cell cells[] = {Cell(0), -Cell(0), Cell(2.5), Cell(-1e-300)};
  const T values[] = {T(0), -T(0), T(3), T(-1e-310)};
  // Infinity times a zero entry is NaN, and -1 times +0 is -0, so the value alone does not tell
  // whether the addition changes the cell.
  const double multipliers[] = {1.0, 2.0, -1.0, 0.0, inf};
  for (Cell start : cells)
    for (T value : values)
      for (double m : multipliers) {
        Cell expected = start;
        expected += static_cast<Cell>(m) * static_cast<Cell>(value);
        Cell cell = start;
        addToCell(&cell, m, value);
        EXPECT_TRUE(sameBits(cell, expected)) << "cell " << static_cast<double>(start) << " value "
                                              << static_cast<double>(value) << " multiplier " << m;
        if (m == 1) { // the form without a multiplier
          Cell unscaled = start;
          addToCell(&unscaled, value);
          EXPECT_TRUE(sameBits(unscaled, expected)) << "cell " << static_cast<double>(start) << " value "
                                                    << static_cast<double>(value) << " without multiplier";
        }
      }
}

TEST(CellAddition, MatchesThePlainAdditionBitForBit) {
  expectAsPlainAddition<Real80, double>();
  expectAsPlainAddition<Real80, Real80>();
  expectAsPlainAddition<Quad, Quad>();
}

TEST(CellAddition, NegativeZeroIsReadFromTheBytes) {
  // The smallest negative denormal has the sign of -0 and a single significand bit set, so a check
  // that looked at the sign alone would take it for -0.
  const Real80 extended[] = {-Real80(0), Real80(0), -std::numeric_limits<Real80>::denorm_min()};
  EXPECT_TRUE(cellIsNegativeZero(&extended[0]));
  EXPECT_FALSE(cellIsNegativeZero(&extended[1]));
  EXPECT_FALSE(cellIsNegativeZero(&extended[2]));
  const Quad quad[] = {-Quad(0), Quad(0), -FLT128_DENORM_MIN};
  EXPECT_TRUE(cellIsNegativeZero(&quad[0]));
  EXPECT_FALSE(cellIsNegativeZero(&quad[1]));
  EXPECT_FALSE(cellIsNegativeZero(&quad[2]));
}

// An 80-bit cell's sixteen bytes: its value and the six bytes after it.
struct CellImage {
  Real80 value;
  std::uint16_t padding[3];
};

Real80 cellFrom(const CellImage& image) {
  unsigned char bytes[16] = {};
  // The value fills bytes 0 to 9 and the three padding words bytes 10 to 15.
  std::memcpy(bytes, &image.value, 10);
  std::memcpy(bytes + 10, image.padding, sizeof image.padding);
  Real80 cell;
  std::memcpy(&cell, bytes, sizeof bytes);
  return cell;
}

TEST(CellAddition, StampMatchesThePlainAdditionBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {1e-3, -1.5e300, 0x1p-1022, -0x1.fffffffffffffp+1023, 4.9e-324, 0.0, -0.0, inf, -inf};
  // A cell holding +0 is stored to, whatever its padding; -0 and other
  // values are added to.
  const CellImage cells[] = {{0.0L, {0, 0, 0}},       {0.0L, {0, 0, 1}},        {-0.0L, {0, 0, 0}},
                             {2.5e-3L, {0, 0, 0}},    {-1e-4000L, {0, 0, 0}}, {1e-3L / 3, {1, 2, 3}}};
  for (const CellImage& image : cells)
    for (double value : values) {
      Real80 expected = image.value;
      expected += static_cast<Real80>(value);
      Real80 cell = cellFrom(image);
      stampCell(&cell, value);
      EXPECT_TRUE(sameBits(cell, expected)) << "cell " << static_cast<double>(image.value) << " padding "
                                            << image.padding[2] << " value " << static_cast<double>(value);
      // stampNormalCell is held to the plain result for normal values only; the zeros, the
      // infinities and the subnormal 4.9e-324 stop here.
      if (!std::isnormal(value))
        continue;
      // A fresh cell, because stampCell has already changed the other one.
      Real80 normalCell = cellFrom(image);
      stampNormalCell(&normalCell, value);
      EXPECT_TRUE(sameBits(normalCell, expected)) << "normal stamp, cell " << static_cast<double>(image.value)
                                                  << " value " << value;
    }
}

} // namespace cell_addition_test
