// What the engine hands the result writer: one output per digital node with
// its connect flag, the nodes' plot values written whole at a static point
// and once at the start of a transient, then only the changes since the last
// accepted time point; and the six statistics by name.
#include "eventdriven/tests/DigitalBench.h"

#include <tuple>

namespace event_output_test {

using namespace digital_bench;

constexpr double ns = 1e-9;

using Write = std::tuple<double, double, unsigned>;

struct WriteLog : NewEvtDataHandler {
  void write(double x, double y, unsigned key) override { writes.emplace_back(x, y, key); }
  std::vector<Write> writes;
};

// A driver on "in" (low at the operating point), an inverter to "out" and a
// buffer from a pull-up to "high", which never changes.
struct Bench {
  Bench() {
    driver = bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "adrv", {{"in"}});
    bench.add(bench.model("d_inverter", "inv", {{"out_res", 0}, {"rise_delay", 2 * ns}, {"fall_delay", 3 * ns}}),
              "ainv", {{"in"}, {"out"}});
    bench.add(bench.model("d_pullup", "up", {{"strong", 1, true}}), "aup", {{"pulled"}});
    bench.add(bench.model("d_buffer", "buf", {{"out_res", 0}}), "abuf", {{"pulled"}, {"high"}});
  }
  unsigned key(const char* node) { return static_cast<unsigned>(evtFindNode(bench.data(), node)); }
  std::vector<Write> write(bool full) {
    WriteLog log;
    EXPECT_TRUE(CKTextSimWriteEventData(bench.circuit(), &log, full));
    return log.writes;
  }

  DigitalBench bench;
  MIFinstance* driver;
};

TEST(EventOutput, EveryNodeIsListedInIndexOrderWithItsConnectFlag) {
  Bench b;
  DigitalBench& bench = b.bench;
  // An instance entered as protected leaves its own node's flag set.
  DEVinstance* created = nullptr;
  ASSERT_EQ(CKTcreateInstance(bench.circuit(), bench.model("d_pullup", "hidden", {}), &created, "ahidden", false), OK);
  MIFconnection& connection = *mifInstance(created)->conn[0];
  auto port = std::make_unique<MIFport>();
  port->type = MIF_DIGITAL;
  port->typeName = "d";
  connection.port.push_back(std::move(port));
  connection.size = 1;
  connection.isNull = false;
  ASSERT_TRUE(CKTextSimConnectPorts(bench.circuit(), created, "inner", 0, 0, "d", true));

  std::vector<ExtSimOutput> outputs;
  ASSERT_TRUE(CKTextSimListOutputs(bench.circuit(), &outputs));
  ASSERT_EQ(outputs.size(), 5u);
  const char* names[] = {"in", "out", "pulled", "high", "inner"};
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    EXPECT_EQ(outputs[k].name.str(), names[k]);
    EXPECT_EQ(outputs[k].index, static_cast<int>(k));
    EXPECT_EQ(outputs[k].type, k == 4 ? 1 : 0) << names[k];
  }
}

TEST(EventOutput, StaticPointWritesEveryNodeAtTheEventTime) {
  Bench b;
  ASSERT_TRUE(b.bench.operatingPoint());
  const std::vector<Write> expected = {
      {0.0, 0.0, b.key("in")}, {0.0, 1.0, b.key("out")}, {0.0, 1.0, b.key("pulled")}, {0.0, 1.0, b.key("high")}};
  EXPECT_EQ(b.write(true), expected);
  EXPECT_EQ(b.write(true), expected) << "a static point never writes only the changes";
}

TEST(EventOutput, TransientWritesEveryNodeOnceThenOnlyTheChanges) {
  Bench b;
  ASSERT_TRUE(b.bench.operatingPoint());
  EvtCircuitData& data = b.bench.data();
  // The first write after time 0 gives every node, at the present time.
  b.bench.drive(b.driver, STATE_1, STRENGTH_S, 10 * ns);
  ASSERT_TRUE(evtAdvanceTo(data, b.bench.circuit(), 10 * ns));
  const std::vector<Write> whole = {{10 * ns, 1.0, b.key("in")},
                                    {10 * ns, 1.0, b.key("out")},
                                    {10 * ns, 1.0, b.key("pulled")},
                                    {10 * ns, 1.0, b.key("high")}};
  EXPECT_EQ(b.write(false), whole);
  // Later ones: each changed node from its last accepted value on, at its
  // records' times; "pulled" and "high" never changed.
  ASSERT_TRUE(evtAdvanceTo(data, b.bench.circuit(), 13 * ns));
  const std::vector<Write> changes = {
      {0.0, 0.0, b.key("in")}, {10 * ns, 1.0, b.key("in")}, {0.0, 1.0, b.key("out")}, {13 * ns, 0.0, b.key("out")}};
  EXPECT_EQ(b.write(false), changes);
  evtAcceptTimePoint(data, b.bench.circuit(), 13 * ns);
  EXPECT_TRUE(b.write(false).empty()) << "nothing changed since the accepted point";
  // An unknown state plots as 0.5.
  b.bench.drive(b.driver, STATE_U, STRENGTH_S, 20 * ns);
  ASSERT_TRUE(evtAdvanceTo(data, b.bench.circuit(), 20 * ns));
  const std::vector<Write> unknown = {{10 * ns, 1.0, b.key("in")}, {20 * ns, 0.5, b.key("in")}};
  EXPECT_EQ(b.write(false), unknown);
}

TEST(EventOutput, NoHandlerIsNoAnswer) {
  Bench b;
  ASSERT_TRUE(b.bench.operatingPoint());
  EXPECT_FALSE(CKTextSimWriteEventData(b.bench.circuit(), nullptr, true));
}

TEST(EventOutput, StatisticsByNameInAnyCase) {
  Bench b;
  ASSERT_TRUE(b.bench.operatingPoint());
  // Four instances; nodes in, out, pulled, high; five ports, four of them outputs.
  const std::pair<const char*, double> cases[] = {
      {"numNodes", 4}, {"NUMNODES", 4}, {"numinsts", 4}, {"numPorts", 6}, {"numOutputs", 4}};
  for (const auto& [name, expected] : cases) {
    double value = -1.0;
    EXPECT_TRUE(CKTextSimGetStatistic(b.bench.circuit(), name, &value)) << name;
    EXPECT_EQ(value, expected) << name;
  }
  double value = -1.0;
  EXPECT_FALSE(CKTextSimGetStatistic(b.bench.circuit(), "numNodes ", &value));
}

} // namespace event_output_test
