// The partitioned load: the load entry chosen by precision, runs of one
// device's instances through that entry's run load, a failing or throwing device
// among the instances, the batched elements loaded after them
// whatever happened, timing under "devacct" and the per-load upkeep of the
// private cells and padding rows.
#include <gtest/gtest.h>

#include "kernel/CircuitStatistics.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/partition/MPSetupData.h"
#include "devices/partition/PartitionBuild.h"
#include "devices/partition/PartitionLoad.h"
#include "devices/tests/PartitionTestCircuit.h"
#include "platform/support/CacheLineSize.h"

using namespace partition_test;

namespace {

constexpr double kBatchConductance = 0.25;

// Collects and binds the circuit as the setup does, with one batched
// conductance between nodes 1 and 2, whose stamp shows that the batch was loaded.
void setUp(PartitionCircuit& c) {
  c.solver->keepsQuad = true;
  CKTmpCollectInstances(c);
  int states = 0;
  CKTmpAssignStates(c, &states);
  CKTbindMatrix(c, 1);
  int handle = -1;
  devif_AddConductance(c, 1, 2, kBatchConductance, &handle, "gbatch");
  CKTmpBuildWriteTables(c);
  CKTcapBuild(c, false);
  CKTbindMatrix(c, 2);
  CKTcapMatrixSetup(c, 2);
  c.allocateVectors(c->nodeCount + CKTmpSetupData(c)->extraRows);
}

bool batchLoaded(PartitionCircuit& c) { return c.solver->value(1, 1) == static_cast<Real80>(kBatchConductance); }

TEST(PartitionLoadTest, EachInstanceIsLoadedThroughTheEntryOfTheCircuitsPrecision) {
  struct Case {
    int precisionMode;
    const char* device;
    const char* entry;
  };
  const Case cases[] = {
      {PrecisionDouble, "PA", "d"},   {PrecisionExtended, "PA", "e"}, {PrecisionQuad, "PA", "q"},
      {PrecisionDouble, "PE", "d"},   {PrecisionExtended, "PE", "e"}, {PrecisionQuad, "PE", "d"},
      {PrecisionDouble, "PQ", "d"},   {PrecisionExtended, "PQ", "d"}, {PrecisionQuad, "PQ", "q"},
      {PrecisionExtended, "PD", "d"}, {PrecisionQuad, "PD", "d"},
  };
  for (const Case& k : cases) {
    PartitionCircuit c(2);
    c->precisionMode = k.precisionMode;
    c.addInstance(c.addModel(k.device, "m"), "x1");
    setUp(c);
    EXPECT_EQ(CKTmploadInstances(c), 0);
    EXPECT_EQ(loadLog(), std::vector<std::string>{std::string("x1:") + k.entry})
        << k.device << " in precision mode " << k.precisionMode;
  }
}

TEST(PartitionLoadTest, AFailingInstanceStopsTheLoopButTheBatchIsStillLoaded) {
  PartitionCircuit c(2);
  DEVmodel* m = c.addModel("PD", "m");
  for (const char* name : {"x1", "x2", "x3", "x4"})
    c.addInstance(m, name);
  fields(m->instances->next->next).status = 53;
  setUp(c);

  EXPECT_EQ(CKTmploadInstances(c), 53);
  EXPECT_EQ(loadLog(), (std::vector<std::string>{"x1:d", "x2:d", "x3:d"}));
  ASSERT_NE(c->currentInstanceName, nullptr);
  EXPECT_STREQ(c->currentInstanceName, "x3");
  EXPECT_TRUE(batchLoaded(c));
}

TEST(PartitionLoadTest, ADevicesExceptionIsRethrownAfterTheBatchIsLoaded) {
  PartitionCircuit c(2);
  DEVmodel* m = c.addModel("PD", "m");
  for (const char* name : {"x1", "x2", "x3", "x4"})
    c.addInstance(m, name);
  fields(m->instances->next->next).throwCode = 2;
  setUp(c);

  try {
    CKTmploadInstances(c);
    ADD_FAILURE() << "no exception";
  } catch (const QuorvaneException& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(e.message(), "load failed in x3");
  }
  EXPECT_EQ(loadLog(), (std::vector<std::string>{"x1:d", "x2:d", "x3:d"}));
  EXPECT_TRUE(batchLoaded(c));
  EXPECT_EQ(CKTmpSetupData(c)->failedPartition, -1);
  ASSERT_NE(c->currentInstanceName, nullptr);
  EXPECT_STREQ(c->currentInstanceName, "x3");

  fields(m->instances->next->next).throwCode = 0;
  loadLog().clear();
  EXPECT_EQ(CKTmploadInstances(c), 0) << "the next load starts clean";
  EXPECT_EQ(loadLog().size(), 4u);
}

// "PN" instances (two models) follow "PD"'s in the load table. A run load
// takes the instances of its device in one call, from the first asked for to
// the end of the run or of the range; a load entry without a run load, and
// every precision under "devacct", loads one by one.
TEST(PartitionLoadTest, ARunOfADevicesInstancesGoesToOneCallOfItsRunLoad) {
  using Log = std::vector<std::string>;
  struct Case {
    int precisionMode;
    bool timed;
    int first, count;
    Log log;
  };
  const Case cases[] = {
      {PrecisionDouble, false, 0, 4, {"y1:d", "run", "x1:rd", "x2:rd", "x3:rd"}},
      {PrecisionExtended, false, 0, 4, {"y1:d", "run", "x1:re", "x2:re", "x3:re"}},
      {PrecisionQuad, false, 0, 4, {"y1:d", "x1:q", "x2:q", "x3:q"}},
      {PrecisionDouble, true, 0, 4, {"y1:d", "x1:d", "x2:d", "x3:d"}},
      {PrecisionExtended, true, 0, 4, {"y1:d", "x1:e", "x2:e", "x3:e"}},
      {PrecisionDouble, false, 2, 2, {"run", "x2:rd", "x3:rd"}},
      {PrecisionDouble, false, 0, 3, {"y1:d", "run", "x1:rd", "x2:rd"}},
  };
  for (const Case& k : cases) {
    PartitionCircuit c(2);
    c->precisionMode = k.precisionMode;
    c.options().devacct = k.timed ? 1 : 0;
    DEVmodel* first = c.addModel("PN", "m1");
    c.addInstance(first, "x1");
    c.addInstance(first, "x2");
    c.addInstance(c.addModel("PN", "m2"), "x3");
    c.addInstance(c.addModel("PD", "m"), "y1");
    setUp(c);
    EXPECT_EQ(loadinsts(c, k.first, k.count, 0), 0);
    EXPECT_EQ(loadLog(), k.log) << "precision mode " << k.precisionMode << (k.timed ? ", timed" : "") << ", from "
                                << k.first << ", " << k.count << " entries";
  }
}

// A failing status or an exception inside a run stops it at that instance,
// which the circuit names; the batch is loaded all the same.
TEST(PartitionLoadTest, AFailureInsideARunStopsItAndNamesTheInstance) {
  struct Case {
    int status;
    int throwCode;
  };
  for (const Case k : {Case{53, 0}, Case{0, 2}}) {
    PartitionCircuit c(2);
    c.addInstance(c.addModel("PD", "m"), "y1");
    DEVmodel* m = c.addModel("PN", "m");
    for (const char* name : {"x1", "x2", "x3", "x4"})
      c.addInstance(m, name);
    fields(m->instances->next->next).status = k.status;
    fields(m->instances->next->next).throwCode = k.throwCode;
    setUp(c);
    if (k.throwCode) {
      try {
        CKTmploadInstances(c);
        ADD_FAILURE() << "no exception";
      } catch (const QuorvaneException& e) {
        EXPECT_EQ(e.code(), k.throwCode);
      }
    } else {
      EXPECT_EQ(CKTmploadInstances(c), k.status);
    }
    EXPECT_EQ(loadLog(), (std::vector<std::string>{"y1:d", "run", "x1:rd", "x2:rd", "x3:rd"}));
    ASSERT_NE(c->currentInstanceName, nullptr);
    EXPECT_STREQ(c->currentInstanceName, "x3") << "status " << k.status << ", exception " << k.throwCode;
    EXPECT_TRUE(batchLoaded(c));
  }
}

TEST(PartitionLoadTest, AnEmptyLoadTableStillLoadsTheBatch) {
  PartitionCircuit c(2);
  setUp(c);
  EXPECT_EQ(loadinsts(c, 0, 0, 0), 0);
  EXPECT_EQ(CKTmploadInstances(c), 0);
  EXPECT_TRUE(batchLoaded(c));
}

// In the incremental form the batched conductances' currents are taken out of
// the right-hand side before any instance is loaded: G (V1 - V2) = 0.25 x 2.
TEST(PartitionLoadTest, IncrementalFormPreloadsTheBatchedConductancesFirst) {
  PartitionCircuit c(2);
  c.options().enableIncrementalIteration = 1;
  DEVinstance* x1 = c.addInstance(c.addModel("PD", "m"), "x1");
  setUp(c);
  c->solution[1] = 2;
  CKTmploadInstances(c);
  EXPECT_EQ(fields(x1).rhsAtLoad, -0.5L);
}

TEST(PartitionLoadTest, DeviceAccountingKeepsOneTimeForThePartition) {
  PartitionCircuit c(2);
  c.options().devacct = 1;
  DEVmodel* m = c.addModel("PD", "m");
  DEVinstance* x1 = c.addInstance(m, "x1");
  setUp(c);
  CKTmploadInstances(c);
  CircuitStatistics& stats = *c->statistics;
  ASSERT_EQ(stats.partitionLoadTimes.size(), 1u);
  const double first = stats.partitionLoadTimes[0];
  EXPECT_GE(first, 0.0);
  CKTmploadInstances(c);
  EXPECT_EQ(stats.partitionLoadTimes.size(), 1u);
  EXPECT_GE(stats.partitionLoadTimes[0], first);
  EXPECT_GT(stats.deviceLoadTimes.size(), static_cast<std::size_t>(m->type));
  EXPECT_GE(x1->instanceLoadTime, 0.0);
}

TEST(PartitionLoadTest, PrepareClearsThePaddingRowsInEveryPrecision) {
  if (global_CacheLineSize != 64)
    GTEST_SKIP() << "written for a 64-byte cache line";
  PartitionCircuit c(9); // N = 10 equations, two padding rows
  c->precisionMode = PrecisionQuad;
  setUp(c);
  ASSERT_EQ(CKTmpSetupData(c)->extraRows, 2);
  for (int row = 9; row < 12; ++row) {
    c->rhs[row] = c->solution[row] = 5;
    c->rhsQuad[row] = c->solutionQuad[row] = 5;
  }
  CKTmpPrepareLoad(c);
  for (int row = 10; row < 12; ++row) {
    EXPECT_EQ(c->rhs[row], 0) << row;
    EXPECT_EQ(c->solution[row], 0) << row;
    EXPECT_TRUE(c->rhsQuad[row] == 0) << row;
    EXPECT_TRUE(c->solutionQuad[row] == 0) << row;
  }
  EXPECT_EQ(c->rhs[9], 5) << "the last equation is not a padding row";
}

// Two instances of different partitions stamp one element: the second writes
// its private cell, which the real-valued load adds into the shared cell and
// the AC load sums with its imaginary part.
class PartitionSharedElementTest : public ::testing::Test {
protected:
  void SetUp() override {
    DEVmodel* m = c.addModel("PR", "m");
    first = c.addInstance(m, "r1", 1, 2);
    second = c.addInstance(m, "r2", 1, 2);
    fields(first).conductance = 1.0;
    fields(second).conductance = 0.5;
    CKTmpCollectInstances(c);
    second->loadPartition = 1;
    CKTbindMatrix(c, 1);
    CKTmpBuildWriteTables(c);
    CKTcapBuild(c, false);
    CKTbindMatrix(c, 2);
    c.allocateVectors(c->nodeCount + CKTmpSetupData(c)->extraRows);
  }

