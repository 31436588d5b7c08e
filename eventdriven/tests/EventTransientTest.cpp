// The engine in a transient: inertial delays (a pulse shorter than the delay
// vanishes), the delay of a loaded output with the resistance of the new
// state, a buffer's stored delay, change suppression, the time floor, and
// roll-back to a time before processed and posted events.
#include "eventdriven/tests/DigitalBench.h"

using namespace digital_bench;

namespace {

constexpr double ns = 1e-9;

// A strong driver on "in" (low at the operating point) and an inverter
// from "in" to "out" with the given parameters.
struct InverterBench {
  explicit InverterBench(std::initializer_list<Param> params) {
    driver = bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "adrv", {{"in"}});
    inverter = bench.add(bench.model("d_inverter", "inv", params), "ainv", {{"in"}, {"out"}});
  }
  DigitalBench bench;
  MIFinstance* driver;
  MIFinstance* inverter;
};

} // namespace

TEST(EventTransient, PulseShorterThanTheDelayVanishes) {
  InverterBench b({{"out_res", 0}});
  ASSERT_TRUE(b.bench.operatingPoint());
  EXPECT_EQ(b.bench.name("out"), "1s");
  b.bench.drive(b.driver, STATE_1, STRENGTH_S, 10 * ns);
  b.bench.runUntil(10 * ns, {"out"});
  b.bench.drive(b.driver, STATE_0, STRENGTH_S, 10.5 * ns);
  b.bench.runUntil(10.5 * ns, {"out"});
  b.bench.drive(b.driver, STATE_1, STRENGTH_S, 20 * ns);
  b.bench.runUntil(20 * ns, {"out"});
  b.bench.drive(b.driver, STATE_0, STRENGTH_S, 22 * ns);
  b.bench.runUntil(40 * ns, {"out"});
  const std::vector<Change> expected = {{21 * ns, "out", "0s"}, {23 * ns, "out", "1s"}};
  EXPECT_EQ(b.bench.log, expected);
}

TEST(EventTransient, DelayOfALoadedOutput) {
  // 2 ns intrinsic, 100 ohm into five inputs of 1 pF: 2.5 ns.
  InverterBench b({{"rise_delay", 2 * ns}, {"fall_delay", 2 * ns}});
  for (int k = 0; k < 5; ++k)
    b.bench.add(b.bench.model("d_buffer", "buf"), ("abuf" + std::to_string(k)).c_str(),
                {{"out"}, {"b" + std::to_string(k)}});
  ASSERT_TRUE(b.bench.operatingPoint());
  b.bench.drive(b.driver, STATE_1, STRENGTH_S, 10 * ns);
  b.bench.runUntil(100 * ns, {"out"});
  ASSERT_EQ(b.bench.log.size(), 1u);
  EXPECT_NEAR(b.bench.log[0].time, 12.5 * ns, 1e-18);
}

TEST(EventTransient, LoadDelayTakesTheResistanceOfTheNewState) {
  // 2 ns intrinsic into five inputs of 1 pF: out_res_neg 50 ohm for a 0,
  // out_res_pos 200 ohm for a 1, their mean for the unknown state.
  InverterBench b({{"rise_delay", 2 * ns}, {"fall_delay", 2 * ns}, {"out_res_pos", 200}, {"out_res_neg", 50}});
  for (int k = 0; k < 5; ++k)
    b.bench.add(b.bench.model("d_buffer", "buf"), ("abuf" + std::to_string(k)).c_str(),
                {{"out"}, {"b" + std::to_string(k)}});
  ASSERT_TRUE(b.bench.operatingPoint());
  const std::pair<int, double> inputs[] = {{STATE_1, 10 * ns}, {STATE_0, 30 * ns}, {STATE_U, 50 * ns}};
  for (const auto& [state, at] : inputs) {
    b.bench.drive(b.driver, state, STRENGTH_S, at);
    b.bench.runUntil(at + 15 * ns, {"out"});
  }
  const std::vector<Change> expected = {
      {12.25 * ns, "out", "0s"}, {33 * ns, "out", "1s"}, {52.625 * ns, "out", "Us"}};
  ASSERT_EQ(b.bench.log.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(b.bench.log[k].time, expected[k].time, 1e-18) << k;
    EXPECT_EQ(b.bench.log[k].value, expected[k].value) << k;
  }
}

