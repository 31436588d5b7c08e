// Entries added to their cells through the entry masks end every cell bit for
// bit as one addition per entry in entry order would, in 80-bit and binary128
// cells, for any multiplier, with negative-zero cells and zero entries; an
// entry that always adds +0 is added once, last, or at multiplier 1 folded
// into an added entry of its cell, to the same effect; the same holds cell by
// cell where a cell plan holds, and a plan holds only where its groups are
// the cells of the added entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "devices/mos/MosEntryAddition.h"
#include "kernel/Precision.h"
#include "testsupport/SameBits.h"

namespace mos_entry_addition_test {
namespace {

constexpr int kEntries = 6;
// Entries 0, 2, 3 and 5 share cell 0, entry 1 has cell 1, entry 4 cell 2.
const int kNodes[kEntries][2] = {{1, 1}, {1, 2}, {1, 1}, {1, 1}, {2, 1}, {1, 1}};
const int kCellOf[kEntries] = {0, 1, 0, 0, 2, 0};

struct AdditionCase {
  const char* label;
  double cells[3];
  double values[kEntries];
  double multiplier;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const AdditionCase kCases[] = {
    {"plain sums", {1, 2, 3}, {0.1, 0.2, 1e-17, -0.3, 4, 1e17}, 1},
    {"-0 cell, +0 entries", {-0.0, -0.0, -0.0}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 1},
    {"-0 cell, -0 entries", {-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0}, 1},
    {"-0 cell, mixed zeros", {-0.0, -0.0, -0.0}, {-0.0, 0.0, 0.0, -0.0, -0.0, -0.0}, 1},
    {"-0 cell, negative multiplier", {-0.0, -0.0, -0.0}, {0.0, -0.0, -0.0, 0.0, 0.0, -0.0}, -2},
    {"cancelling to zero", {0.5, 0, -0.0}, {-0.25, 0, -0.25, -0.0, -0.0, -0.0}, 1},
    {"scaled", {1e-3, -7, 0}, {3, -1, 1e-20, 5, 2, -3}, 0.5},
    {"infinite multiplier", {1, -0.0, 2}, {0, -0.0, 1, 0, 0, 2}, kInf},
    {"not-a-number entry", {1, 2, 3}, {kNaN, 1, 2, 3, 4, 5}, 3},
};

// Adds with one addition per entry in entry order.
template <class Cell> void addEachEntry(Cell (&cells)[3], const double (&values)[kEntries], double multiplier) {
  for (int k = 0; k < kEntries; ++k)
    cells[kCellOf[k]] += static_cast<Cell>(multiplier) * static_cast<Cell>(values[k]);
}

// Entry 2 shares cell 0 with entry 5 and can take its +0; entry 1 has a cell
// of its own and cannot.
constexpr std::uint32_t kFoldIntoCell0 = 0b000100u, kFoldElsewhere = 0b000010u;

// The cells as a plan: entry 5, +0 in some cases, is optional.
using CellsOfTheTest = MosCellPlan<0b100000u, 0b101101u, 0b000010u, 0b010000u>;

template <class Cell, std::uint32_t FoldTargets, class Plan> void checkMaskedAddition(bool zeroEntry5) {
  for (const AdditionCase& c : kCases) {
    SCOPED_TRACE(std::string(c.label) + " with fold targets " + std::to_string(FoldTargets));
    AdditionCase use = c;
    if (zeroEntry5)
      use.values[5] = 0.0;
    Cell expected[3], found[3];
    for (int i = 0; i < 3; ++i)
      expected[i] = found[i] = static_cast<Cell>(use.cells[i]);
    addEachEntry(expected, use.values, use.multiplier);
    MosEntryMasks masks =
        mosEntryMasks(kNodes, (1u << kEntries) - 1, [&](int k) { return zeroEntry5 && k == 5; }, FoldTargets);
    masks.cellPlan = mosCellPlanHolds<Plan>(kNodes, masks);
    EXPECT_EQ(masks.cellPlan, Plan::groupCount > 0);
    Cell* cells[kEntries];
    for (int k = 0; k < kEntries; ++k)
      cells[k] = &found[kCellOf[k]];
    addEntries<kEntries, FoldTargets, Plan>(masks, cells, use.multiplier, [&](int k) { return use.values[k]; });
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(sameBits(found[i], expected[i])) << "cell " << i << ": " << static_cast<double>(found[i]) << " "
                                                   << static_cast<double>(expected[i]);
  }
}

struct MaskCase {
  const char* label;
  std::uint32_t foldTargets;
  std::uint32_t foldedZero, unitPlusZero;
};

TEST(MosEntryAddition, MasksKeepAddedEntriesAndOnePlusZeroEntryPerCell) {
  // Entry 4 left out, entries 0 and 3 (both of cell 0) always +0; the +0 of
  // cell 0 folds only into an added entry of cell 0.
  const MaskCase cases[] = {
      {"no fold targets", 0, 0, 0b000001u},
      {"target in the cell", kFoldIntoCell0, kFoldIntoCell0, 0},
      {"target in another cell", kFoldElsewhere, 0, 0b000001u},
      {"target left out", 0b010000u, 0, 0b000001u},
      {"target that is itself +0", 0b001000u, 0, 0b000001u},
      {"the first of two targets", 0b100100u, 0b000100u, 0},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.label);
    const MosEntryMasks masks =
        mosEntryMasks(kNodes, 0b101111u, [](int k) { return k == 3 || k == 0; }, c.foldTargets);
    EXPECT_EQ(masks.added, 0b100110u);
    EXPECT_EQ(masks.plusZero, 0b000001u);
    EXPECT_EQ(masks.foldedZero, c.foldedZero);
    EXPECT_EQ(masks.unitPlusZero, c.unitPlusZero);
  }
}

template <class Cell, class Plan> void checkEachFoldWith() {
  for (bool zeroEntry5 : {false, true}) {
    checkMaskedAddition<Cell, 0, Plan>(zeroEntry5);
    checkMaskedAddition<Cell, kFoldIntoCell0, Plan>(zeroEntry5);
    checkMaskedAddition<Cell, kFoldElsewhere, Plan>(zeroEntry5);
  }
}

template <class Cell> void checkEachFold() {
  checkEachFoldWith<Cell, MosNoCellPlan>();
  checkEachFoldWith<Cell, CellsOfTheTest>();
}

TEST(MosEntryAddition, MaskedSumsMatchOneAdditionPerEntry80Bit) { checkEachFold<Real80>(); }

TEST(MosEntryAddition, MaskedSumsMatchOneAdditionPerEntryBinary128) { checkEachFold<Quad>(); }

TEST(MosEntryAddition, EntriesOutsideTheMasksAreNotTouched) {
  const MosEntryMasks masks{0b000010u, 0, 0, 0, false};
  Real80 other = 1;
  Real80* cells[kEntries] = {nullptr, &other, nullptr, nullptr, nullptr, nullptr};
  const double values[kEntries] = {1, 2, 3, 4, 5, 6};
  addEntries<kEntries, 0>(masks, cells, 1.0, [&](int k) { return values[k]; });
  EXPECT_EQ(other, 3);
}

TEST(MosEntryAddition, CellPlanHoldsOnlyWhereItsGroupsAreTheCells) {
  const int apart[kEntries][2] = {{1, 1}, {1, 2}, {1, 1}, {1, 1}, {2, 1}, {1, 1}};
  const int twoGroupsInOneCell[kEntries][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {2, 1}, {1, 1}};
  const int oneGroupInTwoCells[kEntries][2] = {{1, 1}, {1, 2}, {1, 1}, {2, 2}, {2, 1}, {1, 1}};
  const struct {
    const char* label;
    const int (&nodes)[kEntries][2];
    std::uint32_t added;
    bool holds;
  } cases[] = {
      {"every entry", apart, 0b111111u, true},
      {"without the optional entry", apart, 0b011111u, true},
      {"a whole group left out", apart, 0b101101u, true},
      {"nothing added", apart, 0, true},
      {"a group in part", apart, 0b111011u, false},
      {"the optional entry without its group", apart, 0b100010u, false},
      {"two groups in one cell", twoGroupsInOneCell, 0b111111u, false},
      {"one group in two cells", oneGroupInTwoCells, 0b111111u, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const MosEntryMasks masks{c.added, 0, 0, 0, false};
    EXPECT_EQ(mosCellPlanHolds<CellsOfTheTest>(c.nodes, masks), c.holds);
  }
  const MosEntryMasks beyond{0b1000000u, 0, 0, 0, false};
  EXPECT_FALSE((mosCellPlanHolds<CellsOfTheTest, 7>({{1, 1}, {1, 2}, {1, 1}, {1, 1}, {2, 1}, {1, 1}, {3, 3}}, beyond)))
      << "an added entry outside every group";
}

} // namespace
} // namespace mos_entry_addition_test
