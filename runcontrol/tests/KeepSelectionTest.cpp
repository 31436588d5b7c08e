// Which vectors a run writes: the default selection, each keep option and
// .keep line, instance quantities named on .keep lines, and the currents
// stored as the negation of another.
#include <algorithm>
#include <string>
#include <vector>

#include "runcontrol/tests/support/RunFixture.h"

namespace {

using Names = std::vector<std::string>;
using KeepSelection = RunFixture;

constexpr const char* kDivider = "divider\n"
                                 "V1 in 0 10\n"
                                 "R1 in mid 1k\n"
                                 "R2 mid 0 3k\n"
                                 ".op\n";

TEST_F(KeepSelection, VectorSetForEachKeepOption) {
  const Names voltages = {"in", "mid"};
  const Names currents = {"R1#n", "R1#p", "R2#n", "R2#p", "V1#p"};
  Names all = voltages;
  all.insert(all.end(), currents.begin(), currents.end());
  struct Case {
    const char* lines;
    Names written; // besides "$$zero"
  } cases[] = {
      {"", all},
      {".options KeepNone\n", {}},
      {".options noVolt\n", currents},
      {".options KeepNov\n", currents},
      {".keep /nov\n", currents},
      {".options noCur\n", voltages},
      {".options KeepNoi\n", voltages},
      {".keep /noi\n", voltages},
      {".options noCur\n.keep ^R1*\n", {"in", "mid", "R1#n", "R1#p"}},
      {".options KeepNone\n.keep mid\n", {"mid"}},
      {".options KeepNone\n.keep R1#p\n", {"R1#p"}},
      {".options KeepNone\n.keep R1#n\n", {"R1#n"}},
      {".options KeepNone\n.keep R1#pwr\n", {"R1#pwr"}},
      {".options KeepNone\n.keep R1#nothing nothing\n", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "keep" + std::to_string(n++);
    RunRequest request = requestFor(name, std::string(kDivider) + c.lines);
    ASSERT_EQ(run(request), 0) << c.lines << messages.text() << console;
    Names written;
    for (const RawVariable& variable : rawFile(name).variables)
      written.push_back(variable.name);
    std::sort(written.begin(), written.end());
    Names expected = c.written;
    expected.push_back("$$zero");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << c.lines;
    TearDown();
  }
}

// Along a DC sweep every kept vector holds its value at each point, whether
// the kept set reads the node values (a node kept) or not (only device
// currents, or nothing besides the sweep): 0.75 of the input at mid and the
// input over 4 kΩ through R1.
TEST_F(KeepSelection, SweptPointsHoldTheKeptValues) {
  const struct Case {
    const char* lines;
    bool mid, current;
  } cases[] = {
      {"", true, true},
      {".options KeepNone\n.keep mid\n", true, false},
      {".options KeepNone\n.keep R1#p\n", false, true},
      {".options KeepNone\n", false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "swept" + std::to_string(n++);
    std::string netlist = kDivider;
    netlist.replace(netlist.find(".op"), 3, ".dc V1 0 10 2");
    ASSERT_EQ(run(requestFor(name, netlist + c.lines)), 0) << c.lines << messages.text() << console;
    const RawFileContents raw = rawFile(name);
    const std::vector<double> input = raw["V1"];
    ASSERT_EQ(input.size(), 6u) << c.lines;
    ASSERT_EQ(raw.find("mid") >= 0, c.mid) << c.lines;
    ASSERT_EQ(raw.find("R1#p") >= 0, c.current) << c.lines;
    for (std::size_t k = 0; k < input.size(); ++k) {
      EXPECT_NEAR(input[k], 2.0 * static_cast<double>(k), 1e-12) << c.lines;
      if (c.mid) {
        EXPECT_NEAR(raw["mid"][k], 0.75 * input[k], 1e-12) << c.lines << " point " << k;
      }
      if (c.current) {
        EXPECT_NEAR(raw["R1#p"][k], input[k] / 4e3, 1e-15) << c.lines << " point " << k;
      }
    }
    TearDown();
  }
}

// R1#n is stored; R1#p is made in the result store as its negation, and
// reads back as minus its target.
TEST_F(KeepSelection, DerivedCurrentsAreMinusTheirTargets) {
  ASSERT_EQ(run(requestFor("derived", kDivider)), 0) << messages.text() << console;
  const RawFileContents raw = rawFile("derived");
  EXPECT_LT(raw.find("R1#n"), raw.find("R1#p")) << "derived vectors follow the stored ones";
  EXPECT_EQ(raw["R1#p"][0], -raw["R1#n"][0]);
  EXPECT_EQ(raw["R2#p"][0], -raw["R2#n"][0]);
  EXPECT_NEAR(raw["R1#p"][0], 2.5e-3, 1e-12);
}

// A derived current refers to its target inside Vec('...') when the
// target's name holds an operator character; unquoted, "-:R-1#n" would read
// as a difference. Each name below holds one such character.
TEST_F(KeepSelection, DerivedCurrentsOfNamesWithOperatorCharacters) {
  const char* const names[] = {"R-1", "R/2", "R[3]", "R!4", "R^5", "R%6", "R+7", "R*8"};
  std::string netlist = "operators\nV1 n0 0 8\n";
  std::size_t node = 0;
  for (const char* name : names) {
    const std::string from = "n" + std::to_string(node++);
    const std::string to = node == std::size(names) ? "0" : "n" + std::to_string(node);
    netlist += std::string(name) + " " + from + " " + to + " 1k\n";
  }
  ASSERT_EQ(run(requestFor("operators", netlist + ".op\n")), 0) << messages.text() << console;
  const RawFileContents raw = rawFile("operators");
  for (const char* name : names) {
    const std::string n = std::string(name) + "#n", p = std::string(name) + "#p";
    ASSERT_GE(raw.find(p), 0) << p;
    EXPECT_EQ(raw[p][0], -raw[n][0]) << p;
    EXPECT_NEAR(raw[p][0], 1e-3, 1e-12) << p << ": 8 V over eight 1k resistors";
  }
}

// Both halves named on .keep are stored; the device writes one of them and
// the other is asked at each point, and neither loses its values.
TEST_F(KeepSelection, BothHalvesOfAPairKept) {
  ASSERT_EQ(run(requestFor("halves", std::string(kDivider) + ".options KeepNone\n.keep R1#p R1#n\n")), 0);
  const RawFileContents raw = rawFile("halves");
  EXPECT_NEAR(raw["R1#p"][0], 2.5e-3, 1e-12);
  EXPECT_NEAR(raw["R1#n"][0], -2.5e-3, 1e-12);
}

TEST_F(KeepSelection, InstanceQuantityOnKeepLine) {
  ASSERT_EQ(run(requestFor("power", std::string(kDivider) + ".keep R2#pwr\n")), 0) << messages.text();
  EXPECT_NEAR(rawFile("power")["R2#pwr"][0], 7.5 * 2.5e-3, 1e-12) << "7.5 V across R2 at 2.5 mA";
}

// The current into a subcircuit pin is the sum of the currents into the
// terminals its node reaches inside: 10 V over 2 kΩ in the call and 2 kΩ
// outside give 2.5 mA into pin 1 and out of pin 2, summed at every point
// from unkept members, or given as an alias where the members are kept.
TEST_F(KeepSelection, PinCurrentsAreTheSumsOfTheirMembers) {
  const char* const netlist = "pins\n"
                              ".subckt two a b\n"
                              "R1 a m 1k\n"
                              "R2 m b 1k\n"
                              ".ends\n"
                              "V1 in 0 10\n"
                              "X1 in mid two\n"
                              "R3 mid 0 2k\n"
                              ".op\n";
  struct Case {
    const char* lines;
    bool bothPins;
    bool membersKept;
  } cases[] = {
      {"", true, false},
      {".options KeepAll\n", true, true},
      {".options KeepNone\n.keep X1#1\n", false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "pins" + std::to_string(n++);
    ASSERT_EQ(run(requestFor(name, std::string(netlist) + c.lines)), 0) << c.lines << messages.text();
    const RawFileContents raw = rawFile(name);
    EXPECT_NEAR(raw["X1#1"][0], 2.5e-3, 1e-12) << c.lines;
    EXPECT_EQ(raw.find("X1#2") >= 0, c.bothPins) << c.lines;
    if (c.bothPins) {
      EXPECT_NEAR(raw["X1#2"][0], -2.5e-3, 1e-12) << c.lines;
    }
    EXPECT_EQ(raw.find("X1.R1#p") >= 0, c.membersKept) << c.lines;
    TearDown();
  }
}

// A subcircuit's formal node is its actual node's voltage, as an alias.
TEST_F(KeepSelection, FormalNodesGiveTheirActualNodesVoltage) {
  ASSERT_EQ(run(requestFor("formal", "formal\n"
                                     ".subckt one a\n"
                                     "R1 a 0 1k\n"
                                     ".ends\n"
                                     "V1 in 0 3\n"
                                     "X1 in one\n"
                                     ".op\n")),
            0);
  const RawFileContents raw = rawFile("formal");
  EXPECT_LT(raw.find("in"), raw.find("X1.a"));
  EXPECT_EQ(raw["X1.a"][0], raw["in"][0]);
  EXPECT_NEAR(raw["X1.a"][0], 3.0, 1e-12);
}

// Noise and transfer-function groups hold their analysis's own vectors and no
// terminal or pin currents; an AC group holds the currents beside the nodes.
TEST_F(KeepSelection, OwnVectorGroupsHoldNoCurrents) {
  const struct Case {
    const char* analysis;
    const char* ownVector;
    bool currents;
  } cases[] = {
      {".ac dec 1 1 10\n", "mid", true},
      {".noise v(mid) V1 dec 1 1 10\n", "onoise", false},
      {".tf v(mid) V1\n", "Zout", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "own" + std::to_string(n++);
    const std::string netlist = std::string("divider\n"
                                            "V1 in 0 10 AC 1\n"
                                            "X1 in mid half\n"
                                            ".subckt half a b\n"
                                            "R1 a b 1k\n"
                                            ".ends\n"
                                            "R2 mid 0 1k\n") +
                                c.analysis;
    ASSERT_EQ(run(requestFor(name, netlist)), 0) << c.analysis << messages.text() << console;
    const RawFileContents raw = rawFile(name);
    EXPECT_GE(raw.find(c.ownVector), 0) << c.analysis;
    EXPECT_EQ(raw.find("R2#p") >= 0 || raw.find("R2#n") >= 0, c.currents) << c.analysis;
    EXPECT_EQ(raw.find("V1#p") >= 0, c.currents) << c.analysis;
    EXPECT_EQ(raw.find("X1#1") >= 0, c.currents) << c.analysis << ": a pin current";
    TearDown();
  }
}

} // namespace
