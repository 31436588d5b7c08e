// The wire table read from its file: interpolation between listed fanouts,
// the end at a decreasing fanout, the entries below the first listed one,
// the failures; and the wire capacitance in the delay of a loaded output.
#include <cstdio>
#include <fstream>

#include "eventdriven/WireTable.h"
#include "eventdriven/tests/DigitalBench.h"

using namespace digital_bench;

namespace {

std::string writeTable(const char* name, const char* text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

} // namespace

TEST(WireTable, ReadsPairsAndInterpolates) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, double>> expected; // fanout, capacitance
  };
  const Case cases[] = {
      {"0 1e-12\n4 5e-12\n", {{0, 1e-12}, {1, 2e-12}, {3, 4e-12}, {4, 5e-12}, {7, 5e-12}}},
      // The table ends before a decreasing fanout.
      {"2 1e-12\n1 3e-12\n", {{2, 1e-12}, {9, 1e-12}}},
      // Fanouts below the first listed one take its value.
      {"2 3e-12 3 4e-12\n", {{0, 3e-12}, {1, 3e-12}, {3, 4e-12}}},
  };
  for (const Case& c : cases) {
    WireTable table;
    std::string reason;
    ASSERT_TRUE(table.read(writeTable("wires.txt", c.text).c_str(), &reason)) << reason;
    for (const auto& [fanout, capacitance] : c.expected)
      EXPECT_NEAR(table.capacitance(fanout), capacitance, 1e-18) << c.text << " fanout " << fanout;
  }
}

TEST(WireTable, Failures) {
  WireTable table;
  std::string reason;
  ASSERT_TRUE(table.read(writeTable("good.txt", "0 1e-12").c_str(), &reason));
  EXPECT_FALSE(table.read((testing::TempDir() + "no such table").c_str(), &reason));
  EXPECT_EQ(reason, "Cannot open file: No such file or directory");
  EXPECT_NEAR(table.capacitance(0), 1e-12, 1e-18) << "the earlier table stays";
  EXPECT_FALSE(table.read(writeTable("single.txt", "3e-12").c_str(), &reason));
  EXPECT_EQ(reason, "Bad file format");
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.read(writeTable("huge.txt", "0 1e-12 2e6 1e-12").c_str(), &reason));
  EXPECT_EQ(reason, "Could not allocate wire table");
}

TEST(WireTable, WireCapacitanceAddsToTheLoadOfADelay) {
  DigitalBench bench;
  const std::string path = writeTable("delay.txt", "1 1e-12 3 3e-12");
  bench.circuit().options().wireTable = path.c_str();
  MIFinstance* driver = bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "adrv", {{"in"}});
  bench.add(bench.model("d_inverter", "inv", {{"rise_delay", 1e-9}}), "ainv", {{"in"}, {"out"}});
  bench.add(bench.model("d_buffer", "buf"), "abuf", {{"out"}, {"b"}});
  ASSERT_TRUE(bench.operatingPoint());
  bench.drive(driver, STATE_1, STRENGTH_S, 10e-9);
  bench.runUntil(100e-9, {"out"});
  ASSERT_EQ(bench.log.size(), 1u);
  // Fanout 2 (the inverter's output and the buffer's input): 2 pF of wire and 1 pF of input, through 100 ohm.
  EXPECT_NEAR(bench.log[0].time, 10e-9 + 1e-9 + 100 * 3e-12, 1e-15);
}

TEST(WireTable, UnreadableFileStopsTheJob) {
  DigitalBench bench;
  const std::string path = testing::TempDir() + "missing wire table";
  bench.circuit().options().wireTable = path.c_str();
  EXPECT_FALSE(CKTextSimBeginJob(bench.circuit()));
}
