// Model map lookups: version matching, the fallbacks to the default version
// and to any level, the device found, and the line kind of a type name.
#include <gtest/gtest.h>

#include <string>

#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapLookup.h"
#include "devicetypes/tests/FakeDeviceDatabase.h"

namespace {

// Checks how a type name, level and version lead to a map entry, and from there to an installed
// device, a line kind or parameter defaults. This helper makes entries of kind Q for the small
// table of the fixture; some tests use the process-wide table instead. Lookups report through a
// status how exact the hit was and give the position separately, so the tests check both.
ModelMapEntry entry(const char* type, const char* device, int level, const char* version = "",
                    bool notDefault = false) {
  ModelMapEntry e(type, device, level, lkDeviceQ, false);
  e.version = version;
  e.isNotDefaultVersion = notDefault;
  return e;
}

// Leading zeros go, and so do trailing zeros after the point, but one digit stays there: "08.10"
// becomes "8.1" and "8.000" becomes "8.0". Without a point zeros count, so "100" stays. A second
// point is dropped, which turns "1.2.3" into "1.23", and text that is no number is left alone.
TEST(ModelMapVersions, NormalisedTextKeepsTheValue) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"08.10", "8.1"}, {"8.000", "8.0"}, {"0.5", "0.5"}, {"100", "100"}, {"0", "0"},
               {"00", "0"},      {"1.2.3", "1.23"}, {"10.0", "10.0"}, {"v3", "v3"}, {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(normaliseVersionText(c.in), c.out) << c.in;
}

// An entry's version is a list separated by commas, and one matching part is enough: "3,8" matches
// "08.00" through its second part. An empty version matches anything. "1" against "100" guards
// against comparing prefixes, and "xyz" against "abc" against treating all texts without a number
// as equal.
TEST(ModelMapVersions, PartsMatchByTextOrNumber) {
  const struct {
    const char* entryVersion;
    const char* wanted;
    bool matches;
  } cases[] = {
      {"", "anything", true},   {"8", "8.0", true},     {"3,8", "08.00", true}, {"8.0", "8", true},
      {"1", "100", false},      {"100", "1", false},    {"abc", "ABC", true},   {"xyz", "abc", false},
      {"8", "9", false},        {"3.1,bsim", "BSIM", true}, {"0", "0.0", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entry("npn", "BJT", 0, c.entryVersion).matchesVersion(c.wanted), c.matches)
        << c.entryVersion << " against " << c.wanted;
}

class ModelMapLookupTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The positions are the indices that the tests expect. Entry 0 is marked as not the default
    // version, so a lookup without a version passes over it and takes entry 1.
    table.entries = {entry("NPN", "BJT8", 0, "8,8.0", true), entry("NPN", "BJT", 0, "7"), entry("NPN", "BJT1", 1),
                     entry("PNP", "BJT", 0)};
  }
  ModelMapTable table;
};

// Version "9" fits no npn entry at level 0, so the default version at index 1 is given with a
// status that says so. Level 5 does not exist and also ends at index 1, with its own status. Level
// -1 accepts any level and counts as exact.
TEST_F(ModelMapLookupTest, StatusesAndFallbacks) {
  const struct {
    const char* type;
    int level;
    const char* version;
    ModelLookupStatus status;
    int index;
  } cases[] = {
      {"npn", 0, "", MODEL_LOOKUP_EXACT, 1},          {"npn", 0, "8", MODEL_LOOKUP_EXACT, 0},
      {"NPN", 0, "8.00", MODEL_LOOKUP_EXACT, 0},      {"npn", 0, "9", MODEL_LOOKUP_WITHOUT_VERSION, 1},
      {"npn", 1, "", MODEL_LOOKUP_EXACT, 2},          {"npn", 5, "", MODEL_LOOKUP_WITHOUT_LEVEL, 1},
      {"npn", -1, "", MODEL_LOOKUP_EXACT, 1},         {"nmos", 0, "", MODEL_LOOKUP_NOT_FOUND, -1},
  };
  for (const auto& c : cases) {
    // Starts at a value that no case expects, to prove that a failed lookup writes -1.
    int index = 99;
    EXPECT_EQ(lookupModelMapEntry(table, c.type, c.level, c.version, index), c.status)
        << c.type << " level " << c.level << " version " << c.version;
    EXPECT_EQ(index, c.index);
  }
}

TEST_F(ModelMapLookupTest, GroupWithoutDefaultVersionGivesItsLastEntry) {
  // Both entries are marked as not default, so nothing is preferred and the later one, at index 1,
  // is taken.
  table.entries = {entry("d", "D1", 0, "1", true), entry("d", "D2", 0, "2", true)};
  EXPECT_EQ(findModelMapEntry(table, "d", 0, ""), 1);
}

