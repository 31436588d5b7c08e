// The two-pass binding services of the partitioned load: the single partition
// that collection produces, shared elements of two partitions, and requests
// that the usage table cannot answer.
#include <gtest/gtest.h>

#include "devices/partition/MPSetupData.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/partition/PartitionBuild.h"
#include "devices/tests/PartitionTestCircuit.h"

using namespace partition_test;

namespace {

// The two passes every partition goes through. Registering notes who uses a location in the usage
// table and returns no cell for an ordinary pair. CKTmpBuildWriteTables then works out which
// locations are shared, and binding hands out the addresses.
constexpr int kRegister = 1;
constexpr int kBind = 2;

// The solver's cell is looked up only after the binding call made it.
void expectCell(PartitionCircuit& c, const Real80* bound, int row, int column) {
  // A failed ASSERT leaves this helper only, not the calling test, but it does stop the at() below
  // from throwing on a missing key.
  ASSERT_EQ(c.solver->cells.count({row, column}), 1u) << row << "," << column;
  EXPECT_EQ(bound, &c.solver->cells.at({row, column}).re) << row << "," << column;
}
void expectQuadCell(PartitionCircuit& c, const Quad* bound, int row, int column) {
  ASSERT_EQ(c.solver->quadCells.count({row, column}), 1u) << row << "," << column;
  EXPECT_EQ(bound, &c.solver->quadCells.at({row, column})) << row << "," << column;
}

// The lookup alone creates nothing, which is why it can show null before the first prepare. The
// second prepare also returns 1 and must keep the same object, or pointers already taken would
// dangle.
TEST(PartitionBindingTest, PrepareCreatesTheSetupDataOnce) {
  PartitionCircuit c(3);
  EXPECT_EQ(CKTexistingLocalData<MPSetupData>(c), nullptr);
  EXPECT_EQ(devif_PrepareMP(c), 1);
  MPSetupData* setup = CKTexistingLocalData<MPSetupData>(c);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->failedPartition, -1);
  EXPECT_GE(setup->threadCount, 1);
  // Each thread has its own work definition, even where only the first is used.
  EXPECT_EQ(setup->workDefs.size(), static_cast<std::size_t>(setup->threadCount));
  EXPECT_EQ(devif_PrepareMP(c), 1);
  EXPECT_EQ(CKTexistingLocalData<MPSetupData>(c), setup);
}

TEST(PartitionBindingTest, SinglePartitionRegistersThenGetsThePlainCellsAndRows) {
  PartitionCircuit c(3);
  c.solver->keepsQuad = true;
  EXPECT_EQ(devif_MakeElementMP(c, 1, 2, 0, kRegister, "PR", 0), nullptr);
  EXPECT_EQ(devif_MakeElementMP(c, 2, 2, 0, kRegister, "PR", 0), nullptr);
  EXPECT_EQ(devif_GetRhsIndexMP(c, 0, 2, kRegister), 2);
  EXPECT_EQ(c.solver->cells.size(), 0u) << "registration makes no matrix element";

  MPSetupData* setup = CKTmpSetupData(c);
  // Matrix pairs and right-hand-side rows share one usage table; a column of -1 marks the entry of
  // a row.
  EXPECT_EQ(setup->findUsage(1, 2)->userCount, 1);
  EXPECT_EQ(setup->findUsage(2, -1)->userCount, 1);
  // With one user per entry nothing is shared, so neither shared-write entries nor private cells
  // are needed.
  CKTmpBuildWriteTables(c);
  EXPECT_EQ(setup->writeElems.size(), 0u);
  EXPECT_EQ(setup->privateCells.size(), 0u);
  EXPECT_EQ(setup->writeRhs.size(), 0u);

  expectCell(c, devif_MakeElementMP(c, 1, 2, 0, kBind, "PR", 0), 1, 2);
  EXPECT_EQ(devif_GetRhsIndexMP(c, 0, 2, kBind), 2);
  expectQuadCell(c, devif_FindElementMP(c, 1, 2, 0), 1, 2);
}

