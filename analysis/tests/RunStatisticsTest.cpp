// Tests of the run statistics record and the load-accounting queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "analysis/oppoint/OperatingPoint.h"
#include "analysis/reports/RunStatistics.h"
#include "analysis/tests/EngineFixture.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

// Small circuits are built through the engine fixture, and what the query functions return is
// compared with the circuit's own fields. The run record and iteration counts are read after setup
// and an operating point, the node names after setup alone, and the load accounting without either
// call. Each test owns its circuit, so no count carries over from one to the next.
TEST(RunStatistics, RecordFollowsTheCircuit) {
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 1.0);
  c.add("R", "r1", {"in", "0"}, 1.0);
  ASSERT_EQ(setupCircuit(c), OK);
  ASSERT_EQ(runOperatingPoint(c, nullptr, nullptr, 1, 100, 2, false), OK);
  // Planted after the solve and different from zero, so the StatReserved check below can tell a
  // copied field from a default.
  c->statistics->unusedTime = 5.0; // nothing reports this slot
  RunStatistics stats;
  CKTgetRunStatistics(c, stats);
  EXPECT_EQ(stats.values[StatEquations], c->nodeCount);
  EXPECT_EQ(stats.values[StatTotalIterations], c->statistics->totalIterations);
  EXPECT_GT(stats.values[StatFirstAttemptIterations], 0);
  EXPECT_EQ(stats.values[StatTemperature], c->temperature);
  EXPECT_EQ(stats.values[StatNominalTemperature], c.options().nomTemp);
  EXPECT_EQ(stats.values[StatReserved], 5.0);
  for (int k = StatEventOutputs; k <= StatEventNodes; ++k)
    EXPECT_EQ(stats.values[k], 0.0) << k; // no co-simulator answered
  int counts[2] = {};
  CKTgetIterationsAndEquations(c, counts);
  EXPECT_EQ(counts[0], c->statistics->totalIterations);
  EXPECT_EQ(counts[1], c->nodeCount);
}

TEST(RunStatistics, DeviceAndInstanceAccounting) {
  EngineCircuit c;
  c.add("R", "r1", {"a", "0"}, 1.0);
  c.add("R", "r2", {"a", "0"}, 1.0);
  c.add("V", "v1", {"a", "0"}, 1.0);
  YList<DeviceLoadStat> devices;
  CKTgetDeviceStats(c, devices);
  // Three instances of two types give two entries; the assertion stops the test before first() and
  // last() touch a list of the wrong size.
  ASSERT_EQ(devices.size(), 2u); // types without instances are skipped
  EXPECT_STREQ(devices.first().deviceName.c_str(), "V");
  EXPECT_EQ(devices.last().instanceCount, 2);
  EXPECT_EQ(devices.last().loadTime, 0.0);
  YVector<InstanceLoadTime> instances;
  CKTgetInstanceLoadTimes(c, instances);
  ASSERT_EQ(instances.size(), 3u);
  // This list starts with a resistor, although the device list above starts with V.
  EXPECT_STREQ(instances[0].deviceName.c_str(), "R");
}

TEST(RunStatistics, NodeNamesByEquationNumber) {
  EngineCircuit c;
  c.add("V", "v1", {"in", "0"}, 1.0);
  ASSERT_EQ(setupCircuit(c), OK);
  YVector<YString> names;
  CKTgetNodeNames(c, names);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(c->nodeCount));
  EXPECT_STREQ(names[static_cast<std::size_t>(c.node("in"))].c_str(), "in");
  // The source's branch current has an equation of its own, so it is named among the nodes.
  EXPECT_STREQ(names[static_cast<std::size_t>(c.nodeRecord("v1#branch")->number)].c_str(), "v1#branch");
}
