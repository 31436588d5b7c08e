// The frequency divider: its count over rising edges for N = 1 and N > 1,
// the initial count, edges from unknown, and the refusal of a divide factor
// below 1 or a negative initial count.
#include "eventdriven/tests/StorageBench.h"

using namespace digital_bench;

namespace {

// Rising edges at 10, 20, ... nsec (falling 5 nsec after each); the log of out.
std::vector<Change> divide(std::initializer_list<Param> params, int edges, std::string* atOperatingPoint = nullptr) {
  StorageBench s({"in"});
  // The caller's parameters are appended after these three and set on the model in that order. The
  // unequal delays tell the two directions apart in the log: an edge at 10 nsec shows at 11 if out
  // rises, an edge at 20 nsec shows at 22 if it falls.
  std::vector<Param> all = {{"rise_delay", 1 * nsec}, {"fall_delay", 2 * nsec}, {"out_res", 0}};
  all.insert(all.end(), params.begin(), params.end());
  DEVmodel* m = s.bench.model("d_fdiv", "div");
  for (const Param& p : all) {
    IFparamValue v;
    // The flag in Param picks the kind of value handed over. i_count goes in as an integer, while
    // div_factor 3.7 has to arrive as a real, or its fraction would be lost here instead of in the
    // model.
    if (p.integer)
      v.setInteger(static_cast<int>(p.value));
    else
      v.setReal(p.value);
    EXPECT_EQ(devif_SetModelParam(s.bench.circuit(), &s.bench.circuit().database(), p.name, m, &v, -1), OK);
  }
  s.bench.add(m, "adiv", {{"in"}, {"out"}});
  EXPECT_TRUE(s.bench.operatingPoint());
  // Read before the first edge, so it shows what the initial count alone gives.
  if (atOperatingPoint)
    *atOperatingPoint = s.bench.name("out");
  for (int k = 1; k <= edges; ++k) {
    s.set("in", STATE_1, 10 * k * nsec, {"out"});
    s.set("in", STATE_0, 10 * k * nsec + 5 * nsec, {"out"});
  }
  s.bench.runUntil(1e-6, {"out"});
  return s.bench.log;
}

} // namespace

TEST(FrequencyDivider, DefaultHalvesTheInputFrequency) {
  std::string start;
  const std::vector<Change> expected = {
      {11 * nsec, "out", "1s"}, {22 * nsec, "out", "0s"}, {31 * nsec, "out", "1s"}, {42 * nsec, "out", "0s"}};
  EXPECT_EQ(divide({}, 4, &start), expected);
  EXPECT_EQ(start, "0s");
}

TEST(FrequencyDivider, DivideByThreeWithOneHighCount) {
  // The count runs 1, 2, 3 and starts again at 1. Edges 1, 4 and 7 bring it to 1 and raise out;
  // edges 2 and 5 bring it to 2, past the single high count, and drop out; edges 3 and 6 leave it
  // low.
  const std::vector<Change> expected = {
      {11 * nsec, "out", "1s"}, {22 * nsec, "out", "0s"}, {41 * nsec, "out", "1s"}, {52 * nsec, "out", "0s"},
      {71 * nsec, "out", "1s"}};
  EXPECT_EQ(divide({{"div_factor", 3.7}}, 7), expected) << "3.7 counts as 3";
}

TEST(FrequencyDivider, DivideByOneStaysHighAfterTheFirstEdge) {
  // With N = 1 each edge brings the count back to 1. It never reaches 2, where out would fall.
  const std::vector<Change> expected = {{11 * nsec, "out", "1s"}};
  EXPECT_EQ(divide({{"div_factor", 1}}, 5), expected);
}

TEST(FrequencyDivider, InitialCountAndNonIntegerHighCycles) {
  std::string start;
  // i_count 5 with N = 2 starts at count 1: high; the first edge counts 2.
  const std::vector<Change> fromFive = {{12 * nsec, "out", "0s"}, {21 * nsec, "out", "1s"}, {32 * nsec, "out", "0s"}};
  EXPECT_EQ(divide({{"i_count", 5, true}}, 3, &start), fromFive);
  EXPECT_EQ(start, "1s");
  // high_cycles 1.5: the count never equals 2.5, so the output never falls.
  const std::vector<Change> neverFalls = {{11 * nsec, "out", "1s"}};
  // Edge 4 brings the count back to 1, but out is still high then, so the log gets no second
  // entry.
  EXPECT_EQ(divide({{"high_cycles", 1.5}, {"div_factor", 3}}, 6), neverFalls);
}

TEST(FrequencyDivider, EdgeFromUnknownCounts) {
  StorageBench s({"in"});
  s.bench.add(s.bench.model("d_fdiv", "div", {{"rise_delay", 1 * nsec}, {"out_res", 0}}), "adiv", {{"in"}, {"out"}});
  ASSERT_TRUE(s.bench.operatingPoint());
  // If 0 to U counted as an edge, out would rise at 11 nsec instead of 21.
  s.set("in", STATE_U, 10 * nsec, {"out"});
  s.set("in", STATE_1, 20 * nsec, {"out"});
  s.set("in", STATE_U, 30 * nsec, {"out"});
  s.bench.runUntil(100 * nsec, {"out"});
  const std::vector<Change> expected = {{21 * nsec, "out", "1s"}};
  EXPECT_EQ(s.bench.log, expected);
}

TEST(FrequencyDivider, DivideFactorBelowOneOrNegativeCountIsRefused) {
  struct Case {
    Param param;
    std::string message;
  };
  const std::string range = " truncates to no divide factor from 1 to 2147483647\n";
  const Case cases[] = {{{"div_factor", 0.5}, "Instance 'adiv': div_factor 0.5" + range},
                        {{"div_factor", -3}, "Instance 'adiv': div_factor -3" + range},
                        {{"div_factor", 3e9}, "Instance 'adiv': div_factor 3e+09" + range},
                        {{"i_count", -1, true}, "Instance 'adiv': i_count -1 is negative\n"}};
  for (const Case& c : cases) {
    StorageBench s({"in"});
    s.bench.add(s.bench.model("d_fdiv", "div", {c.param}), "adiv", {{"in"}, {"out"}});
    s.bench.operatingPoint();
    // The whole error text is compared, so a case passes only with exactly this one message; a
    // fresh bench per case keeps the texts apart.
    EXPECT_EQ(s.errors(), c.message);
    EXPECT_EQ(s.bench.name("out"), "0u") << "never driven";
  }
}