TEST(PartitionBindingTest, GroundPairsGetTheirCellAtOnceWithoutAUsageEntry) {
  PartitionCircuit c(3);
  for (int phase : {kRegister, kBind}) {
    // Row 0 and column 0 are ground. The solver's sink cell is returned even in the register pass,
    // so callers get a writable address that has no effect on the matrix proper.
    EXPECT_EQ(devif_MakeElementMP(c, 0, 2, 0, phase, "PR", 1), &c.solver->sink.re);
    EXPECT_EQ(devif_MakeElementMP(c, 2, 0, 0, phase, "PR", 1), &c.solver->sink.re);
  }
  EXPECT_EQ(CKTmpSetupData(c)->usageTable.size(), 0u);
}

TEST(PartitionBindingTest, NoPartitionRegistersWithoutAUserAndBindsThePlainCell) {
  PartitionCircuit c(3);
  // Partition -1 means no partition: the entry is created, but its user count stays 0.
  EXPECT_EQ(devif_MakeElementMP(c, 1, 3, -1, kRegister, "PR", 0), nullptr);
  const MPUsageEntry* entry = CKTmpSetupData(c)->findUsage(1, 3);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->userCount, 0);
  CKTmpBuildWriteTables(c);
  expectCell(c, devif_MakeElementMP(c, 1, 3, -1, kBind, "PR", 0), 1, 3);
}

TEST(PartitionBindingTest, TwoPartitionsShareOneCellAndThePrivateOneOfTheSecond) {
  PartitionCircuit c(3);
  c.solver->keepsQuad = true;
  // Partition 1 registers first and twice, which shows that neither the order nor a repeat changes
  // the outcome: two users are counted and partition 0 still gets the shared cell.
  for (int partition : {1, 0, 1})
    devif_MakeElementMP(c, 1, 2, partition, kRegister, "PR", 0);
  MPSetupData* setup = CKTmpSetupData(c);
  EXPECT_EQ(setup->findUsage(1, 2)->userCount, 2) << "a partition counts once";
  CKTmpBuildWriteTables(c);
  ASSERT_EQ(setup->writeElems.size(), 1u);
  // Two users need one private cell, because the first writes straight into the matrix element.
  ASSERT_EQ(setup->privateCells.size(), 1u);
  EXPECT_EQ(setup->writeElems[0].firstPrivate, 0);
  EXPECT_EQ(setup->writeElems[0].privateCount, 1);

  expectCell(c, devif_MakeElementMP(c, 1, 2, 0, kBind, "PR", 0), 1, 2);
  EXPECT_EQ(devif_MakeElementMP(c, 1, 2, 1, kBind, "PR", 0), &setup->privateCells[0].real);
  // The shared element's address is known only once a binding call has made the cell, so it is
  // checked after the bind.
  EXPECT_EQ(setup->writeElems[0].element, &c.solver->cells.at({1, 2}).re);

  expectQuadCell(c, devif_FindElementMP(c, 1, 2, 0), 1, 2);
  // The private binary128 cells are looked at only after this call, and the address returned must
  // be the one stored at index 0.
  Quad* privateQuad = devif_FindElementMP(c, 1, 2, 1);
  ASSERT_EQ(setup->privateQuadCells.size(), 1u);
  EXPECT_EQ(privateQuad, &setup->privateQuadCells[0]);
}

