// Device lines entered into a circuit: default models, nodes and models told
// apart, duplicate names, the parameter forms and their messages.
#include <gtest/gtest.h>

#include <functional>

#include "kernel/InstanceLookup.h"
#include "reader/tests/support/EntryFixture.h"

namespace {

using entrytest::settingsOf;
using Strings = std::vector<std::string>;

// Each test enters device lines one at a time. The enter call gives back the messages of that
// line, and the outcome is then read from the circuit by device name: nodes, plain parameter
// values, and values held as expressions. Lines of one test share a circuit and a device map, so
// an earlier line, model or map change affects the later ones. The table of parameter forms needs
// independent rows and therefore starts each one with cleared settings and a new circuit.
class InstanceEntryTest : public EntryFixture {};

TEST_F(InstanceEntryTest, ValueLineUsesTheDefaultModelOfItsDevice) {
  EXPECT_EQ(enter("R1 a 0 1k"), "");
  EXPECT_EQ(settingsOf("R1"), Strings{"value=1000"});
  EXPECT_EQ(nodesOf("R1"), (Strings{"a", "0"}));
  EXPECT_TRUE(circ->hasGroundConnection());
  EXPECT_EQ(enter("R2 a b 2k"), "");
  DEVmodel* model = nullptr;
  bool found = false;
  // The lookup would create a missing model, so its success alone proves nothing; found tells that
  // the model was there before the call.
  ASSERT_TRUE(circ->findOrCreateModel(devices.resistor, "$TRes", "", "", model, found, false));
  EXPECT_TRUE(found) << "both lines share the default model named after the device";
}

// The device a value line falls back on is kept from line to line; a change
// of the model map between lines (a new letter default, its removal) must
// reach the lines after it.
TEST_F(InstanceEntryTest, ValueLinesFollowTheLetterDefaultAsTheMapChanges) {
  // A capacitor device is made the default for the letter R, so the type of the instance made
  // shows which mapping the line used.
  DeviceMapRequest newDefault;
  newDefault.typeName = "res";
  newDefault.deviceName = "CAP3";
  newDefault.letter = 'R';
  newDefault.terminalCount = -1;
  newDefault.isLetterDefault = true;
  // R2 and R4 follow a line with the map unchanged, where the kept device is right. R3 and R5 come
  // just after a change, where a kept device would be out of date: R3 must move to CAP3 and R5
  // back to the resistor.
  const struct {
    const char* name;
    std::function<void()> before;
    int* expected;
  } steps[] = {
      {"R1", [] {}, &devices.resistor},
      {"R2", [] {}, &devices.resistor},
      {"R3", [&] { devices.map.registerModelType(newDefault); }, &devices.cap3},
      {"R4", [] {}, &devices.cap3},
      {"R5", [&] { devices.map.removeDeviceTypes("CAP3"); }, &devices.resistor},
  };
  for (const auto& step : steps) {
    step.before();
    enter(std::string(step.name) + " a 0 1k");
    int type = -1;
    DEVinstance* instance = nullptr;
    ASSERT_EQ(CKTfindInstance(circ->circuit(), &type, &instance, step.name, false), 0) << step.name;
    EXPECT_EQ(type, *step.expected) << step.name;
  }
}

// With a variable terminal count the position of the model is not fixed, so the defined model
// names decide where the nodes end. Q1 has four nodes before QMOD and Q2 only three. In Q4 both QA
// and QB name models, so QA could be the fourth node or the model, and the line is refused.
TEST_F(InstanceEntryTest, NodesAndModelsOfAVariableTerminalCount) {
  defineModel("QMOD", lkDeviceQ, "NPN BF=100");
  defineModel("QA", lkDeviceQ, "NPN");
  defineModel("QB", lkDeviceQ, "PNP");
  EXPECT_EQ(enter("Q1 c b e sub QMOD"), "");
  EXPECT_EQ(nodesOf("Q1"), (Strings{"c", "b", "e", "sub"}));
  EXPECT_EQ(enter("Q2 c b e QMOD area=2"), "");
  EXPECT_EQ(nodesOf("Q2"), (Strings{"c", "b", "e", "0"})) << "the fourth terminal goes to ground";
  EXPECT_EQ(settingsOf("Q2"), Strings{"area=2"});
  EXPECT_EQ(enter("Q3 c b e sub QMISSING"), "*** ERROR *** Cannot find model definition");
  EXPECT_EQ(enter("Q4 c b e QA QB"), "*** ERROR *** Ambiguous model and node names");
  EXPECT_EQ(nodesOf("Q4"), Strings{}) << "no instance is made after a failed step";
}

// The refused line must not touch the first instance: its nodes stay a and b, not c and d.
TEST_F(InstanceEntryTest, RefusesASecondInstanceOfOneName) {
  EXPECT_EQ(enter("R1 a b 1k"), "");
  EXPECT_EQ(enter("R1 c d 2k"), "*** ERROR *** An instance of that name already exists");
  EXPECT_EQ(nodesOf("R1"), (Strings{"a", "b"}));
}

TEST_F(InstanceEntryTest, ParameterFormsAndTheirMessages) {
  // A row may have both a message and settings, because one bad parameter does not stop the
  // others: after the unknown foo, tc1=1 is still set. Out-of-range values are refused, not
  // clamped, so frac=2 leaves no frac setting. An integer drops its fraction, 2.7 giving 2, and
  // 3e9 is refused as it exceeds 2147483647. A constant such as {2*3} becomes the value 6, while
  // {p} is kept as an expression; inside a vector its element holds 0 and the expression is filed
  // under coeffs[1].
  const struct {
    const char* line;
    const char* messages;
    Strings settings;
    Strings expressions = {};
  } cases[] = {
      {"R1 a b 5 tc1=0.5", "", {"value=5", "tc1=0.5"}},
      {"R1 a b r=3 foo=3 tc1=1", "*** ERROR *** Unknown parameter 'foo'", {"value=3", "tc1=1"}},
      {"R1 a b 1 tc1", "*** ERROR *** No value given for 'tc1' parameter", {"value=1"}},
      {"R1 a b 10kOhm", "", {"value=10000"}},
      {"R1 a b 10+x", "*** ERROR *** Cannot evaluate '10+x'", {}},
      {"R1 a b 1 n=1k", "", {"value=1", "n=1000"}},
      {"R1 a b 1 n=2.7", "", {"value=1", "n=2"}},
      {"R1 a b 1 n={x}", "*** ERROR *** Expression for integer values not supported", {"value=1"}},
      {"R1 a b 1 n=3e9", "*** ERROR *** N parameter is outside the integer range", {"value=1"}},
      {"R1 a b 1 n=-2.2e9", "*** ERROR *** N parameter is outside the integer range", {"value=1"}},
      {"R1 a b 1 frac=2", "*** ERROR *** FRAC parameter is above maximum value of 1", {"value=1"}},
      {"R1 a b 1 frac=-1", "*** ERROR *** FRAC parameter is below minimum value of 0", {"value=1"}},
      {"R1 a b 1 frac=0.25", "", {"value=1", "frac=0.25"}},
      {"R1 a b 1 off", "", {"value=1", "off=1"}},
      {"R1 a b 1 off=false label=abc", "", {"value=1", "off=0", "label='abc'"}},
      {"R1 a b {p}", "", {}, {"value={p}"}},
      {"R1 a b {2*3}", "", {"value=6"}},
      {"R1 a b 1 tc1={2*v(a)}",
       "*** ERROR *** Problem with parameter 'tc1' : circuit dependent variables (e.g. v(node)) are not allowed for "
       "parameter",
       {"value=1"}},
      {"R1 a b 1 vexpr={2*v(a)}", "", {"value=1", "vexpr='2*(v(a))'"}},
      {"R1 a b 1 coeffs=[1 {p} 3]", "", {"value=1", "coeffs=[1,0,3]"}, {"coeffs[1]={p}"}},
      {"R1 a b 1 expr={1+2}", "", {"value=1", "expr=tree"}},
      {"R1 a b 1 file=sub/x.lib", "", {"value=1", "file='sub/x.lib'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The rows all name their device R1, so each needs a new circuit or the second would fail as a
    // duplicate. The recorded settings are not part of the circuit and are cleared separately.
    entrytest::clearSettings();
    EntryFixture::SetUp();
    circ = std::make_unique<CircuitDescription>("entry test", &devices.database, 10, false);
    EXPECT_EQ(enter(c.line), c.messages);
    EXPECT_EQ(settingsOf("R1"), c.settings);
    EXPECT_EQ(expressionsOf("R1"), c.expressions);
  }
}

// The three lines differ only in their coefficients: none, tc1, or vc1. Together they must leave a
// default model for each of the three capacitor devices.
TEST_F(InstanceEntryTest, CapacitorLinesWithoutModelChooseTheirDevice) {
  EXPECT_EQ(enter("C1 a 0 1p"), "");
  EXPECT_EQ(enter("C2 a 0 1p tc1=1m"), "");
  EXPECT_EQ(enter("C3 a 0 1p vc1=2"), "");
  DEVmodel* model = nullptr;
  bool found = false;
  for (const char* name : {"$CAP1", "$CAP2", "$CAP3"}) {
    // The default model is named with a dollar sign before the device name, so skipping one
    // character gives the name to look up: $CAP1 leads to CAP1.
    const int type = devices.database.findDevice(name + 1);
    ASSERT_TRUE(circ->findOrCreateModel(type, name, "", "", model, found, false));
    EXPECT_TRUE(found) << name;
  }
  EXPECT_EQ(settingsOf("C1"), Strings{"c=1e-12"});
}

// The two failures are reported in different places. An unknown device is the result of entering
// the line, while a missing diode model leaves that result empty and appears in the error list.
TEST_F(InstanceEntryTest, LinesWithoutDeviceOrModel) {
  EXPECT_EQ(enter("L1 a b 1u"), "*** ERROR *** Unknown device type");
  EXPECT_EQ(enter("D1 a b DMISSING"), "");
  EXPECT_EQ(errors(), Strings{"Cannot find definition for model 'DMISSING'"});
}

} // namespace
