// The setup steps of the partitioned load: collection of the load table,
// state assignment, the binding passes, padding rows, element reservation and
// the partition listing.
#include <gtest/gtest.h>

#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/partition/MPSetupData.h"
#include "devices/partition/PartitionBuild.h"
#include "devices/tests/PartitionTestCircuit.h"
#include "platform/support/CacheLineSize.h"

using namespace partition_test;

namespace {

// Names come out in table order, so one comparison checks both which instances were collected and
// how they are ordered.
std::vector<std::string> tableNames(Circuit* circuit) {
  std::vector<std::string> names;
  for (const InstanceInfo& entry : CKTmpSetupData(circuit)->instanceTable)
    names.emplace_back(entry.instance->name);
  return names;
}

// Instances are added so that each rule shows: the two "PR" models come before "PD", d2 is
// excluded by its flag, and the "PW" instance is left out through its device.
TEST(PartitionBuildTest, CollectionTakesLoadableInstancesInLoadOrderIntoPartitionZero) {
  PartitionCircuit c(3);
  DEVmodel* m1 = c.addModel("PR", "m1");
  DEVmodel* m2 = c.addModel("PR", "m2");
  DEVmodel* md = c.addModel("PD", "md");
  DEVmodel* mw = c.addModel("PW", "mw");
  DEVinstance* r1 = c.addInstance(m1, "r1", 1, 2);
  c.addInstance(m1, "r2", 2, 3);
  c.addInstance(m2, "r3", 3, 0);
  c.addInstance(md, "d1");
  DEVinstance* excluded = c.addInstance(md, "d2");
  excluded->excludedFromLoad = 1;
  c.addInstance(mw, "w1");
  // A leftover partition number, which collection has to overwrite with 0.
  r1->loadPartition = 5;

  EXPECT_EQ(CKTmpCollectInstances(c), 0);
  EXPECT_EQ(tableNames(c), (std::vector<std::string>{"r1", "r2", "r3", "d1"}));
  MPSetupData* setup = CKTmpSetupData(c);
  EXPECT_EQ(setup->instanceTable[0].device, &testDevices().pr);
  EXPECT_EQ(setup->instanceTable[3].device, &testDevices().pd);
  EXPECT_EQ(setup->partitionInstances.size(), 4u);
  EXPECT_EQ(setup->partitionInstances[1].instance, setup->instanceTable[1].instance);
  EXPECT_EQ(setup->workDefs[0].firstInstance, 0);
  EXPECT_EQ(setup->workDefs[0].instanceCount, 4);
  for (const InstanceInfo& entry : setup->instanceTable)
    EXPECT_EQ(entry.instance->loadPartition, 0);

  YVector<PartitionInstanceRecord> listing;
  EXPECT_EQ(CKTmpListPartitionInstances(c, listing), 0);
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[0].name, "r1");
  EXPECT_EQ(listing[3].name, "d1");
  EXPECT_EQ(listing[3].partition, 0);

  // Added last but owned by m2, so it belongs after r3 and ahead of d1. The count of 5 shows that
  // the table was rebuilt rather than appended to, which would have given 9.
  c.addInstance(m2, "r4", 1, 3);
  CKTmpCollectInstances(c);
  EXPECT_EQ(tableNames(c), (std::vector<std::string>{"r1", "r2", "r3", "r4", "d1"})) << "every setup collects anew";
  EXPECT_EQ(setup->workDefs[0].instanceCount, 5);
}

TEST(PartitionBuildTest, NothingLoadableGivesAnEmptyTable) {
  PartitionCircuit c(2);
  c.addInstance(c.addModel("PW", "mw"), "w1");
  c.addInstance(c.addModel("PR", "mr"), "r1", 1, 2)->excludedFromLoad = 1;
  CKTmpCollectInstances(c);
  MPSetupData* setup = CKTmpSetupData(c);
  EXPECT_EQ(setup->instanceTable.size(), 0u);
  EXPECT_EQ(setup->workDefs[0].firstInstance, 0);
  EXPECT_EQ(setup->workDefs[0].instanceCount, 0);
  // With nothing to place, the running state counter must come back unchanged.
  int states = 3;
  EXPECT_EQ(CKTmpAssignStates(c, &states), 0);
  EXPECT_EQ(states, 3);
  YVector<PartitionInstanceRecord> listing;
  CKTmpListPartitionInstances(c, listing);
  EXPECT_EQ(listing.size(), 0u);
}

