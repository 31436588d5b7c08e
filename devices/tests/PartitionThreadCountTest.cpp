// The load thread count: the count asked for, capped by the processors, or the
// cores of one processor when the greedy estimate saves more than 2.0 units.
#include <gtest/gtest.h>

#include <cmath>

#include "devices/partition/LoadThreadCount.h"
#include "devices/partition/MPSetupData.h"
#include "devices/tests/PartitionTestCircuit.h"

using namespace partition_test;

namespace {

// Adds `count` weighted instances of "PW".
void addWeights(PartitionCircuit& c, int count, double weight) {
  // The weight is stored in each instance, and the DEVweight function of "PW" hands it back to the
  // estimate. A count of 0 leaves a model without instances.
  DEVmodel* m = c.addModel("PW", "mw");
  for (int i = 0; i < count; ++i)
    fields(c.addInstance(m, ("w" + std::to_string(i)).c_str())).weight = weight;
}

TEST(PartitionThreadCountTest, CountForOptionAndMachine) {
  struct Case {
    const char* what;
    int requested; // "mpNumThreads"
    int instances;
    double weight;
    LoadProcessorCounts machine;
    int expected;
  };
  // The machine is given as cores of one processor, then processors. The saving is the total
  // weight less the load of the fullest thread: ten of 1.0 over 4 cores give 10 - 3 = 7, so 4
  // threads. Two of 2.0 over 2 cores give 4 - 2 = 2, which is not more than 2.0, so one thread. A
  // positive request skips the estimate, as the first two cases have no instances at all.
  const Case cases[] = {
      {"asked for 3 of 8", 3, 0, 0.0, {4, 8}, 3},
      {"asked for 100 of 8", 100, 0, 0.0, {4, 8}, 8},
      {"ten of 1.0 over 4 cores save 7.0", 0, 10, 1.0, {4, 8}, 4},
      {"ten of 1.0 over 4 cores, 2 processors", 0, 10, 1.0, {4, 2}, 2},
      {"one core per processor saves nothing", 0, 10, 1.0, {1, 4}, 1},
      {"100 capacitors of 0.02 save 1.74", 0, 100, 0.02, {8, 16}, 1},
      {"a saving of exactly 2.0", 0, 2, 2.0, {2, 8}, 1},
      {"no weighted device", 0, 0, 0.0, {4, 8}, 1},
      {"a negative request is automatic", -3, 10, 1.0, {4, 8}, 4},
  };
  for (const Case& k : cases) {
    PartitionCircuit c(1);
    c.options().mpNumThreads = k.requested;
    addWeights(c, k.instances, k.weight);
    EXPECT_EQ(loadThreadCountFor(c, k.machine), k.expected) << k.what;
  }
}

TEST(PartitionThreadCountTest, OneThreadOnAnyMachineOnlyWhenEveryMachineGivesOne) {
  struct Case {
    const char* what;
    int requested;
    int instances;
    double weight;
    bool oneThread;
  };
  // No saving can exceed a non-negative total, so a total of 2.0 settles the answer without
  // knowing the machine. Negative weights give false although their total of -3.0 is below the
  // limit.
  const Case cases[] = {
      {"asked for 1", 1, 10, 1.0, true},
      {"asked for 2", 2, 0, 0.0, false},
      {"no weighted device", 0, 0, 0.0, true},
      {"a total of exactly 2.0", 0, 2, 1.0, true},
      {"a total just over 2.0", 0, 3, 0.7, false},
      {"ten of 1.0", -3, 10, 1.0, false},
      {"negative weights", 0, 3, -1.0, false},
  };
  const LoadProcessorCounts machines[] = {{1, 1}, {2, 2}, {4, 8}, {64, 64}};
  for (const Case& k : cases) {
    PartitionCircuit c(1);
    c.options().mpNumThreads = k.requested;
    addWeights(c, k.instances, k.weight);
    EXPECT_EQ(runsOnOneThreadOnAnyMachine(c), k.oneThread) << k.what;
    bool everyMachineGivesOne = true;
    for (const LoadProcessorCounts& machine : machines)
      everyMachineGivesOne = everyMachineGivesOne && loadThreadCountFor(c, machine) == 1;
    // The promise holds in one direction only. Three of 0.7 total 2.1 and give false, yet save at
    // most 2.1 - 0.7 = 1.4, so one thread is still chosen everywhere.
    if (k.oneThread) {
      EXPECT_TRUE(everyMachineGivesOne) << k.what;
    }
  }
}

TEST(PartitionThreadCountTest, GreedyEstimateIsTheMostLoadedThread) {
  struct Case {
    int instances;
    double weight;
    int bins;
    double makespan;
  };
  // Ten of 1.0 over 4 end at 3, 3, 2, 2; 100 of 0.02 over 8 at 13 x 0.02 at most.
  for (const Case& k : {Case{10, 1.0, 4, 3.0}, Case{100, 0.02, 8, 0.26}, Case{5, 1.0, 0, 5.0}, Case{0, 1.0, 4, 0.0}}) {
    // Zero bins are treated like one, so five of 1.0 give the full 5.0. The comparison needs a
    // tolerance because sums of 0.02 are not exact in binary.
    PartitionCircuit c(1);
    addWeights(c, k.instances, k.weight);
    EXPECT_NEAR(estimateLoadCost(c, k.bins), k.makespan, 1e-12) << k.instances << " over " << k.bins;
  }
}

TEST(PartitionThreadCountTest, ExcludedInstancesWeighToo) {
  PartitionCircuit c(1);
  addWeights(c, 3, 1.0);
  // Only the first of the three instances is excluded. With a single bin the estimate is the plain
  // sum, so leaving that one out would show as 2.0.
  c->modelLists[testDevices().database.findDevice("PW")]->instances->excludedFromLoad = 1;
  EXPECT_EQ(estimateLoadCost(c, 1), 3.0);
}

TEST(PartitionThreadCountTest, InstanceWeightComesFromTheDeviceOrIsATenth) {
  PartitionCircuit c(2);
  DEVinstance* weighted = c.addInstance(c.addModel("PR", "mr"), "r1", 1, 2);
  fields(weighted).weight = 0.02;
  // "PD" registers no DEVweight function, so its instance gets the default of 0.1 whatever its
  // weight field holds.
  DEVinstance* plain = c.addInstance(c.addModel("PD", "md"), "d1");
  MpPartitionInstance a(weighted), b(plain);
  EXPECT_EQ(a.weight(c), 0.02);
  EXPECT_EQ(b.weight(c), 0.1);
}

TEST(PartitionThreadCountTest, InstanceNodesAreCollectedOnceEachWithoutGround) {
  PartitionCircuit c(3);
  DEVmodel* m = c.addModel("PR", "mr");
  MpPartitionInstance shorted(c.addInstance(m, "r1", 2, 2));
  MpPartitionInstance grounded(c.addInstance(m, "r2", 0, 3));
  YVector<int> nodes;
  // Both terminals of this instance are on node 2, which counts once. The return value is the
  // number of nodes this instance added, while the vector keeps growing across calls.
  EXPECT_EQ(shorted.collectNodes(c, -1, nodes), 1);
  EXPECT_EQ(grounded.collectNodes(c, -1, nodes), 1);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0], 2);
  EXPECT_EQ(nodes[1], 3);
}

