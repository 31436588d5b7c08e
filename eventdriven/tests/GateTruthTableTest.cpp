// The gates' truth tables with unknown inputs at the operating point, their
// outputs' strengths, two drivers on one node, and the drive check against
// the loads of the output node.
#include "eventdriven/tests/DigitalBench.h"

using namespace digital_bench;

namespace {

const char* const kInputNames[] = {"a", "b"};

// The operating-point output of `gate` with inputs driven to the states,
// strongly or through open-collector buffers (1 released as "1z", unknown
// as "Uu").
std::string gateOutput(const char* gate, std::vector<int> states, std::initializer_list<Param> params = {},
                       bool openCollectorInputs = false) {
  DigitalBench bench;
  std::vector<std::string> inputs;
  for (std::size_t k = 0; k < states.size(); ++k) {
    const std::string node = "in" + std::to_string(k);
    // The state is a model parameter, so each input needs a model of its own; instances of one
    // shared model would all drive the same value.
    DEVmodel* m = bench.model("d_init", ("init" + node).c_str(), {{"ic", static_cast<double>(states[k]), true}});
    if (openCollectorInputs) {
      // The source drives an intermediate node "s...", and the open-collector buffer alone drives
      // the node that the gate reads. That way a 1 arrives released instead of strong.
      bench.add(m, ("a" + node).c_str(), {{"s" + node}});
      bench.add(bench.model("d_open_c", ("oc" + node).c_str()), ("oc" + node).c_str(), {{"s" + node}, {node}});
    } else {
      bench.add(m, ("a" + node).c_str(), {{node}});
    }
    inputs.push_back(node);
  }
  DEVmodel* g = bench.model(gate, "gate", params);
  // The gates not named here take all their inputs as one vector connection, so the whole list
  // goes into a single pair of braces. The five named ones have a separate connection for each
  // input.
  const bool nInput = std::string(gate) != "d_inverter" && std::string(gate) != "d_buffer" &&
                      std::string(gate) != "d_open_c" && std::string(gate) != "d_open_e" &&
                      std::string(gate) != "d_tristate";
  if (nInput)
    bench.add(g, "agate", {inputs, {"y"}});
  else if (std::string(gate) == "d_tristate")
    bench.add(g, "agate", {{inputs[0]}, {inputs[1]}, {"y"}});
  else
    bench.add(g, "agate", {{inputs[0]}, {"y"}});
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot stand
  // in a function that returns a string.
  EXPECT_TRUE(bench.operatingPoint());
  return bench.name("y");
}

} // namespace

TEST(GateTruthTable, TwoInputGatesWithUnknownInputs) {
  // Outputs for the inputs (a, b) = 00, 01, 0U, 10, 11, 1U, U0, U1, UU.
  const std::pair<const char*, const char*> tables[] = {
      {"d_and", "000 01U 0UU"}, {"d_nand", "111 10U 1UU"}, {"d_or", "01U 111 U1U"},
      {"d_nor", "10U 000 U0U"}, {"d_xor", "01U 10U UUU"},  {"d_xnor", "10U 01U UUU"},
  };
  for (const auto& [gate, table] : tables) {
    // The table is read in loop order, b running fastest, with the blanks there only for the eye.
    // For d_and, a = 1 and b = U is the sixth result: index 6 once the blank at index 3 is
    // skipped, a U.
    const std::string expected(table);
    int k = 0;
    for (int a : {STATE_0, STATE_1, STATE_U})
      for (int b : {STATE_0, STATE_1, STATE_U}) {
        // A group ends after three results, so k stands on a blank when a moves on. One step is
        // enough, since blanks never follow each other.
        if (expected[static_cast<std::size_t>(k)] == ' ')
          ++k;
        const std::string out = gateOutput(gate, {a, b});
        EXPECT_EQ(out, std::string(1, expected[static_cast<std::size_t>(k)]) + "s") << gate << " " << a << b;
        ++k;
      }
  }
}

TEST(GateTruthTable, InputsAreReadByTheirStateWhateverTheirStrength) {
  // Outputs for the inputs (a, b) = 1z 1z, 1z 0s, Uu 1z.
  const std::pair<const char*, const char*> tables[] = {
      {"d_and", "10U"}, {"d_nand", "01U"}, {"d_or", "111"}, {"d_nor", "000"}, {"d_xor", "01U"}, {"d_xnor", "10U"},
  };
  // A 0 passes the open-collector buffer as a strong 0s, so the second pair mixes a released input
  // with a strong one.
  const std::vector<int> inputs[] = {{STATE_1, STATE_1}, {STATE_1, STATE_0}, {STATE_U, STATE_1}};
  for (const auto& [gate, table] : tables)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(gateOutput(gate, inputs[k], {}, true), std::string(1, table[k]) + "s") << gate << " " << k;
  // Gates with one input: the first character belongs to a released 1, the second to an unknown
  // input.
  for (const auto& [gate, table] : {std::pair{"d_inverter", "0U"}, std::pair{"d_buffer", "1U"}})
    for (int k : {0, 1})
      EXPECT_EQ(gateOutput(gate, {k == 0 ? STATE_1 : STATE_U}, {}, true), std::string(1, table[k]) + "s") << gate;
}