TEST(PartitionBuildTest, StatesFollowLoadOrderAndEachPartitionStartsOnACacheLine) {
  PartitionCircuit c(3);
  DEVmodel* m = c.addModel("PR", "m");
  DEVinstance* r1 = c.addInstance(m, "r1", 1, 2);
  DEVinstance* r2 = c.addInstance(m, "r2", 2, 3);
  DEVinstance* r3 = c.addInstance(m, "r3", 1, 3);
  CKTmpCollectInstances(c);

  // The counter starts at 5 and each resistor takes two states, giving 5, 7 and 9 and leaving the
  // counter at 11.
  int states = 5;
  CKTmpAssignStates(c, &states);
  EXPECT_EQ(r1->firstState, 5);
  EXPECT_EQ(r2->firstState, 7);
  EXPECT_EQ(r3->firstState, 9);
  EXPECT_EQ(states, 11) << "one partition: no rounding";

  // Moving r3 to another partition forces its first state up to a cache-line boundary. With a
  // 64-byte line there are 8 states per line, so 9 becomes 16 and the counter ends at 18. The
  // counter is set back to 5 because the call advances it.
  r3->loadPartition = 1;
  states = 5;
  CKTmpAssignStates(c, &states);
  const int statesPerLine = global_CacheLineSize / 8;
  EXPECT_EQ(r3->firstState % statesPerLine, 0);
  EXPECT_GE(r3->firstState, 9);
  // The upper limit makes sure that no more than the needed padding is added.
  EXPECT_LT(r3->firstState, 9 + statesPerLine);
  EXPECT_EQ(states, r3->firstState + 2);
}

TEST(PartitionBuildTest, BindingSkipsExcludedInstances) {
  PartitionCircuit c(4);
  DEVmodel* m = c.addModel("PR", "m");
  c.addInstance(m, "r1", 1, 2);
  c.addInstance(m, "r2", 3, 4)->excludedFromLoad = 1;
  CKTmpCollectInstances(c);
  EXPECT_EQ(CKTbindMatrix(c, 1), 0);
  MPSetupData* setup = CKTmpSetupData(c);
  // One resistor between nodes 1 and 2 registers four matrix pairs and two right-hand-side rows,
  // six entries in all.
  EXPECT_EQ(setup->usageTable.size(), 6u);
  for (auto [row, column] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, -1}, {2, -1}})
    EXPECT_NE(setup->findUsage(row, column), nullptr) << row << "," << column;
  EXPECT_EQ(setup->findUsage(3, 4), nullptr);
}

TEST(PartitionBuildTest, PaddingRowsFillTheLastCacheLineOfTheRightHandSide) {
  if (global_CacheLineSize != 64)
    GTEST_SKIP() << "cases written for a 64-byte cache line";
  struct Case {
    int equations;
    int extraRows;
  };
  // The expected padding rounds the row count up to a multiple of 4: 10 rows need 2 more to reach
  // 12, while 4 and 8 need none.
  for (const Case& k : {Case{1, 3}, Case{4, 0}, Case{8, 0}, Case{10, 2}, Case{11, 1}}) {
    // The node count includes ground, so it is one higher than the number passed to the
    // constructor.
    PartitionCircuit c(k.equations - 1);
    ASSERT_EQ(c->nodeCount, k.equations);
    CKTmpBuildWriteTables(c);
    EXPECT_EQ(CKTmpSetupData(c)->extraRows, k.extraRows) << "N = " << k.equations;
  }
}

// Element reservation counts each location once, whether the devices or the
// batched elements hold it, never a right-hand-side entry or a ground pair,
// and adds what devices reserved.
TEST(PartitionBuildTest, ReservationCountsDistinctMatrixLocations) {
  PartitionCircuit c(4);
  DEVmodel* m = c.addModel("PR", "m");
  c.addInstance(m, "r1", 1, 2);
  c.addInstance(m, "r2", 2, 3);
  // With one end at ground this resistor adds only the location (3,3).
  c.addInstance(m, "r3", 3, 0);
  CKTmpCollectInstances(c);
  CKTbindMatrix(c, 1);
  CKTmpBuildWriteTables(c);
  int handle = -1;
  // Lies across the same nodes as r1, so its four locations are already counted. The next
  // capacitor shares only (3,3) with the resistors and adds three new ones.
  devif_AddCapacitor(c, 1, 2, 1e-12, &handle, "c1");
  devif_AddCapacitor(c, 3, 4, 1e-12, &handle, "c2");
  CKTcapBuild(c, false);
  // Reserved by request rather than by location, so these five are added on top of the distinct
  // count without any check for overlap.
  devif_ReserveElements(c, 5);

  EXPECT_EQ(CKTmpReserveElements(c), 0);
  // Devices: (1,1) (1,2) (2,1) (2,2) (2,3) (3,2) (3,3); capacitors add (3,4) (4,3) (4,4).
  EXPECT_EQ(c.solver->reservedCount, 10 + 5);
  // The matrix size excludes ground, so four nodes give 4.
  EXPECT_EQ(c.solver->reservedSize, 4);
}

// A solver that cannot reserve is not an error: the step still returns 0, and the count of -1
// shows that no reservation was made.
TEST(PartitionBuildTest, NoReservationWhenTheSolverCannotReserve) {
  PartitionCircuit c(2);
  c.solver->reservable = false;
  c.addInstance(c.addModel("PR", "m"), "r1", 1, 2);
  CKTmpCollectInstances(c);
  CKTbindMatrix(c, 1);
  EXPECT_EQ(CKTmpReserveElements(c), 0);
  EXPECT_EQ(c.solver->reservedCount, -1);
}

} // namespace
