// Mixed nodes: digital ports moved to the input and output nodes, the
// implicit bridges listed for them with the families merged, the family
// messages, and the names that may not carry a bridge.
#include "eventdriven/LogicFamilies.h"
#include "eventdriven/SignalTable.h"
#include "eventdriven/tests/DigitalBench.h"
#include "kernel/CktErrorList.h"

using namespace digital_bench;

namespace {

// Gives each request as "model first second" in the order listed. The names are copied into
// strings and the requests are not freed here. `ok`, when given, receives the result of the
// collection, which tells an empty list from a refused one.
std::vector<std::string> bridgesOf(DigitalBench& bench, bool* ok = nullptr) {
  ExtSimBridgeRequest* const* requests = nullptr;
  int count = 0;
  const bool collected = CKTextSimGetBridgeRequests(bench.circuit(), &requests, &count);
  if (ok)
    *ok = collected;
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back(requests[i]->modelName.str() + " " + requests[i]->firstNode.str() + " " +
                  requests[i]->secondNode.str());
  return out;
}

// Errors and warnings are searched alike, so a match does not tell how severe the message is; the
// tests learn that from the result of `bridgesOf`. The text may be any part of a message.
bool hasMessage(DigitalBench& bench, const std::string& text) {
  std::vector<YString> messages;
  CKTgetErrors(bench.circuit(), &messages);
  CKTgetWarnings(bench.circuit(), &messages);
  for (const YString& m : messages)
    if (m.str().find(text) != std::string::npos)
      return true;
  return false;
}

} // namespace

TEST(SignalTable, AnalogueNodeThenDigitalInput) {
  DigitalBench bench;
  // The analogue node must come first here: the digital port then goes straight to the input node,
  // and no digital node "clk" is made. The next test takes the opposite order.
  bench.circuit().node("clk");
  bench.add(bench.model("d_buffer", "buf"), "a1", {{"clk"}, {"q"}});
  EXPECT_GE(evtFindNode(bench.data(), "clk#_in"), 0);
  // A negative index means that no such node exists.
  EXPECT_LT(evtFindNode(bench.data(), "clk"), 0);
  EXPECT_EQ(bridgesOf(bench), std::vector<std::string>{"UNIV_adc clk clk#_in"});
}

TEST(SignalTable, DigitalNodeSplitWhenAnalogueJoins) {
  DigitalBench bench;
  bench.add(bench.model("d_inverter", "inv", {}), "a1", {{"a"}, {"data"}});
  bench.add(bench.model("d_buffer", "buf"), "a2", {{"data"}, {"q"}});
  // "data" is already a digital node with a driver and a reader when this call brings in the
  // analogue side, which forces the split.
  bench.circuit().node("data");
  const std::int32_t out = evtFindNode(bench.data(), "data#_out"), in = evtFindNode(bench.data(), "data#_in");
  ASSERT_GE(out, 0);
  ASSERT_GE(in, 0);
  // The driver has moved to the output node and the reader to the input node, and neither is left
  // on both.
  EXPECT_EQ(bench.data().nodes[static_cast<std::size_t>(out)].numOutputs, 1);
  EXPECT_TRUE(bench.data().nodes[static_cast<std::size_t>(out)].readers.empty());
  EXPECT_EQ(bench.data().nodes[static_cast<std::size_t>(in)].readers, std::vector<std::int32_t>{1});
  // The inverter's family "HC" names its bridge; the buffer's inputs are of "UNIV".
  EXPECT_EQ(bridgesOf(bench), (std::vector<std::string>{"UNIV_adc data data#_in", "HC_dac data#_out data"}));
}

TEST(SignalTable, PurelyDigitalOrAnalogueNodesHaveNoBridges) {
  DigitalBench bench;
  bench.circuit().node("v");
  bench.add(bench.model("d_buffer", "buf"), "a1", {{"a"}, {"q"}});
  // Starts as false, so the true expected below must come from the collection: no bridges is a
  // success here.
  bool ok = false;
  EXPECT_TRUE(bridgesOf(bench, &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(SignalTable, FamilyMessages) {
  struct Case {
    const char* outFamily;
    const char* inFamily;
    const char* secondOutFamily; // a second driver, or null
    const char* message;
    bool ok;
  };
  // A poor pair is reported but lets the collection succeed; incompatible families make it fail.
  // In the third case the outputs clash with each other although the first driver suits the
  // reader.
  const Case cases[] = {
      {"TTL", "HC", nullptr, "Poor compatibility between inputs and outputs at node 'q'", true},
      {"TTL", "4000-10", nullptr, "Incompatible inputs and outputs at node 'q'", false},
      {"TTL", "TTL", "4000-10", "Incompatible outputs at node 'q'", false},
  };
  for (const Case& c : cases) {
    DigitalBench bench;
    // Families are given as strings on the models.
    DEVmodel* driver = bench.model("d_buffer", "drv");
    DEVmodel* reader = bench.model("d_buffer", "rdr");
    IFparamValue v;
    v.setString(c.outFamily);
    ASSERT_EQ(devif_SetModelParam(bench.circuit(), &bench.circuit().database(), "out_family", driver, &v, -1), OK);
    v.setString(c.inFamily);
    ASSERT_EQ(devif_SetModelParam(bench.circuit(), &bench.circuit().database(), "in_family", reader, &v, -1), OK);
    bench.add(driver, "a1", {{"a"}, {"q"}});
    bench.add(reader, "a2", {{"q"}, {"y"}});
    // The second driver has its own input "b" and shares only the output node, so "q" gets two
    // outputs to merge.
    if (c.secondOutFamily) {
      DEVmodel* second = bench.model("d_buffer", "drv2");
      v.setString(c.secondOutFamily);
      ASSERT_EQ(devif_SetModelParam(bench.circuit(), &bench.circuit().database(), "out_family", second, &v, -1), OK);
      bench.add(second, "a3", {{"b"}, {"q"}});
    }
    // Set to the opposite of what is expected, so that only a value from the collection can pass.
    bool ok = !c.ok;
    // "q" has no analogue side and needs no bridge, yet its families still decide the result of
    // this call.
    bridgesOf(bench, &ok);
    EXPECT_EQ(ok, c.ok) << c.message;
    EXPECT_TRUE(hasMessage(bench, c.message)) << c.message;
  }
}

TEST(SignalTable, IllegalNodeNameForABridge) {
  DigitalBench bench;
  // The analogue node makes a bridge necessary, and its name then stands in the way: nothing is
  // listed and the collection fails.
  bench.circuit().node("x]");
  bench.add(bench.model("d_buffer", "buf"), "a1", {{"x]"}, {"q"}});
  bool ok = true;
  EXPECT_TRUE(bridgesOf(bench, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(hasMessage(bench, "Error making implicit interface bridge. Illegal character in node name 'x]'. The "
                                "characters '[', ']', '%' and '~' may not start a node name"));
  // Brackets pass when they pair up, as in bus[3]; a[1]] has one closing bracket too many, and %
  // and ~ are refused at the start.
  for (const auto& [name, good] : {std::pair{"bus[3]", true}, std::pair{"a[1]]", false}, std::pair{"%x", false},
                                   std::pair{"~y", false}, std::pair{"clk", true}})
    EXPECT_EQ(isBridgeableNodeName(name), good) << name;
}
