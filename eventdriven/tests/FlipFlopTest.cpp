// The flip-flops and latches: set and reset priority at the operating point
// and in events, each member's next-state table with unknown inputs, the
// JK toggle, a latch following its data while enabled, the delays of the
// input that caused a change, and the drive check of the outputs.
#include "eventdriven/tests/StorageBench.h"

using namespace digital_bench;

namespace {

const std::initializer_list<Param> kFlipFlopDelays = {{"clk_delay", 1 * nsec},    {"set_delay", 2 * nsec},
                                                      {"reset_delay", 3 * nsec},  {"rise_delay", 0.1 * nsec},
                                                      {"fall_delay", 0.2 * nsec}, {"out_res", 0}};
const std::initializer_list<Param> kLatchDelays = {
    {"data_delay", 4 * nsec}, {"enable_delay", 5 * nsec}, {"set_delay", 2 * nsec}, {"reset_delay", 3 * nsec},
    {"rise_delay", 0.1 * nsec}, {"fall_delay", 0.2 * nsec}, {"out_res", 0}};

bool twoDataInputs(const std::string& model) {
  return model == "d_jkff" || model == "d_srff" || model == "d_srlatch";
}

// The member's connections on the nodes d0 (d1), trg, set, reset, q, qn.
std::vector<std::vector<std::string>> connections(const std::string& model) {
  if (twoDataInputs(model))
    return {{"d0"}, {"d1"}, {"trg"}, {"set"}, {"reset"}, {"q"}, {"qn"}};
  return {{"d0"}, {"trg"}, {"set"}, {"reset"}, {"q"}, {"qn"}};
}

char stateChar(int state) { return state == STATE_0 ? '0' : state == STATE_1 ? '1' : 'U'; }

// The output after a rising trigger with the data inputs a (and b) set
// before it, from the initial state `ic`.
char afterTrigger(const std::string& model, int a, int b, int ic) {
  StorageBench s({"d0", "d1", "trg", "set", "reset"});
  s.bench.add(s.bench.model(model.c_str(), "m", {{"ic", static_cast<double>(ic), true}}), "a1", connections(model));
  EXPECT_TRUE(s.bench.operatingPoint());
  EXPECT_EQ(s.bench.name("q"), std::string(1, stateChar(ic)) + "s") << model << " ic " << ic;
  s.set("d0", a, 10 * nsec, {});
  s.set("d1", b, 10 * nsec, {});
  s.set("trg", STATE_1, 20 * nsec, {});
  s.bench.runUntil(100 * nsec, {});
  return s.bench.name("q")[0];
}

// Next states by (a, b) = 00, 01, 0U, 10, 11, 1U, U0, U1, UU, each for the
// old states 0, 1, U.
void expectTable(const std::string& model, const std::string& table) {
  int k = 0;
  for (int a : {STATE_0, STATE_1, STATE_U})
    for (int b : {STATE_0, STATE_1, STATE_U})
      for (int old : {STATE_0, STATE_1, STATE_U}) {
        EXPECT_EQ(afterTrigger(model, a, b, old), table[static_cast<std::size_t>(k)])
            << model << " a=" << stateChar(a) << " b=" << stateChar(b) << " old=" << stateChar(old);
        ++k;
      }
}

// The same for one data input: data = 0, 1, U.
void expectSingleTable(const std::string& model, const std::string& table) {
  int k = 0;
  for (int a : {STATE_0, STATE_1, STATE_U})
    for (int old : {STATE_0, STATE_1, STATE_U}) {
      EXPECT_EQ(afterTrigger(model, a, STATE_0, old), table[static_cast<std::size_t>(k)])
          << model << " data=" << stateChar(a) << " old=" << stateChar(old);
      ++k;
    }
}

} // namespace

TEST(FlipFlops, NextStateTablesWithUnknownInputs) {
  expectTable("d_jkff", "01U0000UU11110U1UUU1UU0UUUU");
  expectTable("d_srff", "01U0000UU111UUUUUUU1UUUUUUU");
  // Enable rising loads a latch as a clock edge loads a flip-flop.
  expectTable("d_srlatch", "01U0000UU111UUUUUUU1UUUUUUU");
  expectSingleTable("d_dff", "000111UUU");
  expectSingleTable("d_dlatch", "000111UUU");
  expectSingleTable("d_tff", "01U10UUUU");
}

TEST(FlipFlops, SetAndResetAtTheOperatingPoint) {
  // (set, reset) = 00, 01, 0U, 10, 11, 1U, U0, U1, UU over the initial state.
  const std::pair<int, const char*> tables[] = {{STATE_0, "000 1U0 000"}, {STATE_1, "101 1U1 111"}};
  for (const auto& [ic, table] : tables) {
    const std::string expected(table);
    std::size_t k = 0;
    for (int set : {STATE_0, STATE_1, STATE_U})
      for (int reset : {STATE_0, STATE_1, STATE_U}) {
        if (expected[k] == ' ')
          ++k;
        DigitalBench bench;
        int n = 0;
        const std::pair<const char*, int> inputs[] = {
            {"set", set}, {"reset", reset}, {"d0", STATE_0}, {"trg", STATE_0}};
        for (auto [node, state] : inputs)
          bench.add(bench.model("d_init", (std::string("i") + node).c_str(), {{"ic", double(state), true}}),
                    ("ai" + std::to_string(n++)).c_str(), {{node}});
        bench.add(bench.model("d_dff", "ff", {{"ic", double(ic), true}}), "aff", connections("d_dff"));
        ASSERT_TRUE(bench.operatingPoint());
        EXPECT_EQ(bench.name("q")[0], expected[k]) << "set " << set << " reset " << reset << " ic " << ic;
        const char inverse = expected[k] == '0' ? '1' : expected[k] == '1' ? '0' : 'U';
        EXPECT_EQ(bench.name("qn")[0], inverse);
        ++k;
      }
  }
}

