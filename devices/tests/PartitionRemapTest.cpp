// The equation remap of the load partition: the partition's rows right after
// ground, right-hand-side rows first when that fills its last cache line
// better, unwritten rows last; nodes, instances and the usage table follow.
#include <gtest/gtest.h>

#include "kernel/NodeTable.h"
#include "devices/partition/EquationRemap.h"
#include "devices/partition/MPSetupData.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/partition/PartitionBuild.h"
#include "devices/tests/PartitionTestCircuit.h"
#include "platform/support/CacheLineSize.h"

using namespace partition_test;

namespace {

// Nodes are named after their first numbers, so a lookup by name still finds a node once the remap
// has changed its number. A name that is not found gives -1, which matches no expected number.
int numberOf(Circuit* circuit, int oldNumber) {
  CKTnode* node = nullptr;
  CKTfindNodeByName(circuit, &node, std::to_string(oldNumber).c_str());
  return node ? node->number : -1;
}

// Registers diagonal elements of `matrixRows` and right-hand-side entries of
// `rhsRows` for partition 0.
void registerRows(Circuit* circuit, const std::vector<int>& matrixRows, const std::vector<int>& rhsRows) {
  // Pass 1 registers the use of an element, so these calls fill the usage table from which the
  // remap picks its order.
  for (int row : matrixRows)
    devif_MakeElementMP(circuit, row, row, 0, 1, "PR", 0);
  // Partition comes before row here, the reverse of the element call above.
  for (int row : rhsRows)
    devif_GetRhsIndexMP(circuit, 0, row, 1);
}

// The row lists hold old numbers, while endRow is a new number, one past the last row of the
// partition.
struct RemapCase {
  const char* what;
  int nodes;
  std::vector<int> matrixRows;
  std::vector<int> rhsRows;
  std::vector<int> newNumber; // by old number, from 1
  int endRow;
};

TEST(PartitionRemapTest, PartitionRowsFollowGroundInTheirChosenOrder) {
  if (global_CacheLineSize != 64)
    GTEST_SKIP() << "cases written for a 64-byte cache line (4 entries, 3 after ground)";
  // In the labels F counts matrix rows that also have a right-hand-side entry, P those without
  // one. In the third case row 4 is the only F row and becomes 1, rows 1 to 3 shift to 2 to 4, and
  // 5 and 6 stay. In the last case row 1 has no matrix element, so it goes to the tail with
  // unwritten row 2, and endRow is 3.
  const RemapCase cases[] = {
      {"F=2 P=5 fills the line: ascending", 8, {1, 2, 3, 5, 6, 7, 8}, {3, 6}, {1, 2, 3, 8, 4, 5, 6, 7}, 8},
      {"F=3 P=3: ascending", 7, {2, 3, 4, 5, 6, 7}, {5, 6, 7}, {7, 1, 2, 3, 4, 5, 6}, 7},
      {"F=1 P=5: right-hand-side row first", 6, {1, 2, 3, 4, 5, 6}, {4}, {2, 3, 4, 1, 5, 6}, 7},
      {"F=1 P=1 and a right-hand-side-only row", 4, {3, 4}, {4, 1}, {3, 4, 2, 1}, 3},
  };
  for (const RemapCase& k : cases) {
    PartitionCircuit c(k.nodes);
    c.options().mpRemapNodes = 1;
    // The instance is never bound and adds nothing to the usage table. It sits on the first and
    // last node to show that instance nodes are renumbered too.
    DEVinstance* r1 = c.addInstance(c.addModel("PR", "m"), "r1", 1, k.nodes);
    registerRows(c, k.matrixRows, k.rhsRows);
    CKTmpBuildWriteTables(c);

    EXPECT_EQ(numberOf(c, 0), 0) << k.what;
    std::vector<int> numbers;
    for (int old = 1; old <= k.nodes; ++old)
      numbers.push_back(numberOf(c, old));
    EXPECT_EQ(numbers, k.newNumber) << k.what;
    MPSetupData* setup = CKTmpSetupData(c);
    EXPECT_EQ(setup->rhsBoundaries[0].firstRow, 0) << k.what;
    EXPECT_EQ(setup->rhsBoundaries[0].endRow, k.endRow) << k.what;
    EXPECT_EQ(fields(r1).nodes[0], k.newNumber[0]) << k.what;
    EXPECT_EQ(fields(r1).nodes[1], k.newNumber[k.nodes - 1]) << k.what;
    // The table must be keyed by the new numbers after the remap, or later lookups would miss.
    for (int row : k.matrixRows) {
      const int moved = k.newNumber[row - 1];
      EXPECT_NE(setup->findUsage(moved, moved), nullptr) << k.what << ": element of row " << row;
    }
    // Column -1 marks a right-hand-side entry.
    for (int row : k.rhsRows)
      EXPECT_NE(setup->findUsage(k.newNumber[row - 1], -1), nullptr) << k.what << ": right-hand side of row " << row;
    // A row with both kinds of entry counts twice: the first case has 7 + 2 = 9. Another size
    // would mean entries lost or duplicated by the move.
    EXPECT_EQ(setup->usageTable.size(), k.matrixRows.size() + k.rhsRows.size()) << k.what;
  }
}

TEST(PartitionRemapTest, ATypeThatCannotRenumberLeavesTheNumbersAlone) {
  PartitionCircuit c(3);
  c.options().mpRemapNodes = 1;
  c.addInstance(c.addModel("PR", "m"), "r1", 1, 3);
  // "PX" has no renumber function, and one such instance is enough to block the remap for the
  // whole circuit. Otherwise row 3, the only written one, would become 1.
  c.addInstance(c.addModel("PX", "mx"), "x1", 2, 3);
  registerRows(c, {3}, {});
  CKTmpBuildWriteTables(c);
  for (int old = 0; old <= 3; ++old)
    EXPECT_EQ(numberOf(c, old), old);
  EXPECT_NE(CKTmpSetupData(c)->findUsage(3, 3), nullptr);
}

TEST(PartitionRemapTest, NoRemapWithoutTheOption) {
  PartitionCircuit c(3);
  c.addInstance(c.addModel("PR", "m"), "r1", 1, 3);
  registerRows(c, {3}, {});
  CKTmpBuildWriteTables(c);
  EXPECT_EQ(numberOf(c, 3), 3);
}

TEST(PartitionRemapTest, ClassificationGivesEachRowItsLowestWritingPartition) {
  MPUsageEntry byTwo, byOne, byZeroAndTwo, unused, rhs;
  // Row 3 is marked by partition 2 before 0, so the lowest must win whatever the order of marking.
  // Row 4 has an entry but no mark and stays at -1, like row 0, which has no entry.
  byTwo.row = 1, byTwo.column = 2, byTwo.markUsedBy(2);
  byOne.row = 2, byOne.column = 3, byOne.markUsedBy(1);
  byZeroAndTwo.row = 3, byZeroAndTwo.column = 3, byZeroAndTwo.markUsedBy(2), byZeroAndTwo.markUsedBy(0);
  unused.row = 4, unused.column = 4;
  rhs.row = 1, rhs.column = -1;

  YVector<NodeUsage> usage(5);
  for (const MPUsageEntry* entry : {&byTwo, &byOne, &byZeroAndTwo, &unused, &rhs})
    CKTmpClassifyUsage(*entry, usage);
  const int partitions[] = {-1, 2, 1, 0, -1};
  for (int row = 0; row < 5; ++row)
    EXPECT_EQ(usage[row].partition, partitions[row]) << row;
  // The right-hand-side entry of row 1 sets the flag without disturbing partition 2, found from
  // its matrix entry.
  EXPECT_TRUE(usage[1].hasRhsEntry);
  EXPECT_FALSE(usage[2].hasRhsEntry);
}

} // namespace
