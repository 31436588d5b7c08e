// Adding matrix entries to 80-bit and binary128 cells: the shortcut for zero
// entries must leave every cell bit for bit as the plain addition would,
// signs of zero included.
#include <gtest/gtest.h>

#include <limits>

#include "devices/support/CellAddition.h"
#include "testsupport/SameBits.h"

namespace cell_addition_test {

template <class Cell, class T> void expectAsPlainAddition() {
  const double inf = std::numeric_limits<double>::infinity();
  const Cell cells[] = {Cell(0), -Cell(0), Cell(2.5), Cell(-1e-300)};
  const T values[] = {T(0), -T(0), T(3), T(-1e-310)};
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
  const Real80 extended[] = {-Real80(0), Real80(0), -std::numeric_limits<Real80>::denorm_min()};
  EXPECT_TRUE(cellIsNegativeZero(&extended[0]));
  EXPECT_FALSE(cellIsNegativeZero(&extended[1]));
  EXPECT_FALSE(cellIsNegativeZero(&extended[2]));
  const Quad quad[] = {-Quad(0), Quad(0), -FLT128_DENORM_MIN};
  EXPECT_TRUE(cellIsNegativeZero(&quad[0]));
  EXPECT_FALSE(cellIsNegativeZero(&quad[1]));
  EXPECT_FALSE(cellIsNegativeZero(&quad[2]));
}

} // namespace cell_addition_test