TEST(GateTruthTable, ScanRulesOfThreeInputs) {
  // The 0 comes after the unknown input and must still decide the result, so a scan may not stop
  // at the first U. The d_or case below checks the same with a 1.
  EXPECT_EQ(gateOutput("d_and", {STATE_1, STATE_U, STATE_0}), "0s");
  EXPECT_EQ(gateOutput("d_and", {STATE_1, STATE_U, STATE_1}), "Us");
  EXPECT_EQ(gateOutput("d_or", {STATE_0, STATE_U, STATE_1}), "1s");
  // No later input can settle an exclusive or once one input is unknown; with all three known, an
  // odd number of ones gives 1.
  EXPECT_EQ(gateOutput("d_xor", {STATE_1, STATE_U, STATE_1}), "Us");
  EXPECT_EQ(gateOutput("d_xor", {STATE_1, STATE_1, STATE_1}), "1s");
}

TEST(GateTruthTable, BuffersAndTheirStrengths) {
  struct Case {
    const char* gate;
    std::vector<int> inputs;
    const char* expected;
  };
  // The second character is the strength, and an unknown control shows there. A d_tristate keeps
  // the state of its data input in each case: enable 1 gives s, enable 0 gives z and an unknown
  // enable gives u.
  const Case cases[] = {
      {"d_inverter", {STATE_0}, "1s"}, {"d_inverter", {STATE_1}, "0s"}, {"d_inverter", {STATE_U}, "Us"},
      {"d_buffer", {STATE_1}, "1s"},   {"d_buffer", {STATE_U}, "Us"},   {"d_open_c", {STATE_1}, "1z"},
      {"d_open_c", {STATE_0}, "0s"},   {"d_open_c", {STATE_U}, "Uu"},   {"d_open_e", {STATE_1}, "1s"},
      {"d_open_e", {STATE_0}, "0z"},   {"d_tristate", {STATE_1, STATE_1}, "1s"},
      {"d_tristate", {STATE_1, STATE_0}, "1z"}, {"d_tristate", {STATE_0, STATE_U}, "0u"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gateOutput(c.gate, c.inputs), c.expected) << c.gate << " " << c.inputs[0];
  // An open-collector and gate releases its output.
  EXPECT_EQ(gateOutput("d_and", {STATE_1, STATE_1}, {{"open_c", 1, true}}), "0z");
  // The unknown result shows in the strength alone: u in place of the z above, while the state is
  // 0 in both cases.
  EXPECT_EQ(gateOutput("d_and", {STATE_1, STATE_U}, {{"open_c", 1, true}}), "0u");
}

TEST(GateTruthTable, TwoDriversOnOneNodeAreResolved) {
  DigitalBench bench;
  bench.add(bench.model("d_init", "strong0", {{"ic", 0, true}}), "a1", {{"q"}});
  bench.add(bench.model("d_init", "weak1", {{"ic", 1, true}, {"is", 2, true}}), "a2", {{"q"}});
  bench.add(bench.model("d_inverter", "inv"), "a3", {{"q"}, {"y"}});
  ASSERT_TRUE(bench.operatingPoint());
  // The strong 0 wins over the 1 of the other driver, and the inverter reads the resolved value,
  // not that of either driver.
  EXPECT_EQ(bench.name("q"), "0s");
  EXPECT_EQ(bench.name("y"), "1s");
  // The node was made as "q" and is looked up as "Q", so the search must ignore case. The count
  // covers the two drivers and leaves out the inverter, which only reads the node.
  EXPECT_EQ(bench.data().nodes[static_cast<std::size_t>(evtFindNode(bench.data(), "Q"))].numOutputs, 2);
}

TEST(GateTruthTable, DriveCheckAgainstTheSinkCurrentOfTheNode) {
  // Both inputs are 1, so the nand pulls y to 0 and has to sink the load's current. With the
  // default limits it copes with 0.001 but not with 0.002, where y becomes unknown at unchanged
  // strength.
  for (const auto& [sink, expected] : {std::pair{-0.002, "Us"}, std::pair{-0.001, "0s"}}) {
    DigitalBench bench;
    DEVmodel* one = bench.model("d_init", "one", {{"ic", 1, true}});
    bench.add(one, "a1", {{"a"}});
    bench.add(one, "a2", {{"b"}});
    bench.add(bench.model("d_nand", "nand"), "a3", {{"a", "b"}, {"y"}});
    bench.add(bench.model("d_buffer", "load", {{"sink_current", sink}}), "a4", {{"y"}, {"z"}});
    ASSERT_TRUE(bench.operatingPoint());
    // The loads enter the node totals at the readers' first call, so a
    // second evaluation of the gate sees them.
    bench.data().toCall.add(2);
    // Index 2 is the nand, the third instance added. The iteration has to run before y is read, as
    // queuing the instance does not evaluate it.
    ASSERT_TRUE(evtIterate(bench.data(), bench.circuit(), EVT_DC, false));
    EXPECT_EQ(bench.name("y"), expected) << sink;
  }
}

TEST(GateTruthTable, InvertedInputReadsTheInverseWhileOtherReadersSeeTheValue) {
  DigitalBench bench;
  bench.add(bench.model("d_init", "one", {{"ic", 1, true}}), "a1", {{"a"}});
  // The inversion belongs to this one connection and not to the node. If it altered the node
  // itself, the plain buffer on the same node would give 0s as well.
  bench.add(bench.model("d_buffer", "buf"), "a2", {{"~a"}, {"y"}});
  bench.add(bench.model("d_buffer", "plain"), "a3", {{"a"}, {"z"}});
  ASSERT_TRUE(bench.operatingPoint());
  EXPECT_EQ(bench.name("y"), "0s");
  EXPECT_EQ(bench.name("z"), "1s");
}