TEST(EventTransient, StoredDelayIsTheWholeDelayOfABuffer) {
  DigitalBench bench;
  MIFinstance* driver = bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "adrv", {{"in"}});
  bench.add(bench.model("d_buffer", "stored", {{"stored_delay", 5 * ns}}), "abuf", {{"in"}, {"out"}});
  for (int k = 0; k < 5; ++k)
    bench.add(bench.model("d_buffer", "load"), ("aload" + std::to_string(k)).c_str(),
              {{"out"}, {"b" + std::to_string(k)}});
  ASSERT_TRUE(bench.operatingPoint());
  bench.drive(driver, STATE_1, STRENGTH_S, 10 * ns);
  bench.runUntil(40 * ns, {"out"});
  bench.drive(driver, STATE_0, STRENGTH_S, 50 * ns);
  bench.runUntil(100 * ns, {"out"});
  // No rise or fall delay and no load-dependent part.
  const std::vector<Change> expected = {{15 * ns, "out", "1s"}, {55 * ns, "out", "0s"}};
  EXPECT_EQ(bench.log, expected);
}

TEST(EventTransient, ChangeBelowTheTimeFloorTakesTheFloor) {
  InverterBench b({{"out_res", 0}, {"rise_delay", 1e-15}, {"fall_delay", 1e-15}});
  ASSERT_TRUE(b.bench.operatingPoint());
  b.bench.drive(b.driver, STATE_1, STRENGTH_S, 10 * ns);
  b.bench.runUntil(100 * ns, {"out"});
  ASSERT_EQ(b.bench.log.size(), 1u);
  EXPECT_NEAR(b.bench.log[0].time, 10 * ns + 1e-12, 1e-21); // the default digMinTime
}

TEST(EventTransient, RollBackGivesTheSameWaveformAsAShorterStep) {
  auto run = [](bool rejectStep) {
    InverterBench b({{"out_res", 0}, {"rise_delay", 2 * ns}, {"fall_delay", 2 * ns}});
    EXPECT_TRUE(b.bench.operatingPoint());
    EvtCircuitData& data = b.bench.data();
    b.bench.drive(b.driver, STATE_1, STRENGTH_S, 10 * ns);
    b.bench.runUntil(10 * ns, {"out"});
    if (rejectStep) {
      // An analogue step to 13 ns runs the events up to it, then is cut back to 11 ns.
      while (evtNextEventTime(data) <= 13 * ns)
        EXPECT_TRUE(evtAdvanceTo(data, b.bench.circuit(), evtNextEventTime(data)));
      EXPECT_EQ(b.bench.name("out"), "0s");
      evtRollBack(data, 11 * ns);
      EXPECT_EQ(b.bench.name("out"), "1s");
      EXPECT_NEAR(evtNextEventTime(data), 12 * ns, 1e-18);
    }
    b.bench.runUntil(11 * ns, {"out"});
    b.bench.drive(b.driver, STATE_0, STRENGTH_S, 15 * ns);
    b.bench.runUntil(30 * ns, {"out"});
    return b.bench.log;
  };
  const std::vector<Change> expected = {{12 * ns, "out", "0s"}, {17 * ns, "out", "1s"}};
  EXPECT_EQ(run(false), expected);
  EXPECT_EQ(run(true), expected);
}

TEST(EventTransient, RollBackRestoresAChangeThatALaterPostingRemoved) {
  InverterBench b({{"out_res", 0}});
  ASSERT_TRUE(b.bench.operatingPoint());
  EvtCircuitData& data = b.bench.data();
  b.bench.drive(b.driver, STATE_1, STRENGTH_S, 5 * ns);
  data.currentTime = 2 * ns; // a later posting, of an earlier change
  b.bench.drive(b.driver, STATE_1, STRENGTH_R, 3 * ns);
  EXPECT_TRUE(data.outputQueue[0].events[1].removed);
  evtRollBack(data, 1 * ns);
  ASSERT_EQ(data.outputQueue[0].events.size(), 1u);
  EXPECT_FALSE(data.outputQueue[0].events[0].removed);
  EXPECT_EQ(evtNextEventTime(data), 5 * ns);
}

