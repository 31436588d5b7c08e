// The circuit audit and topology queries, called by name as a script calls
// them, on circuits with topology faults: nodes without a path to ground, a
// loop of voltage sources, a current source into a capacitor.
#include <algorithm>

#include "runcontrol/NodeNameOrder.h"
#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace topology_functions_test {

using Texts = std::vector<std::string>;
using TopologyFunctions = RunFixture;

bool contains(const Texts& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(TopologyFunctions, WithoutCircuit) {
  for (const char* name : {"GetNodeNames", "GetParameterExpressions", "SimulationAudit", "SimulationTopology",
                           "LocateOpenNodes"}) {
    const QueryAnswer answer = callQuery(name);
    EXPECT_EQ(answer.code, FUNC_OK) << name;
    EXPECT_FALSE(answer.hasValue) << name;
  }
  EXPECT_FALSE(callQuery("LocateOpenNodes", {texts({"internal"})}).hasValue);
  // Wrong counts and kinds are the registry's errors.
  EXPECT_EQ(callQuery("LocateOpenNodes", {reals({1})}).code, FUNC_FAILED);
  EXPECT_EQ(callQuery("LocateOpenNodes", {texts({"internal"}), texts({"dcwithhf"})}).code, FUNC_FAILED);
  EXPECT_EQ(callQuery("SimulationTopology", {texts({"x"})}).code, FUNC_FAILED);
}

// Nodes reached only through a capacitor (cap), only through an inductor
// (ind), only by a current source, which stamps nothing (z), a floating
// resistor (fa, fb), a floating diode with its internal node, and a node in
// a subcircuit reached only through a capacitor (A1.r).
TEST_F(TopologyFunctions, OpenNodes) {
  run(requestFor("open", "open nodes\n"
                         "V1 in 0 1\n"
                         "R1 in 0 1k\n"
                         "C2 cap 0 1n\n"
                         "L2 ind 0 1u\n"
                         "I2 0 z 1m\n"
                         "R2 fa fb 1k\n"
                         "D2 da db dm\n"
                         ".model dm D rs=1\n"
                         "XA1 in sub\n"
                         ".subckt sub p\n"
                         "R1 p q 1k\n"
                         "C1 q r 1n\n"
                         ".ends\n"
                         ".op\n"));
  const struct {
    Texts options;
    Texts answer;
  } cases[] = {
      {{}, {"7", "1", "cap", "da", "db", "fa", "fb", "z", "XA1.r", "ind"}},
      {{"other"}, {"7", "1", "cap", "da", "db", "fa", "fb", "z", "XA1.r", "ind"}},
      {{"DCwithHF"}, {"7", "6", "cap", "da", "db", "fa", "fb", "z", "XA1.r", "da", "db", "fa", "fb", "ind", "z"}},
      {{"internal"}, {"8", "1", "cap", "D2#internal", "da", "db", "fa", "fb", "z", "XA1.r", "ind"}},
      {{"dcwithhf", "x", "Internal"},
       {"8", "7", "cap", "D2#internal", "da", "db", "fa", "fb", "z", "XA1.r", "D2#internal", "da", "db", "fa", "fb",
        "ind", "z"}},
  };
  for (const auto& c : cases) {
    const std::vector<ScriptValue> args = c.options.empty() ? std::vector<ScriptValue>{}
                                                            : std::vector<ScriptValue>{texts(c.options)};
    EXPECT_EQ(callQuery("LocateOpenNodes", args).texts, c.answer) << c.options.size();
  }
  const Texts links = callQuery("SimulationTopology").texts;
  for (const char* line : {"0;in;1;1;R1,V1", "0;cap;1;0;C2", "0;ind;0;1;L2", "fa;fb;1;0;R2", "in;XA1.q;1;0;XA1.R1",
                           "XA1.q;XA1.r;1;0;XA1.C1"})
    EXPECT_TRUE(contains(links, line)) << line;
  EXPECT_EQ(links.size(), 8u);
}

// Two voltage sources in parallel: one node pair joined through two branch
// currents, and a singular matrix in the event log.
TEST_F(TopologyFunctions, VoltageSourceLoop) {
  EXPECT_NE(run(requestFor("loop", "loop\n"
                                   "V1 a 0 1\n"
                                   "V2 a 0 2\n"
                                   ".op\n")),
            0);
  EXPECT_EQ(callQuery("SimulationTopology").texts, (Texts{"0;a;0;1;V1,V2"}));
  EXPECT_EQ(callQuery("LocateOpenNodes").texts, (Texts{"0", "0"}));
  const Texts events = callQuery("GetSimulatorEvents").texts;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].rfind("Singular matrix;Op;JI2;", 0), 0u) << events[1];
  EXPECT_EQ(callQuery("GetNodeNames").texts, (Texts{"0", "a", "V2#p", "V1#p"}));
}

// A current source into a capacitor: its node has no DC path to ground.
TEST_F(TopologyFunctions, CurrentSourceIntoCapacitor) {
  run(requestFor("icap", "current into a capacitor\n"
                         "I1 0 a 1m\n"
                         "C1 a 0 1n\n"
                         ".op\n"));
  EXPECT_EQ(callQuery("LocateOpenNodes").texts, (Texts{"1", "0", "a"}));
  EXPECT_EQ(callQuery("SimulationTopology").texts, (Texts{"0;a;1;0;C1"}));
}

TEST_F(TopologyFunctions, AuditAndExpressions) {
  run(requestFor("audit", "audit\n"
                          "V1 in 0 1\n"
                          "R1 in a 1k\n"
                          "D1 a 0 dtt\n"
                          "D2 a 0 dtt\n"
                          "D3 a 0 dn\n"
                          ".model dtt D tt=1n cjo=0\n"
                          ".model dn D n=0.01\n"
                          ".param k=2 kk={k*3}\n"
                          ".model rm R r={kk}\n"
                          "R7 in 0 rm 1\n"
                          ".op\n"));
  const Texts findings = callQuery("SimulationAudit").texts;
  for (const char* line : {"D1;dtt;Diode_Discontinuity;TT <> 0 && CJ0=0", "D2;dtt;Diode_Discontinuity;TT <> 0 && CJ0=0",
                           "D3.N;dn;ValueTooSmall;N < 0.05"})
    EXPECT_TRUE(contains(findings, line)) << line;
  EXPECT_EQ(findings.size(), 3u);
  EXPECT_EQ(callQuery("GetParameterExpressions").texts, (Texts{"rm.r;kk;-1"}));
}

TEST(NodeNameOrder, FewerDotsFirstThenCaseInsensitive) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"z", "a.b", -1}, {"a.b", "z", 1}, {"a.b", "a.b.c", -1}, {"Out", "out", 0},
      {"abc", "ABD", -1}, {"x1.b", "X1.A", 1}, {"", "a", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compareNodeNames(c.a, c.b), c.order) << c.a << " " << c.b;
}

} // namespace topology_functions_test