TEST(FlipFlops, SetAndResetTakePriorityWithTheirOwnDelays) {
  StorageBench s({"d0", "trg", "set", "reset"});
  s.bench.add(s.bench.model("d_dff", "ff", kFlipFlopDelays), "aff", connections("d_dff"));
  ASSERT_TRUE(s.bench.operatingPoint());
  const std::initializer_list<const char*> w = {"q", "qn"};
  s.set("set", STATE_1, 10 * nsec, w);     // q 1 after set_delay + rise
  s.set("reset", STATE_1, 20 * nsec, w);   // both: unknown after reset_delay
  s.set("set", STATE_0, 30 * nsec, w);     // set released, reset holds: 0 after set_delay
  s.set("d0", STATE_1, 35 * nsec, w);
  s.set("trg", STATE_1, 40 * nsec, w);     // a clock edge under reset is ignored
  s.set("trg", STATE_0, 45 * nsec, w);
  s.set("reset", STATE_0, 50 * nsec, w);   // released: nothing changes
  s.set("trg", STATE_1, 60 * nsec, w);     // the next edge loads data
  s.bench.runUntil(100 * nsec, w);
  const std::vector<Change> expected = {
      {12.1 * nsec, "q", "1s"}, {12.2 * nsec, "qn", "0s"}, {23.1 * nsec, "qn", "Us"}, {23.2 * nsec, "q", "Us"},
      {32.1 * nsec, "qn", "1s"}, {32.2 * nsec, "q", "0s"}, {61.1 * nsec, "q", "1s"}, {61.2 * nsec, "qn", "0s"}};
  EXPECT_EQ(s.bench.log, expected);
}

TEST(FlipFlops, ClockEdgesFromUnknownCountAndFallsToUnknownDoNot) {
  StorageBench s({"d0", "trg"});
  s.bench.add(s.bench.model("d_dff", "ff", kFlipFlopDelays), "aff", {{"d0"}, {"trg"}, {}, {}, {"q"}, {}});
  ASSERT_TRUE(s.bench.operatingPoint());
  const std::initializer_list<const char*> w = {"q"};
  s.set("d0", STATE_1, 5 * nsec, w);
  s.set("trg", STATE_U, 10 * nsec, w);  // 0 -> U: no edge
  s.set("trg", STATE_1, 20 * nsec, w);  // U -> 1: an edge
  s.set("d0", STATE_0, 25 * nsec, w);
  s.set("trg", STATE_U, 30 * nsec, w);  // 1 -> U: nothing
  s.bench.runUntil(100 * nsec, w);
  const std::vector<Change> expected = {{21.1 * nsec, "q", "1s"}};
  EXPECT_EQ(s.bench.log, expected);
}

TEST(FlipFlops, JkToggleOnEachEdgeAndStaysUnknownFromUnknown) {
  for (const int ic : {STATE_0, STATE_U}) {
    StorageBench s({"d0", "d1", "trg"});
    s.bench.add(s.bench.model("d_jkff", "jk", {{"ic", double(ic), true}, {"clk_delay", 1 * nsec}, {"out_res", 0},
                                               {"rise_delay", 0.1 * nsec}, {"fall_delay", 0.2 * nsec}}),
                "ajk", {{"d0"}, {"d1"}, {"trg"}, {}, {}, {"q"}, {"qn"}});
    ASSERT_TRUE(s.bench.operatingPoint());
    s.set("d0", STATE_1, 5 * nsec, {"q"});
    s.set("d1", STATE_1, 5 * nsec, {"q"});
    for (int k = 1; k <= 3; ++k) {
      s.set("trg", STATE_1, 10 * k * nsec, {"q"});
      s.set("trg", STATE_0, 10 * k * nsec + 5 * nsec, {"q"});
    }
    s.bench.runUntil(100 * nsec, {"q"});
    if (ic == STATE_0) {
      const std::vector<Change> expected = {
          {11.1 * nsec, "q", "1s"}, {21.2 * nsec, "q", "0s"}, {31.1 * nsec, "q", "1s"}};
      EXPECT_EQ(s.bench.log, expected);
    } else {
      EXPECT_TRUE(s.bench.log.empty());
      EXPECT_EQ(s.bench.name("q"), "Us");
    }
  }
}