// A second setup binds a new matrix: its binary128 cells, not the first
// matrix's, are handed out.
TEST(PartitionBindingTest, ANewSetupForgetsTheBinary128CellsOfTheEarlierMatrix) {
  PartitionCircuit c(3);
  c.solver->keepsQuad = true;
  for (int partition : {0, 1})
    devif_MakeElementMP(c, 1, 2, partition, kRegister, "PR", 0);
  CKTmpBuildWriteTables(c);
  devif_MakeElementMP(c, 1, 2, 0, kBind, "PR", 0);
  expectQuadCell(c, devif_FindElementMP(c, 1, 2, 0), 1, 2);

  // Keeps the first solver alive until the test ends, so the cells of the two matrices cannot
  // happen to have equal addresses. Both c.solver and the circuit's own pointer must then be moved
  // to the new one.
  std::unique_ptr<CellSolver> first(c.solver);
  c.solver = new CellSolver;
  c.solver->keepsQuad = true;
  c->solver = c.solver;
  // Rebuilding drops the remembered binary128 address but keeps the registrations, so binding can
  // follow without a new register pass.
  CKTmpBuildWriteTables(c);
  EXPECT_EQ(CKTmpSetupData(c)->writeElems[0].quadElement, nullptr);
  devif_MakeElementMP(c, 1, 2, 0, kBind, "PR", 0);
  expectQuadCell(c, devif_FindElementMP(c, 1, 2, 0), 1, 2);
}

// Requests that pass 1 did not register (or registered without a partition)
// fall back to the plain cell or row instead of reading a missing entry.
TEST(PartitionBindingTest, UnregisteredRequestsFallBackToThePlainCellOrRow) {
  PartitionCircuit c(4);
  c.solver->keepsQuad = true;
  // Without a partition the row comes back as it is, and its usage entry has no user.
  EXPECT_EQ(devif_GetRhsIndexMP(c, -1, 3, kRegister), 3);
  const MPUsageEntry* rhs = CKTmpSetupData(c)->findUsage(3, -1);
  ASSERT_NE(rhs, nullptr);
  EXPECT_EQ(rhs->userCount, 0);

  for (int partition : {0, 1})
    devif_MakeElementMP(c, 1, 2, partition, kRegister, "PR", 0);
  CKTmpBuildWriteTables(c);

  // Binding an unregistered pair creates the cell, whereas the find call for (3,4) below does not
  // create one and returns null.
  expectCell(c, devif_MakeElementMP(c, 2, 3, 0, kBind, "PR", 0), 2, 3);
  expectQuadCell(c, devif_FindElementMP(c, 2, 3, 0), 2, 3);
  EXPECT_EQ(devif_FindElementMP(c, 3, 4, 0), nullptr) << "no element, no binary128 cell";
  EXPECT_EQ(devif_GetRhsIndexMP(c, 0, 4, kBind), 4);
  EXPECT_EQ(devif_GetRhsIndexMP(c, -1, 3, kBind), 3);
  // A partition that did not register the shared pair writes the shared cell.
  expectCell(c, devif_MakeElementMP(c, 1, 2, 2, kBind, "PR", 0), 1, 2);
}

// No private row is ever assigned, so the second writer of a shared row adds
// into the row itself rather than into ground.
TEST(PartitionBindingTest, TheSecondWriterOfASharedRowWritesTheRowItself) {
  PartitionCircuit c(3);
  for (int partition : {0, 1})
    devif_GetRhsIndexMP(c, partition, 2, kRegister);
  CKTmpBuildWriteTables(c);
  MPSetupData* setup = CKTmpSetupData(c);
  // Two users of row 2 make one shared-row entry, stored at index 0, yet both partitions are given
  // row 2 when they bind.
  EXPECT_EQ(setup->writeRhs.size(), 1u);
  EXPECT_EQ(setup->findUsage(2, -1)->writeIndex, 0);
  EXPECT_EQ(devif_GetRhsIndexMP(c, 0, 2, kBind), 2);
  EXPECT_EQ(devif_GetRhsIndexMP(c, 1, 2, kBind), 2);
}

// The return value is a status of 0, not the running total; the total of 3 + 4 = 7 is kept in the
// setup data.
TEST(PartitionBindingTest, ReservedElementsAddUp) {
  PartitionCircuit c(3);
  EXPECT_EQ(devif_ReserveElements(c, 3), 0);
  EXPECT_EQ(devif_ReserveElements(c, 4), 0);
  EXPECT_EQ(CKTmpSetupData(c)->reservedElements, 7);
}

} // namespace
