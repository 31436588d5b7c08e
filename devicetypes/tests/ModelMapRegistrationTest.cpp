// Registration of model type names, removal of a device's entries and the
// start-up check of the table.
#include <gtest/gtest.h>

#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapRegistration.h"
#include "devicetypes/ModelMapStartupCheck.h"
#include "platform/support/MessageHandler.h"

namespace {

// Checks how entries get into the model map, how they leave it and how the finished table is
// validated. Most tests build a request with this helper, register it in a table of their own and
// then look at the order and flags of the entries. Validation comes after all registrations,
// because it compares entries of the same type and level; it reports problems as messages and
// settles which version is the default. Letter rows and the process-wide table outlive a test, so
// tests that change them undo it.
DeviceMapRequest request(const char* type, const char* device, int level, int terminals, int letter,
                         const char* version = "", bool notDefault = false) {
  DeviceMapRequest r;
  r.typeName = type;
  r.deviceName = device;
  r.level = level;
  r.terminalCount = terminals;
  // The letter field also carries two values that are no letters: -1 for a request without a
  // letter, and 0 for a code model.
  r.letter = static_cast<signed char>(letter);
  r.version = version;
  r.isNotDefaultVersion = notDefault;
  return r;
}

// Device names in table order are enough to show where an entry was inserted, since the tests give
// each entry its own device name.
std::vector<std::string> deviceOrder(const ModelMapTable& table) {
  std::vector<std::string> names;
  for (const ModelMapEntry& e : table.entries)
    names.push_back(e.internalName.str());
  return names;
}

TEST(ModelMapRegistration, NewEntryGoesBeforeTheFirstOfItsTypeAndLevel) {
  ModelMapTable table;
  ASSERT_EQ(registerDeviceModelType(table, request("NPN", "B0", 0, 3, 'Q')), MODELMAP_ADDED);
  ASSERT_EQ(registerDeviceModelType(table, request("NPN", "B1", 1, 3, 'Q')), MODELMAP_ADDED);
  // Type names are compared without regard to case, so "npn" at level 1 goes in front of B1 and
  // not at the end. B0 has another level and keeps its place.
  ASSERT_EQ(registerDeviceModelType(table, request("npn", "B1new", 1, 3, 'Q')), MODELMAP_ADDED);
  EXPECT_EQ(deviceOrder(table), (std::vector<std::string>{"B0", "B1new", "B1"}));
  EXPECT_EQ(table.entries[1].lineKind, lkDeviceQ);
  EXPECT_FALSE(table.entries[1].acceptsAnyLetter);
}

// The terminal count is judged before the letter: with 2 terminals, letter C on a type of kind Q
// is refused for the count, and only with an unknown count of -1 for the letter. A request without
// a letter takes over the kind of an existing type, and its terminal needs too. For a new type it
// becomes kind U.
TEST(ModelMapRegistration, RefusalsAndKindsTakenOver) {
  const struct {
    const char* what;
    DeviceMapRequest request;
    int result;
    std::int32_t addedKind; // 0 when nothing is added
  } cases[] = {
      {"another letter", request("shared", "D1", 0, -1, 'C'), MODELMAP_KIND_CONFLICT, 0},
      {"no letter takes Q over", request("shared", "D1", 0, -1, -1), MODELMAP_ADDED, lkDeviceQ},
      {"two terminals, letter C", request("shared", "D1", 0, 2, 'C'), MODELMAP_TAKEN_KIND_TERMINALS, 0},
      {"two terminals, no letter", request("shared", "D1", 0, 2, -1), MODELMAP_TAKEN_KIND_TERMINALS, 0},
      {"two terminals, letter Q", request("fresh", "D1", 0, 2, 'Q'), MODELMAP_TOO_FEW_TERMINALS, 0},
      {"no letter, new type", request("fresh", "D1", 0, 2, -1), MODELMAP_ADDED, lkDeviceU},
      {"code model", request("gain", "D1", 0, 0, 0), MODELMAP_ADDED, lkDeviceA},
  };
  for (const auto& c : cases) {
    ModelMapTable table;
    // A fresh table with one Q entry for each case, so that an entry added by one case cannot
    // influence the next.
    ASSERT_EQ(registerDeviceModelType(table, request("shared", "BJT", 0, 3, 'Q')), MODELMAP_ADDED);
    EXPECT_EQ(registerDeviceModelType(table, c.request), c.result) << c.what;
    if (c.addedKind == 0) {
      EXPECT_EQ(table.entries.size(), 1u) << c.what;
      continue;
    }
    ASSERT_EQ(table.entries.size(), 2u) << c.what;
    // An entry of the existing type is inserted in front of it, at 0; one of a new type goes to
    // the end, at 1.
    const ModelMapEntry& added = table.entries[c.request.typeName == "shared" ? 0 : 1];
    EXPECT_EQ(added.lineKind, c.addedKind) << c.what;
    // Having no letter is not enough: the request that took kind Q over is bound to Q like the
    // entry before it.
    EXPECT_EQ(added.acceptsAnyLetter, c.request.letter == -1 && c.addedKind == lkDeviceU) << c.what;
  }
}

TEST(ModelMapRegistration, EntryTakesVersionFlagsAndParameterDefault) {
  ModelMapTable table;
  DeviceMapRequest r = request("nmos", "MOS3", 3, 4, 'M', "3.1,3.2", true);
  // The value is read with its scale suffix, so "1.5m" becomes 0.0015.
  r.paramDefault = "vto=1.5m";
  r.isLetterDefault = true;
  EXPECT_EQ(registerDeviceModelType(table, r), MODELMAP_ADDED);
  // An empty type or device name still returns MODELMAP_ADDED, so only the size of the table shows
  // that nothing was stored.
  EXPECT_EQ(registerDeviceModelType(table, request("", "X", 0, 2, 'R')), MODELMAP_ADDED);
  EXPECT_EQ(registerDeviceModelType(table, request("x", "", 0, 2, 'R')), MODELMAP_ADDED);
  ASSERT_EQ(table.entries.size(), 1u) << "empty names add nothing";
  const ModelMapEntry& e = table.entries[0];
  EXPECT_EQ(e.version, "3.1,3.2");
  EXPECT_TRUE(e.isNotDefaultVersion);
  EXPECT_TRUE(e.isLetterDefault);
  ASSERT_EQ(e.paramDefaults.size(), 1u);
  EXPECT_EQ(e.paramDefaults.front().name, "vto");
  EXPECT_DOUBLE_EQ(e.paramDefaults.front().value, 1.5e-3);
}

TEST(ModelMapRegistration, RegisteringMoreTerminalsGrowsTheLetterRow) {
  DeviceLetterRow& q = DeviceLetterTable['Q' - 'A'];
  // Registration also widens the shared row of the letter, which would otherwise stay at 5 for the
  // tests that follow.
  const std::int32_t saved = q.maxTerminals;
  ModelMapTable table;
  ASSERT_EQ(registerDeviceModelType(table, request("hbt", "HBT", 0, 5, 'Q')), MODELMAP_ADDED);
  EXPECT_EQ(q.maxTerminals, 5);
  q.maxTerminals = saved;
  ASSERT_EQ(registerDeviceModelType(table, request("wline", "WLINE", 0, 7, 'W')), MODELMAP_ADDED);
  EXPECT_EQ(DeviceLetterTable['W' - 'A'].maxTerminals, -1);
}

TEST(ModelMapRegistration, RemovalTakesEveryEntryOfTheDeviceAndItsFamily) {
  ModelMapTable table;
  table.entries.emplace_back("c", "$capacitor", 0, lkDeviceC, true);
  table.entries.emplace_back("r", "Resistor", 0, lkDeviceR, true);
  table.entries.emplace_back("cap", "$capacitor", 0, lkDeviceC, false);
  table.entries.emplace_back("res", "RESISTOR", 0, lkDeviceR, false);
  // Tried while both family entries are still there, so the failure is due to the name and not to
  // an empty family.
  EXPECT_FALSE(removeModelMapEntries(table, "CAP2")) << "only the family's first device takes the family";
  // "cap1" is what the alias resolves to, so both "$capacitor" entries go, although they are not
  // neighbours and neither holds that name.
  EXPECT_TRUE(removeModelMapEntries(table, "cap1"));
  EXPECT_EQ(deviceOrder(table), (std::vector<std::string>{"Resistor", "RESISTOR"}));
  EXPECT_TRUE(removeModelMapEntries(table, "resistor"));
  EXPECT_TRUE(table.entries.empty());
  EXPECT_FALSE(removeModelMapEntries(table, "resistor"));
}

// Collects the messages of the validation as text. The handler is given the address of the message
// store, so the store is declared first and outlives it.
class ModelMapValidationTest : public ::testing::Test {
protected:
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture{&messages};
  ModelMapTable table;
};

// The type nmos exists only at level 3, and its two entries there both have an empty version,
// which gives two reports. The type pmos has a level 0 with version "1" twice, which gives one.
// Its single entry at level 2 has nothing to clash with.
TEST_F(ModelMapValidationTest, ReportsMissingLevelZeroAndDuplicateVersionsOnce) {
  ASSERT_EQ(registerDeviceModelType(table, request("nmos", "MOS3", 3, 4, 'M')), 0);
  ASSERT_EQ(registerDeviceModelType(table, request("nmos", "MOS3b", 3, 4, 'M')), 0);
  ASSERT_EQ(registerDeviceModelType(table, request("pmos", "MOS1", 0, 4, 'M', "1")), 0);
  ASSERT_EQ(registerDeviceModelType(table, request("pmos", "MOS1b", 0, 4, 'M', "1")), 0);
  ASSERT_EQ(registerDeviceModelType(table, request("pmos", "MOS2", 2, 4, 'M')), 0);
  validateModelMapTable(table);
  const std::string text = messages.text();
  EXPECT_NE(text.find("Model map table: no level=0 defined for model 'nmos'"), std::string::npos) << text;
  EXPECT_NE(text.find("Model map table: duplicate versions for model 'nmos' level 3"), std::string::npos);
  EXPECT_NE(text.find("Model map table: duplicate versions for model 'pmos' level 0"), std::string::npos);
  EXPECT_EQ(text.find("no level=0 defined for model 'pmos'"), std::string::npos);
  EXPECT_EQ(text.find("level 2"), std::string::npos);
}

TEST_F(ModelMapValidationTest, DefaultVersionIsChosenAgainWithinTheGroup) {
  // Both registered as default: they read as the same number, so the first
  // reaching the best value wins.
  table.entries.emplace_back("r", "R0", 0, lkDeviceR, false);
  ASSERT_EQ(registerDeviceModelType(table, request("npn", "B8", 0, 3, 'Q', "8")), 0);
  ASSERT_EQ(registerDeviceModelType(table, request("npn", "B80", 0, 3, 'Q', "8.0")), 0);
  ASSERT_EQ(registerDeviceModelType(table, request("pnp", "P1", 0, 3, 'Q', "2", true)), 0);
  ASSERT_EQ(registerDeviceModelType(table, request("pnp", "P5", 0, 3, 'Q', "1,5", true)), 0);
  validateModelMapTable(table);
  // Each later registration went in front of its group, which is why B80 precedes B8 and P5
  // precedes P1. The validation changes the flags but not this order. P5 wins with 5, the larger
  // part of "1,5", against 2 for P1.
  EXPECT_EQ(deviceOrder(table), (std::vector<std::string>{"R0", "B80", "B8", "P5", "P1"}));
  EXPECT_FALSE(table.entries[1].isNotDefaultVersion);
  EXPECT_TRUE(table.entries[2].isNotDefaultVersion);
  EXPECT_FALSE(table.entries[3].isNotDefaultVersion) << "the highest version of any part";
  EXPECT_TRUE(table.entries[4].isNotDefaultVersion);
  // "8" and "8.0" have the same value but are not reported as duplicate versions.
  EXPECT_EQ(messages.text(), "");
}

TEST_F(ModelMapValidationTest, GroupWithoutVersionNumbersKeepsItsFirstEntryAsDefault) {
  // Keeps table position 0 occupied by another type, so that a mix-up of group start and table
  // start would show.
  table.entries.emplace_back("r", "R0", 0, lkDeviceR, false);
  ASSERT_EQ(registerDeviceModelType(table, request("d", "D1", 0, 2, 'D', "alpha", true)), 0);
  // Registered last and therefore first in its group; neither "alpha" nor "beta" gives a number
  // that could decide otherwise.
  ASSERT_EQ(registerDeviceModelType(table, request("d", "D2", 0, 2, 'D', "beta", true)), 0);
  validateModelMapTable(table);
  EXPECT_EQ(deviceOrder(table), (std::vector<std::string>{"R0", "D2", "D1"}));
  EXPECT_FALSE(table.entries[1].isNotDefaultVersion) << "the group's first entry, not table position 0";
  EXPECT_TRUE(table.entries[2].isNotDefaultVersion);
  EXPECT_FALSE(table.entries[0].isNotDefaultVersion);
}

} // namespace

namespace {

TEST_F(ModelMapValidationTest, StartUpHookChecksTheProcessWideTable) {
  ModelMapTable& process = *getModelMapTable();
  // A type with level 4 only, chosen to cause exactly one report.
  ASSERT_EQ(registerDeviceModelType(process, request("hookcheck", "HookDevice", 4, 2, 'D')), 0);
  readConfig(nullptr);
  // Compares the whole text, so the process-wide table must cause no other message. A mismatch
  // does not end the test, and the entry is still removed below.
  EXPECT_EQ(messages.text(), "Model map table: no level=0 defined for model 'hookcheck'");
  removeModelMapEntries(process, "HookDevice");
}

} // namespace
