// What the model map tells about devices and line kinds: type names, letters
// and terminal counts, letter compatibility, and the device that a line
// naming no model uses, including the choice among the capacitor family.
#include <gtest/gtest.h>

#include "devicetypes/DefaultDeviceChoice.h"
#include "devicetypes/DeviceTypeInfo.h"
#include "devicetypes/LetterCompatibility.h"
#include "devicetypes/LineKind.h"
#include "devicetypes/tests/FakeDeviceDatabase.h"

namespace {

// Checks what can be learnt about devices by joining the model map with the table of installed
// devices. The fixture installs three capacitors, a resistor and a four-terminal transistor, and
// maps type names to them. The capacitors are reached through the shared alias "$capacitor"
// instead of their own names, so queries on them also exercise alias resolution. The tests cover
// the default device of a line, type information by device and by kind, and the letters a device
// can take.
class DeviceQueriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The three parameter lists differ on purpose: CAP1 alone knows vc1, CAP3 alone knows tc2, and
    // CAP2 knows only the names common to all three.
    cap1 = devices.add("CAP1", 2, {"c", "ic", "tc1", "vc1"});
    cap2 = devices.add("CAP2", 2, {"c", "ic"});
    cap3 = devices.add("CAP3", 2, {"c", "ic", "tc1", "tc2"});
    resistor = devices.add("Resistor", 2, {"r", "tc1"});
    bjt = devices.add("BJT", 4);
    table.entries.emplace_back("c", "$capacitor", 0, lkDeviceC, true);
    table.entries.emplace_back("cap", "$capacitor", 0, lkDeviceC, false);
    table.entries.emplace_back("r", "Resistor", 0, lkDeviceR, true);
    table.entries.emplace_back("npn", "BJT", 1, lkDeviceQ, false);
    table.entries.emplace_back("pnp", "BJT", 1, lkDeviceQ, false);
    // Repeats "npn" in another case and at another level, to show that type names are collected
    // without regard to case.
    table.entries.emplace_back("NPN", "BJT", 2, lkDeviceQ, false);
  }

  FakeDeviceDatabase devices;
  ModelMapTable table;
  int cap1 = -1, cap2 = -1, cap3 = -1, resistor = -1, bjt = -1;
};

// A given name counts only if CAP1 knows it. CAP2 is taken unless it lacks such a name, then CAP3
// if it knows them all, otherwise CAP1. With tc1 and vc1, CAP2 lacks both and CAP3 lacks vc1,
// which leaves CAP1. "10p" and "nonsense" are unknown to CAP1 and change nothing.
TEST_F(DeviceQueriesTest, CapacitorLinesWithoutModelChooseTheMemberThatKnowsTheirParameters) {
  const struct {
    std::vector<YString> given;
    int* expected;
  } cases[] = {
      {{}, &cap2},
      {{"IC", "10p"}, &cap2},
      {{"tc2"}, &cap2},                 // CAP1 does not know tc2: it takes no part
      {{"tc1"}, &cap3},                 // CAP2 lacks tc1, CAP3 has it
      {{"tc1", "vc1"}, &cap1},          // neither CAP2 nor CAP3 knows vc1
      {{"c", "tc1", "nonsense"}, &cap3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseDeviceForKind(table, &devices, lkDeviceC, c.given), *c.expected) << c.given.size();
}

TEST_F(DeviceQueriesTest, PlainDefaultDevicesIgnoreTheGivenNames) {
  EXPECT_EQ(chooseDeviceForKind(table, &devices, lkDeviceR, {"cap", "ic"}), resistor);
  EXPECT_EQ(chooseDeviceForKind(table, &devices, lkDeviceQ, {}), -1) << "no letter default";
  // The map still leads to the capacitor alias here, but none of its members is installed, so
  // there is no device to give.
  FakeDeviceDatabase noCapacitors;
  EXPECT_EQ(chooseDeviceForKind(table, &noCapacitors, lkDeviceC, {}), -1);
}

TEST_F(DeviceQueriesTest, TypeInfoOfADevice) {
  DeviceTypeInfo info;
  ASSERT_TRUE(getModelTypeInfo(table, &devices, "bjt", info));
  EXPECT_EQ(info.typeNames, (std::list<YString>{"npn", "pnp"})) << "NPN again at level 2 is not repeated";
  EXPECT_EQ(info.letters, "q");
  // Comes from the level 1 entries; the later NPN entry at level 2 does not change it.
  EXPECT_EQ(info.level, 1);
  EXPECT_EQ(info.minTerminals, 3);
  EXPECT_EQ(info.maxTerminals, 4) << "the device's own terminal count";

  DeviceTypeInfo capacitor;
  ASSERT_TRUE(getModelTypeInfo(table, &devices, "CAP1", capacitor)) << "aliases resolve to the family's first device";
  EXPECT_EQ(capacitor.typeNames, (std::list<YString>{"c", "cap"}));
  DeviceTypeInfo none;
  // "$capacitor" resolves to CAP1 only, so no map entry leads to CAP2 even though it is installed.
  // The counts in the result then stay at -1.
  EXPECT_FALSE(getModelTypeInfo(table, &devices, "CAP2", none));
  EXPECT_EQ(none.minTerminals, -1);
}

TEST_F(DeviceQueriesTest, TypeInfoOfALineKind) {
  DeviceTypeInfo info;
  ASSERT_TRUE(getLineKindInfo(table, lkDeviceQ, info));
  EXPECT_EQ(info.typeNames, (std::list<YString>{"npn", "pnp"}));
  EXPECT_EQ(info.letters, "q");
  EXPECT_EQ(info.minTerminals, 3);

  DeviceTypeInfo unused;
  // The result is false because no entry has this kind, yet the letter and the counts are filled
  // in from the letter row. A caller cannot take false to mean an untouched result.
  EXPECT_FALSE(getLineKindInfo(table, lkDeviceJ, unused));
  EXPECT_EQ(unused.letters, "j");
  EXPECT_EQ(unused.maxTerminals, 3) << "the row's counts even without entries";

  // The old content shows that the list is replaced, not added to.
  std::list<YString> names{"stale"};
  EXPECT_TRUE(getLineKindTypeNames(table, lkDeviceC, names));
  EXPECT_EQ(names, (std::list<YString>{"c", "cap"}));
}

TEST_F(DeviceQueriesTest, LettersThatADeviceCanUse) {
  EXPECT_TRUE(isLetterCompatible(&devices, lkDeviceQ, bjt, false));
  EXPECT_FALSE(isLetterCompatible(&devices, lkDeviceQ, resistor, false)) << "two terminals, Q needs three";
  EXPECT_FALSE(isLetterCompatible(&devices, lkDeviceB, resistor, false)) << "B takes no model";
  EXPECT_TRUE(isLetterCompatible(&devices, lkDeviceB, resistor, true)) << "unless the model test is waived";
  EXPECT_FALSE(isLetterCompatible(&devices, lkModel, resistor, true)) << "a kind without row";
  // A letter is listed when its row takes a model and its terminal range includes the device's
  // count. Q takes 3 to 4 terminals, so it appears for the transistor with 4 but not for the
  // resistor with 2; J ends at 3 and is missing for the transistor.
  EXPECT_EQ(listUsableLetters(&devices, "Resistor"), "'A', 'C', 'D', 'L', 'N', 'P', 'R', 'U', 'W', 'Y'");
  EXPECT_EQ(listUsableLetters(&devices, "BJT"), "'A', 'M', 'N', 'O', 'P', 'Q', 'S', 'U', 'W', 'Y'");
  EXPECT_EQ(listUsableLetters(&devices, "nosuch"), "");
}

} // namespace