TEST(FlipFlops, LatchFollowsItsDataWhileEnabled) {
  StorageBench s({"d0", "trg"});
  s.bench.add(s.bench.model("d_dlatch", "lat", kLatchDelays), "alat", connections("d_dlatch"));
  ASSERT_TRUE(s.bench.operatingPoint());
  const std::initializer_list<const char*> w = {"q"};
  s.set("trg", STATE_1, 10 * nsec, w);  // enabled with data 0: no change
  s.set("d0", STATE_1, 20 * nsec, w);   // follows after data_delay
  s.set("d0", STATE_0, 30 * nsec, w);
  s.set("trg", STATE_0, 40 * nsec, w);
  s.set("d0", STATE_1, 50 * nsec, w);   // disabled: held
  s.set("trg", STATE_1, 60 * nsec, w);  // enabled: loads after enable_delay
  s.set("trg", STATE_U, 70 * nsec, w);
  s.set("d0", STATE_0, 75 * nsec, w);   // enable unknown: held
  s.set("d0", STATE_U, 80 * nsec, w);
  s.bench.runUntil(100 * nsec, w);
  const std::vector<Change> expected = {{24.1 * nsec, "q", "1s"}, {34.2 * nsec, "q", "0s"}, {65.1 * nsec, "q", "1s"}};
  EXPECT_EQ(s.bench.log, expected);
}

TEST(FlipFlops, LatchWithUnknownDataWhileEnabledGoesUnknown) {
  StorageBench s({"d0", "trg"});
  s.bench.add(s.bench.model("d_dlatch", "lat", kLatchDelays), "alat", connections("d_dlatch"));
  ASSERT_TRUE(s.bench.operatingPoint());
  s.set("trg", STATE_1, 10 * nsec, {"q"});
  s.set("d0", STATE_U, 20 * nsec, {"q"});
  s.bench.runUntil(100 * nsec, {"q"});
  // From 0 to unknown: data_delay plus the rise delay on out.
  const std::vector<Change> expected = {{24.1 * nsec, "q", "Us"}};
  EXPECT_EQ(s.bench.log, expected);
}

TEST(FlipFlops, OverloadedOutputDrivesUnknownWhileTheOtherIsJudgedByItsOwnNode) {
  StorageBench s({"d0", "trg"});
  s.bench.add(s.bench.model("d_dff", "ff", kFlipFlopDelays), "aff", connections("d_dff"));
  s.bench.add(s.bench.model("d_buffer", "hungry", {{"source_current", 0.002}}), "aload", {{"q"}, {"y"}});
  ASSERT_TRUE(s.bench.operatingPoint());
  s.set("d0", STATE_1, 5 * nsec, {});
  s.set("trg", STATE_1, 10 * nsec, {});
  s.bench.runUntil(100 * nsec, {});
  EXPECT_EQ(s.bench.name("q"), "Us");
  EXPECT_EQ(s.bench.name("qn"), "0s");
  // The stored state is still 1: the next edge with data 1 changes nothing.
  const int* stored = static_cast<const int*>(evtStatePointer(s.bench.data(), 2, 3, 0));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, STATE_1);
}

TEST(FlipFlops, SrLatchDelayIgnoresTheLoadWhileOthersGrowWithIt) {
  for (const char* model : {"d_srlatch", "d_srff"}) {
    StorageBench s({"d0", "d1", "trg"});
    s.bench.add(s.bench.model(model, "m", {{"rise_delay", 1 * nsec}}), "am", connections(model));
    for (int k = 0; k < 5; ++k)
      s.bench.add(s.bench.model("d_buffer", "load"), ("ab" + std::to_string(k)).c_str(), {{"q"}, {"b"}});
    ASSERT_TRUE(s.bench.operatingPoint());
    s.set("d0", STATE_1, 10 * nsec, {"q"});
    s.set("trg", STATE_1, 20 * nsec, {"q"});
    s.bench.runUntil(100 * nsec, {"q"});
    ASSERT_EQ(s.bench.log.size(), 1u) << model;
    // The default 1 nsec trigger delay and 1 nsec rise; the flip-flop adds
    // 100 ohm times five loads of 1 pF.
    const double expected = std::string(model) == "d_srlatch" ? 22 * nsec : 22.5 * nsec;
    EXPECT_NEAR(s.bench.log[0].time, expected, 1e-18) << model;
  }
}

TEST(FlipFlops, SetAndResetChangingTogetherRunTheSetRuleWithTheNewReset) {
  // Both rise in one evaluation: the set rule sees reset 1 and loads
  // unknown with set_delay. Only nout is connected, and it still switches.
  StorageBench s({"d0", "trg", "sr"});
  s.bench.add(s.bench.model("d_dff", "ff", kFlipFlopDelays), "aff", {{"d0"}, {"trg"}, {"sr"}, {"sr"}, {}, {"qn"}});
  ASSERT_TRUE(s.bench.operatingPoint());
  s.set("sr", STATE_1, 10 * nsec, {"qn"});
  s.bench.runUntil(100 * nsec, {"qn"});
  // From 0 to unknown: nout falls, with set_delay plus the fall delay.
  const std::vector<Change> expected = {{12.2 * nsec, "qn", "Us"}};
  EXPECT_EQ(s.bench.log, expected);
}
