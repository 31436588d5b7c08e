// Currents listed against terminal rows, some of which share a node, and
// added row by row end every row bit for bit as one addition per current in
// list order would, in 80-bit and binary128 rows, for any multiplier and with
// negative-zero rows and currents.
#include <gtest/gtest.h>


#include "devices/mos/MosRhsAddition.h"
#include "kernel/Precision.h"
#include "testsupport/SameBits.h"

namespace mos_rhs_addition_test {
namespace {

constexpr int kRows = 4;
// Terminal rows 0 and 2 share node 3, row 3 shares node 1 with row 1.
const std::int32_t kNodeOf[kRows] = {3, 1, 3, 1};
const std::uint8_t kAlias[kRows] = {0, 1, 0, 1};
constexpr int kCurrents = 7;
const int kRowOf[kCurrents] = {0, 2, 1, 3, 2, 0, 3};

struct RowCase {
  const char* label;
  double rhs[4];
  double currents[kCurrents];
  double multiplier;
};

const RowCase kCases[] = {
    {"plain sums", {0, 1, 0, 2}, {0.1, 0.2, 1e-17, -0.3, 4, 1e17, -1e17}, 1},
    {"-0 rows, +0 currents", {0, -0.0, 0, -0.0}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 1},
    {"-0 rows, mixed zeros", {0, -0.0, 0, -0.0}, {-0.0, 0.0, -0.0, -0.0, 0.0, -0.0, -0.0}, 1},
    {"order-sensitive rounding", {0, 1, 0, 0}, {1e36, -1e36, 0.5, 1, 0.5, 0.75, -1}, 1},
    {"scaled", {0, -7, 0, 1e-3}, {3, -1, 1e-20, 5, 2, -3, 0.25}, 0.5},
};

template <class Cell> void checkRowAddition() {
  for (const RowCase& c : kCases) {
    SCOPED_TRACE(c.label);
    Cell expected[4], found[4];
    for (int i = 0; i < 4; ++i)
      expected[i] = found[i] = static_cast<Cell>(c.rhs[i]);
    const Cell multiplier = static_cast<Cell>(c.multiplier);
    MosRhsAdditions<Cell, Cell, kRows> additions(kAlias);
    for (int k = 0; k < kCurrents; ++k) {
      expected[kNodeOf[kRowOf[k]]] += multiplier * static_cast<Cell>(c.currents[k]);
      additions.add(kRowOf[k], static_cast<Cell>(c.currents[k]));
    }
    additions.addTo(found, kNodeOf, multiplier);
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(sameBits(found[i], expected[i])) << "row " << i << ": " << static_cast<double>(found[i]) << " "
                                                   << static_cast<double>(expected[i]);
  }
}

TEST(MosRhsAddition, RowsEndAsWithOneAdditionPerCurrent) {
  checkRowAddition<Real80>();
  checkRowAddition<Quad>();
}

} // namespace
} // namespace mos_rhs_addition_test
