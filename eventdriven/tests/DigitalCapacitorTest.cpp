// The digital capacitor: in the operating point it releases both sides, or
// with ic drives the weaker side from the stronger one (inverted when ic is
// not 0); in the transient a strong edge on one side passes strongly to the
// other after the smallest event delay and each strong side is released
// after the hold time.
#include "eventdriven/tests/DigitalBench.h"

using namespace digital_bench;

namespace {

constexpr double nano = 1e-9;
constexpr double kMinTime = 1e-12; // the default digMinTime

int queuedCalls(DigitalBench& bench, int instance) {
  return static_cast<int>(bench.data().instanceQueue[static_cast<std::size_t>(instance)].events.size());
}

} // namespace

TEST(DigitalCapacitor, OperatingPoint) {
  struct Case {
    const char* name;
    double ic;      // < 0: not given
    int bState;     // d_init on b, or none when < 0
    const char* a;  // expected node values
    const char* b;
    int queued;     // calls of the capacitor queued for the transient
  };
  const Case cases[] = {
      // Without ic both sides are released: b has the capacitor's 0z alone.
      {"no ic", -1, -1, "1s", "0z", 0},
      // ic 1: a strong 1 on a drives b inverted, strongly, and asks for a call at dmt.
      {"ic 1", 1, -1, "1s", "0s", 1},
      // ic 0: not inverted.
      {"ic 0", 0, -1, "1s", "1s", 1},
      // Equal strengths on both sides: nothing passes.
      {"equal strengths", 1, 0, "1s", "0s", 0},
  };
  for (const Case& c : cases) {
    DigitalBench bench;
    bench.add(bench.model("d_init", "one", {{"ic", 1, true}}), "a1", {{"a"}});
    if (c.bState >= 0)
      bench.add(bench.model("d_init", "zero", {{"ic", static_cast<double>(c.bState), true}}), "a2", {{"b"}});
    DEVmodel* cap = c.ic < 0 ? bench.model("d_cap", "cap") : bench.model("d_cap", "cap", {{"ic", c.ic, true}});
    MIFinstance* capInstance = bench.add(cap, "acap", {{"a"}, {"b"}, {"a"}, {"b"}});
    ASSERT_TRUE(bench.operatingPoint()) << c.name;
    EXPECT_EQ(bench.name("a"), c.a) << c.name;
    EXPECT_EQ(bench.name("b"), c.b) << c.name;
    int index = 0;
    while (bench.data().instances[static_cast<std::size_t>(index)] != capInstance)
      ++index;
    EXPECT_EQ(queuedCalls(bench, index), c.queued) << c.name;
    if (c.queued) {
      EXPECT_EQ(bench.data().instanceQueue[static_cast<std::size_t>(index)].events[0].time, kMinTime) << c.name;
    }
  }
}

TEST(DigitalCapacitor, StrongEdgePassesForTheHoldTime) {
  // a is driven strongly up at 10 ns and down at 50 ns; b is held weakly
  // low or high. Only the edge that b does not already have passes: it
  // reaches b strongly after dmt, b (strong now) is released after hold,
  // and the weak element takes b back.
  struct Case {
    const char* weak;
    std::vector<Change> expected;
  };
  const Case cases[] = {
      {"d_pulldown",
       {{10 * nano, "a", "1s"}, {10 * nano + kMinTime, "b", "1s"}, {15 * nano + kMinTime, "b", "0r"}, {50 * nano, "a", "0s"}}},
      {"d_pullup",
       {{10 * nano, "a", "1s"}, {50 * nano, "a", "0s"}, {50 * nano + kMinTime, "b", "0s"}, {55 * nano + kMinTime, "b", "1r"}}},
  };
  for (const Case& c : cases) {
    DigitalBench bench;
    MIFinstance* driver = bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "adrv", {{"a"}});
    bench.add(bench.model(c.weak, "weak"), "aweak", {{"b"}});
    bench.add(bench.model("d_cap", "cap", {{"hold", 5 * nano}}), "acap", {{"a"}, {"b"}, {"a"}, {"b"}});
    ASSERT_TRUE(bench.operatingPoint());
    EXPECT_EQ(bench.name("a"), "0s");
    bench.drive(driver, STATE_1, STRENGTH_S, 10 * nano);
    bench.runUntil(40 * nano, {"a", "b"});
    bench.drive(driver, STATE_0, STRENGTH_S, 50 * nano);
    bench.runUntil(100 * nano, {"a", "b"});
    EXPECT_EQ(bench.log, c.expected) << c.weak;
  }
}

TEST(DigitalCapacitor, CapacitanceLoadsBothSides) {
  DigitalBench bench;
  bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "adrv", {{"a"}});
  bench.add(bench.model("d_cap", "cap", {{"capacitance", 3e-12}}), "acap", {{"a"}, {"b"}, {"a"}, {"b"}});
  ASSERT_TRUE(bench.operatingPoint());
  for (const char* node : {"a", "b"})
    EXPECT_DOUBLE_EQ(bench.data().loads[static_cast<std::size_t>(evtFindNode(bench.data(), node))].totalLoad, 3e-12)
        << node;
}