TEST(PartitionThreadCountTest, TheSetupDataSizesItsPerThreadTablesAtCreation) {
  PartitionCircuit c(1);
  // The option has to be set before CKTmpSetupData is first called, because creation reads it to
  // size the tables.
  c.options().mpNumThreads = 1;
  MPSetupData* setup = CKTmpSetupData(c);
  EXPECT_EQ(setup->threadCount, 1);
  EXPECT_EQ(setup->workDefs.size(), 1u);
  EXPECT_EQ(setup->rhsBoundaries.size(), 1u);

  // Recognisable values in the first entry show whether resizing for a second thread keeps what
  // was there.
  setup->workDefs[0] = ThreadWorkDef{3, 4};
  c.options().mpNumThreads = 2;
  chooseThreadCount(setup, c);
  // The request for 2 is capped by the machine running the test, so a single processor still gives
  // 1.
  const int expected = loadProcessorCounts().processors >= 2 ? 2 : 1;
  EXPECT_EQ(setup->threadCount, expected);
  EXPECT_EQ(setup->workDefs.size(), static_cast<std::size_t>(expected));
  EXPECT_EQ(setup->workDefs[0].firstInstance, 3) << "existing entries keep their values";
  EXPECT_EQ(setup->workDefs[0].instanceCount, 4);
}

} // namespace