  PartitionCircuit c{2};
  DEVinstance* first = nullptr;
  DEVinstance* second = nullptr;
};

TEST_F(PartitionSharedElementTest, TheRealLoadAddsEveryPartitionsContribution) {
  MPSetupData* setup = CKTmpSetupData(c);
  ASSERT_EQ(setup->privateCells.size(), 4u);
  for (const MPWriteElem& w : setup->writeElems)
    if (w.element == &c.solver->cells.at({1, 1}).re) {
      EXPECT_EQ(fields(second).cells[0], &setup->privateCells[w.firstPrivate].real);
    }
  EXPECT_EQ(fields(first).cells[0], &c.solver->cells.at({1, 1}).re);
  setup->privateCells[0].real = 7; // left over from an earlier load
  CKTmpPrepareLoad(c);
  CKTmploadInstances(c);
  EXPECT_EQ(c.solver->value(1, 1), 1.5L);
  EXPECT_EQ(c.solver->value(1, 2), -1.5L);
  EXPECT_EQ(c.solver->value(2, 2), 1.5L);
}

TEST_F(PartitionSharedElementTest, TheAcLoadSumsRealAndImaginaryPrivateParts) {
  MPSetupData* setup = CKTmpSetupData(c);
  for (SpElement& cell : setup->privateCells)
    cell = SpElement{9, 9};
  CKTmpClearComplexPrivate(c);
  for (const SpElement& cell : setup->privateCells) {
    EXPECT_EQ(cell.real, 0);
    EXPECT_EQ(cell.imag, 0);
  }
  const MPWriteElem& w = setup->writeElems[0];
  w.element[0] = 1;
  w.element[1] = 2;
  setup->privateCells[w.firstPrivate] = SpElement{0.5L, 0.25L};
  CKTmpSumComplexPrivate(c);
  EXPECT_EQ(w.element[0], 1.5L);
  EXPECT_EQ(w.element[1], 2.25L);
}

} // namespace