TEST_F(ModelMapLookupTest, CapacitorTypesMapToTheFamilyAndResolveToItsFirstDevice) {
  const ModelMapTable& process = *getModelMapTable();
  EXPECT_EQ(mapModelType(process, "c", -1, ""), "$capacitor");
  EXPECT_EQ(mapModelType(process, "CAP", 0, ""), "$capacitor");
  EXPECT_EQ(resolveAliasName("$CAPACITOR"), "CAP1");
  EXPECT_EQ(resolveAliasName("Resistor"), "Resistor");

  FakeDeviceDatabase devices;
  // CAP2 goes in first so that the first installed capacitor is the wrong answer. The lower-case
  // "cap1" below also shows that the device name is matched without regard to case.
  devices.add("CAP2", 2);
  const int cap1 = devices.add("cap1", 2);
  int index = -5;
  EXPECT_EQ(findInstalledDevice(process, &devices, "c", -1, "", index), MODEL_LOOKUP_EXACT);
  EXPECT_EQ(index, cap1);

  FakeDeviceDatabase none;
  // Here the map has an entry but the device is absent. That counts as not found, and the index
  // from the successful call above is overwritten with -1.
  EXPECT_EQ(findInstalledDevice(process, &none, "c", -1, "", index), MODEL_LOOKUP_NOT_FOUND)
      << "an entry whose device is not installed";
  EXPECT_EQ(index, -1);
}

TEST_F(ModelMapLookupTest, InstalledDeviceOfAnUnknownVersionIsTheDefault) {
  FakeDeviceDatabase devices;
  devices.add("BJT8", 3);
  const int bjt = devices.add("BJT", 3);
  int index = -1;
  EXPECT_EQ(findInstalledDevice(table, &devices, "npn", 0, "9", index), MODEL_LOOKUP_WITHOUT_VERSION);
  // This index is the place in the device table, not the position of a map entry as
  // lookupModelMapEntry gives it.
  EXPECT_EQ(index, bjt);
}

TEST_F(ModelMapLookupTest, KindOfATypeName) {
  FakeDeviceDatabase devices;
  devices.add("xspice_gain", 0);
  // Line kind 0 ties the type to no letter: the lookup reports kind U and sets the any-letter
  // flag.
  table.entries.emplace_back("anyletter", "DEV", 0, 0, false);
  const struct {
    std::string name;
    bool found;
    std::int32_t kind;
    bool anyLetter;
  } cases[] = {
      {"SUBCKT", true, lkDeviceX, false},
      {"pnp", true, lkDeviceQ, false},
      {"anyletter", true, lkDeviceU, true},
      {"XSPICE_GAIN", true, lkDeviceA, false},
      {"nosuchtype", false, lkDeviceA, false},
      // Long names are compared whole, not on a prefix.
      {std::string(39, 'n') + "extra", false, lkDeviceA, false},
  };
  // The searched name is this one of 39 letters plus "extra", so a comparison cut off at 39
  // characters would find it wrongly.
  table.entries.push_back(entry(std::string(39, 'n').c_str(), "LONG", 0));
  for (const auto& c : cases) {
    // Both start at values that a miss must change: even for an unknown name the kind becomes A
    // and the flag false.
    std::int32_t kind = -1;
    bool anyLetter = true;
    EXPECT_EQ(lookupModelTypeKind(table, &devices, c.name.c_str(), kind, &anyLetter), c.found) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(anyLetter, c.anyLetter) << c.name;
  }
}

TEST_F(ModelMapLookupTest, ParamDefaultsAreCopiedOnlyOnAHit) {
  // Entry 2 is the only npn entry at level 1, the one asked for below.
  table.entries[2].paramDefaults = {{"bf", 50}, {"is", 1e-15}};
  std::list<ParamDefault> defaults{{"old", 1}};
  EXPECT_EQ(getParamDefaults(table, "npn", 1, "", defaults), MODEL_LOOKUP_EXACT);
  ASSERT_EQ(defaults.size(), 2u);
  EXPECT_EQ(defaults.front().name, "bf");
  EXPECT_EQ(defaults.back().value, 1e-15);
  // After a miss the list still holds the two defaults from the call before, so callers must look
  // at the status and not at the list.
  EXPECT_EQ(getParamDefaults(table, "nmos", 0, "", defaults), MODEL_LOOKUP_NOT_FOUND);
  EXPECT_EQ(defaults.size(), 2u);
}

TEST_F(ModelMapLookupTest, DefaultDeviceOfAKindAndDeviceNames) {
  EXPECT_EQ(defaultDeviceForKind(*getModelMapTable(), lkDeviceC), "$capacitor");
  // The entries made by the helper are not marked as letter default, so kind Q has entries but no
  // default device.
  EXPECT_EQ(defaultDeviceForKind(table, lkDeviceQ), "");
  FakeDeviceDatabase devices;
  devices.add("Resistor", 2);
  EXPECT_EQ(getDeviceName(&devices, 0), "Resistor");
  EXPECT_EQ(getDeviceName(&devices, -1), "");
  EXPECT_EQ(getDeviceName(&devices, 3), "");
}

} // namespace