TEST(EventTransient, QueuesOneCallPerInstanceAndTime) {
  InverterBench b({});
  ASSERT_TRUE(b.bench.operatingPoint());
  EvtCircuitData& data = b.bench.data();
  EXPECT_EQ(evtNextEventTime(data), 1e30);
  evtQueueInstance(data, 1, 0.0, 4 * ns, nullptr);
  evtQueueInstance(data, 1, 0.0, 4 * ns, nullptr);
  EXPECT_EQ(data.instanceQueue[1].events.size(), 1u);
  EXPECT_EQ(evtNextEventTime(data), 4 * ns);
}

TEST(EventTransient, CircuitWithoutEventInstancesHasNoEvents) {
  DigitalBench bench;
  EXPECT_TRUE(bench.operatingPoint());
  EXPECT_EQ(evtNextEventTime(bench.data()), 1e100);
}

TEST(EventTransient, StateHistoryKeepsSixRecordsAndLooksBackSafely) {
  InverterBench b({{"out_res", 0}});
  ASSERT_TRUE(b.bench.operatingPoint());
  for (int k = 1; k <= 10; ++k) {
    b.bench.drive(b.driver, k % 2 ? STATE_1 : STATE_0, STRENGTH_S, 10 * k * ns);
    b.bench.runUntil(10 * k * ns + 5 * ns, {"out"});
  }
  EXPECT_EQ(b.bench.log.size(), 10u);
  const EvtInstanceState& state = b.bench.data().states[1];
  EXPECT_LE(state.records.size(), 6u);
  // The inverter stores its output state, 1 after the last input (0); a look
  // further back than the records reach gives the oldest one kept.
  const int* newest = static_cast<const int*>(evtStatePointer(b.bench.data(), 1, 0, 0));
  const int* oldest = static_cast<const int*>(evtStatePointer(b.bench.data(), 1, 0, 50));
  ASSERT_NE(newest, nullptr);
  ASSERT_NE(oldest, nullptr);
  EXPECT_EQ(*newest, STATE_1);
  EXPECT_EQ(oldest, static_cast<const void*>(state.records.front().block.data()));
  EXPECT_EQ(evtStatePointer(b.bench.data(), 1, 7, 0), nullptr) << "an unknown tag";
}

TEST(EventTransient, DigitalResistorPassesAStrongSideAfterItsRcDelay) {
  DigitalBench bench;
  MIFinstance* driver = bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "adrv", {{"a"}});
  bench.add(bench.model("d_res", "res", {{"resistance", 1000}}), "ares", {{"a"}, {"b"}, {"a"}, {"b"}});
  bench.add(bench.model("d_buffer", "load"), "aload", {{"b"}, {"y"}}); // 1 pF on b
  ASSERT_TRUE(bench.operatingPoint());
  EXPECT_EQ(bench.name("b"), "0u") << "equal states: nothing passed at the operating point";
  bench.drive(driver, STATE_1, STRENGTH_S, 10 * ns);
  bench.runUntil(100 * ns, {"a", "b"});
  // b: 1 kOhm times 1 pF after the change of a, at resistive strength.
  const std::vector<Change> expected = {{10 * ns, "a", "1s"}, {11 * ns, "b", "1r"}};
  EXPECT_EQ(bench.log, expected);
}

TEST(EventTransient, HybridListHoldsEachInstanceWithAnalogueConnectionsOnce) {
  // Instances with analogue connections are listed from the flag alone,
  // however often a job begins.
  InverterBench b({});
  b.bench.add(b.bench.model("d_buffer", "buf"), "abuf", {{"out"}, {"y"}});
  ASSERT_EQ(b.bench.circuit().setup(), OK);
  b.bench.data().instances[0]->hasAnalog = 1;
  b.bench.data().instances[2]->hasAnalog = 1;
  for (int job = 0; job < 2; ++job) {
    ASSERT_TRUE(CKTextSimBeginJob(b.bench.circuit()));
    EXPECT_EQ(b.bench.data().hybrids, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(b.bench.data().numHybridOutputs, 2);
  }
}
