// The device database: installation order and failures, free-entry reuse,
// lookups and given-flag positions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/Circuit.h"
#include "kernel/Readback.h"
#include "kernel/device/InstallerResult.h"
#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapLookup.h"
#include "devicetypes/ModelMapRegistration.h"
#include "devices/DeviceDatabase.h"
#include "devices/DeviceInstallerImpl.h"
#include "devices/tests/TestDevices.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/MessageHandler.h"

namespace {

// Drives a device database and a model-map table through installing, freeing and looking up
// devices, and holds the outcome against fixed type indexes, result codes and message texts. Each
// fixture test starts with its own empty database, map and message capture, so indexes count from
// 0 in the order of installation. Descriptors enter through enrolled loaders, through the install
// helper or directly with addDevice, and the paths differ in whether free entries are reused and
// names are mapped. The tests of the global group work on the process-wide instance instead, whose
// state outlives a test, so there the order of clearing and filling matters.
class DeviceDatabaseTest : public ::testing::Test {
protected:
  // Stands in for a loader: it hands the device and its model type names to the database in one
  // call. With an empty list the head stays null, and the device is installed without registering
  // a name. The library id -1 marks a device that belongs to no library.
  int install(SPICEdev* device, std::vector<TestLoader::Name> names, int libraryId = -1) {
    ModelTypeEntry* head = nullptr;
    // Runs backwards because each new entry goes in front of the current head; the finished chain
    // then has the names in the order the test wrote them.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      head = new ModelTypeEntry(head, it->typeName, 0, it->letter, nullptr, nullptr, 0, 0);
    const int result = db.installDevice(device, head, &map, libraryId, "");
    // The chain is gone before the caller looks at the result, so later lookups cannot depend on
    // these entries.
    deleteModelTypeChain(head);
    return result;
  }

  DeviceDatabaseImp db;
  ModelMapTable map;
  StringMessageHandler messages;
  // Declared after messages because it takes its address. Members are destroyed in reverse order,
  // so the redirection ends before the handler it points to disappears.
  ScopedDefaultMessageHandler capture{&messages};
};

TEST_F(DeviceDatabaseTest, LoadersInstallInEnrolmentOrderGivingTypeIndexes) {
  TestDevice res("Resistor"), cap("Capacitor"), ind("Inductor");
  {
    // The loaders live only in this block while the descriptors outlive it, so the lookups below
    // also show that the database needs no loader once installation is over.
    TestLoader a(&res, {{"res", 'R'}, {"r", 'R'}});
    TestLoader b(&cap, {{"c", 'C'}});
    TestLoader c(&ind, {{"l", 'L'}});
    EXPECT_EQ(db.installDevices(&map), 0);
    EXPECT_EQ(a.lastResult, 0);
  }
  EXPECT_EQ(db.deviceCount(), 3);
  EXPECT_EQ(db.findDevice("Resistor"), 0);
  EXPECT_EQ(db.findDevice("Capacitor"), 1);
  EXPECT_EQ(db.findDevice("Inductor"), 2);
  EXPECT_EQ(db.device(1), &cap);
  EXPECT_EQ(messages.text(), "");
}

TEST_F(DeviceDatabaseTest, NameDifferingOnlyInCaseIsRefusedAndReported) {
  TestDevice first("Resistor"), second("RESISTOR");
  TestLoader a(&first, {{"res", 'R'}});
  TestLoader b(&second, {{"res2", 'R'}});
  // The result for a single device is read from its loader's lastResult, so the overall result is
  // not looked at here.
  db.installDevices(&map);
  EXPECT_EQ(b.lastResult, INSTALL_NAME_USED);
  EXPECT_EQ(messages.text(), "Loading device 'RESISTOR': At least one device name in the library is already used");
  EXPECT_EQ(db.deviceCount(), 1);
  EXPECT_EQ(findModelMapEntry(map, "res2", 0, ""), -1) << "a refused device registers no names";
}

// Codes 9, 10 and -3 share one text. Code 0 must give an empty string and not a null pointer,
// since EXPECT_STREQ tells the two apart.
TEST(InstallerResultText, EveryCodeHasItsText) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {1, "Device mapping failed: letter remap not allowed for one or more model type names"},
      {2, "Device mapping failed: model type name can't be used for one or more devices"},
      {3, "Device mapping failed: letter remap not allowed for one or more model type names because of terminal "
          "count incompatibility"},
      {4, "At least one device name in the library is already used"},
      {5, "Bad device interface"},
      {6, "No devices found in the library"},
      {7, "Library already loaded"},
      {8, "Unload failed: library not loaded"},
      {9, "Unexpected error"},
      {10, "Unexpected error"},
      {11, "Cannot open library"},
      {-3, "Unexpected error"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(installerResultText(c.code), c.text) << "code " << c.code;
}

// Model-map refusals and the installer codes they become.
TEST_F(DeviceDatabaseTest, ModelMapRefusalsBecomeInstallerCodes) {
  // The second argument is the terminal count: q and y have two, bjt and z have three. The
  // refusals below turn on this number.
  TestDevice r("Resistor"), bjt("Bjt3", 3), q("Bjt", 2), y("Ydev", 2), z("Zdev", 3);
  ASSERT_EQ(install(&r, {{"r", 'R'}}), 0);
  // Maps "shared" under letter Q, which the third case then runs into.
  ASSERT_EQ(install(&bjt, {{"shared", 'Q'}}), 0);

  struct Case {
    SPICEdev* device;
    const char* typeName;
    // With -1 the entry brings no letter of its own, so the one already mapped to the type name
    // applies.
    int letter;
    int expected;
  };
  const Case cases[] = {
      {&q, "r", 'Q', INSTALL_LETTER_REMAP},            // "r" is mapped under another line kind
      {&q, "npn", 'Q', INSTALL_REMAP_TERMINALS},       // two terminals, letter Q needs three
      {&y, "shared", -1, INSTALL_TYPE_NAME_UNUSABLE},  // takes over letter Q, which needs three
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeName);
    // The installer works on the fixture's database and map, so each case meets the names that r
    // and bjt registered above.
    DeviceInstallerImpl installer(&db, &map);
    // A chain of a single entry on the stack, with no next entry, so there is nothing to delete.
    ModelTypeEntry entry(nullptr, c.typeName, 0, c.letter, nullptr, nullptr, 0, 0);
    EXPECT_EQ(installer.installDevice(c.device, &entry), c.expected);
    EXPECT_EQ(db.findDevice(c.device->name), -1);
  }
  // The messages are joined without a separator, in the order of the cases: codes 1, 3 and 2.
  EXPECT_EQ(messages.text(), std::string("Loading device 'Bjt': ") + installerResultText(1) +
                                 "Loading device 'Bjt': " + installerResultText(3) +
                                 "Loading device 'Ydev': " + installerResultText(2));
  // A second device of the same type name and letter goes before the first.
  EXPECT_EQ(install(&z, {{"shared", 'Q'}}), 0);
  // Both Bjt3 and Zdev are now mapped to "shared" under Q. The lookup ignores case and takes the
  // first match, so the newer Zdev hides Bjt3.
  EXPECT_EQ(mapModelType(map, "SHARED", 0, ""), "Zdev");
}

TEST_F(DeviceDatabaseTest, LaterNameFailingKeepsDeviceOutButEarlierNamesRegistered) {
  TestDevice r("Resistor"), other("Other");
  ASSERT_EQ(install(&r, {{"taken", 'R'}}), 0);
  // "taken" already belongs to letter R, so offering it with D fails. "fresh" before it and
  // "fresh2" after it are registered, yet the result stays the failure of the middle name and is
  // not overwritten by the later success.
  EXPECT_EQ(install(&other, {{"fresh", 'D'}, {"taken", 'D'}, {"fresh2", 'D'}}), INSTALL_LETTER_REMAP);
  EXPECT_EQ(db.findDevice("Other"), -1);
  // A refusal does not undo the names, so the map can hold a type name whose device is not in the
  // database.
  EXPECT_NE(findModelMapEntry(map, "fresh", 0, ""), -1);
  EXPECT_NE(findModelMapEntry(map, "fresh2", 0, ""), -1) << "every name is offered, also after a failure";
}

TEST_F(DeviceDatabaseTest, EmptyTypeOrDeviceNameRegistersNothing) {
  TestDevice r("Resistor");
  // An empty type name is passed over rather than refused: the result is 0 and the map stays
  // empty.
  EXPECT_EQ(install(&r, {{"", 'R'}}), 0);
  EXPECT_TRUE(map.entries.empty());
  // Only the type name and the letter are filled in, so this request names no device. It too ends
  // with 0 and no entry.
  DeviceMapRequest request;
  request.typeName = "r";
  request.letter = 'R';
  EXPECT_EQ(registerDeviceModelType(map, request), 0);
  EXPECT_TRUE(map.entries.empty());
}

TEST_F(DeviceDatabaseTest, WithoutModelMapTheDeviceIsInstalledAndNoNameRegistered) {
  TestDevice d("NullMapDevice");
  // The type name must be unique in the whole process, because the last check looks for it in the
  // shared map, where another test could have left the same name.
  ModelTypeEntry name(nullptr, "nullmaptype", 0, 'N', nullptr, nullptr, 0, 0);
  ASSERT_EQ(db.installDevice(&d, &name, nullptr, -1, ""), 0);
  EXPECT_EQ(db.findDevice("NullMapDevice"), 0);
  // Shows that a null map is not quietly replaced by the process-wide one.
  EXPECT_EQ(mapModelType(*getModelMapTable(), "nullmaptype", 0, ""), "");
}

// Indexes 0 to 3 are filled and library 7 owns 1 and 2. After these are freed, the three new
// devices get 1, 2 and then 4, because no free entry is left and the table has to grow. Base and
// After keep their indexes throughout, as type indexes held elsewhere must stay valid.
TEST_F(DeviceDatabaseTest, FreedEntriesAreReusedLowestFirst) {
  TestDevice base("Base"), lib1("Lib1"), lib2("Lib2"), after("After"), new1("New1"), new2("New2"), new3("New3");
  ASSERT_EQ(install(&base, {{"base", 'B'}}), 0);
  ASSERT_EQ(install(&lib1, {{"lib1", 'L'}}, 7), 0);
  ASSERT_EQ(install(&lib2, {{"lib2", 'L'}}, 7), 0);
  ASSERT_EQ(install(&after, {{"after", 'A'}}), 0);

  // Freeing also takes the library's type names out of the given map, so the same map must be
  // passed that the devices were installed with.
  db.freeLibraryDevices(7, &map);
  EXPECT_EQ(db.deviceCount(), 4) << "free entries still count";
  EXPECT_EQ(db.findDevice("Lib1"), -1);
  EXPECT_EQ(findModelMapEntry(map, "lib1", 0, ""), -1);
  EXPECT_EQ(db.device(1), DeviceDatabaseImp::emptyDevice());
  // Asks whether the index lies inside the table, not whether a device is there: entry 1 is free
  // and still counts.
  EXPECT_TRUE(db.isDevice(1));

  EXPECT_EQ(install(&new1, {}), 0);
  EXPECT_EQ(install(&new2, {}), 0);
  EXPECT_EQ(install(&new3, {}), 0);
  EXPECT_EQ(db.findDevice("New1"), 1);
  EXPECT_EQ(db.findDevice("New2"), 2);
  EXPECT_EQ(db.findDevice("New3"), 4);
  EXPECT_EQ(db.findDevice("Base"), 0);
  EXPECT_EQ(db.findDevice("After"), 3);
  // The descriptors by index follow every change of the entries.
  EXPECT_EQ(db.device(1), &new1);
  EXPECT_EQ(db.deviceOrNull(2), &new2);
  EXPECT_EQ(db.deviceOrNull(4), &new3);
  db.clear();
  // After clear() the table is empty, so even index 0 is out of range.
  EXPECT_EQ(db.deviceOrNull(0), nullptr);
}

TEST_F(DeviceDatabaseTest, DescriptorsWithoutNameOrTablesAreRefused) {
  // Four ways to be refused: a null name, an empty name, a missing instance table and, with the
  // last loader, no descriptor at all.
  TestDevice unnamed(nullptr), empty(""), noTable("NoTable"), ok("Ok");
  noTable.instanceParms = nullptr;
  TestLoader a(&unnamed, {{"u", 'U'}});
  TestLoader b(&empty, {{"e", 'E'}});
  TestLoader c(&noTable, {{"n", 'N'}});
  TestLoader d(nullptr, {{"z", 'Z'}});
  db.installDevices(&map);
  for (const TestLoader* loader : {&a, &b, &c, &d})
    EXPECT_EQ(loader->lastResult, INSTALL_BAD_INTERFACE);
  // A descriptor that is missing or has no name is reported with empty quotes, so building the
  // message must not read through either null pointer.
  EXPECT_EQ(messages.text(), "Loading device '': Bad device interface"
                             "Loading device '': Bad device interface"
                             "Loading device 'NoTable': Bad device interface"
                             "Loading device '': Bad device interface");
  EXPECT_EQ(db.deviceCount(), 0);
  EXPECT_TRUE(map.entries.empty());
  // The direct path makes the same checks as the loaders. The valid device at the end shows that
  // the refusals left the database usable.
  EXPECT_EQ(db.addDevice(nullptr), INSTALL_BAD_INTERFACE);
  EXPECT_EQ(db.addDevice(&empty), INSTALL_BAD_INTERFACE);
  EXPECT_EQ(db.addDevice(&ok), 0);
}

TEST_F(DeviceDatabaseTest, LookupsAfterFreeingStayCorrect) {
  TestDevice a("Alpha"), b("Beta"), c("Gamma");
  install(&a, {}, 3);
  install(&b, {}, 3);
  install(&c, {});
  db.freeLibraryDevices(3, &map);
  // Free entries have no name: neither the empty name nor their old names
  // match, and their missing names do not make every lookup rebuild the index.
  const int builds = db.nameIndexBuilds();
  // Twelve lookups, nine of which find nothing. Repeating them would expose a miss that triggers a
  // rebuild each time.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(db.findDevice("gamma"), 2);
    EXPECT_EQ(db.findDevice(""), -1);
    EXPECT_EQ(db.findDevice(nullptr), -1);
    EXPECT_EQ(db.findDevice("Alpha"), -1);
  }
  // The index is rebuilt lazily: freeing only made it stale, and the first of the lookups above
  // paid for the one rebuild.
  EXPECT_EQ(db.nameIndexBuilds(), builds + 1);
  TestDevice d("Delta");
  // Delta fills free entry 0 instead of being appended. Unlike an append, this makes the name
  // index stale, so the next lookup rebuilds it once more.
  install(&d, {});
  EXPECT_EQ(db.findDevice("delta"), 0);
  EXPECT_EQ(db.findDevice("gamma"), 2);
  EXPECT_EQ(db.nameIndexBuilds(), builds + 2) << "one rebuild after the change";
}

// An appended device joins a current name index in place: it is found at once,
// its name is taken whatever the case, and no lookup rebuilds the index.
TEST_F(DeviceDatabaseTest, AppendedDevicesJoinTheNameIndexWithoutARebuild) {
  TestDevice first("First"), second("Second"), again("SECOND"), third("Third");
  install(&first, {});
  // Brings the index up to date before the count is read. Without this lookup a later one would
  // have to build it, and the final comparison would fail.
  EXPECT_EQ(db.findDevice("first"), 0);
  const int builds = db.nameIndexBuilds();
  install(&second, {});
  // Refused because "Second" is already in the index. It takes no entry, so Third gets index 2 and
  // the count ends at 3.
  EXPECT_EQ(db.addDevice(&again), INSTALL_NAME_USED);
  EXPECT_EQ(db.addDevice(&third), 0);
  EXPECT_EQ(db.findDevice("second"), 1);
  EXPECT_EQ(db.findDevice("THIRD"), 2);
  EXPECT_EQ(db.findDevice("first"), 0);
  EXPECT_EQ(db.deviceCount(), 3);
  EXPECT_EQ(db.nameIndexBuilds(), builds);
}

TEST_F(DeviceDatabaseTest, DirectlyAddedDeviceIsAppendedAndUnique) {
  TestDevice readback("$internal1"), lib("Lib"), other("Other");
  EXPECT_EQ(db.addDevice(&readback), 0);
  EXPECT_EQ(db.findDevice("$INTERNAL1"), 0);
  // Adding the very same descriptor again is refused like any other device with a used name; there
  // is no exception for an identical pointer.
  EXPECT_EQ(db.addDevice(&readback), INSTALL_NAME_USED);
  // Lib gets index 1 and is freed at once, which leaves a gap. Other still goes to index 2,
  // whereas installDevice would have filled the gap.
  install(&lib, {}, 2);
  db.freeLibraryDevices(2, &map);
  EXPECT_EQ(db.addDevice(&other), 0);
  EXPECT_EQ(db.findDevice("Other"), 2) << "direct additions never take a free entry";
}

TEST_F(DeviceDatabaseTest, LookupByNameLetterAndIndex) {
  TestDevice r("Resistor"), d("Diode");
  install(&r, {{"res", 'R'}, {"r", 'R'}});
  install(&d, {{"d", 'D'}});
  EXPECT_EQ(db.findDevice("RESISTOR"), 0);
  EXPECT_EQ(db.findDevice("resistor"), 0);
  EXPECT_EQ(db.findDevice("Capacitor"), -1);
  // The map answers with a device name and not an index; findDevice turns such a name into the
  // type index.
  EXPECT_EQ(mapModelType(map, "D", 0, ""), "Diode");
  EXPECT_EQ(mapModelType(map, "RES", 0, ""), "Resistor");
  // One entry per type name, in the order of registration: "res", "r", "d". Resistor therefore has
  // two entries, and index 2 is the diode's.
  ASSERT_EQ(map.entries.size(), 3u);
  EXPECT_EQ(map.entries[0].lineKind, lkDeviceR);
  EXPECT_EQ(map.entries[2].lineKind, lkDeviceD);
  EXPECT_EQ(db.device(1), &d);
  EXPECT_EQ(db.deviceOrNull(0), &r);
}

TEST_F(DeviceDatabaseTest, IndexOutOfRangeGivesEmptyDescriptor) {
  TestDevice r("Resistor");
  install(&r, {});
  // With one device installed, these are the index below the table, the first one past its end and
  // one far beyond.
  for (int type : {-1, 1, 1000}) {
    SPICEdev* d = db.device(type);
    // device() gives an empty descriptor for a bad index, so callers may read its fields without a
    // null test. deviceOrNull() is the variant that reports the miss.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, nullptr);
    EXPECT_EQ(d->DEVsetup, nullptr);
    EXPECT_EQ(d->numInstanceParms, 0);
    EXPECT_EQ(db.deviceOrNull(type), nullptr);
    EXPECT_FALSE(db.isDevice(type));
    // Starts out pointing at a real device, so the check below proves that a failed call
    // overwrites the pointer with null.
    const BaseSPICEdev* info = &r;
    EXPECT_EQ(db.deviceInfo(type, &info), 4);
    EXPECT_EQ(info, nullptr);
  }
  const BaseSPICEdev* info = nullptr;
  EXPECT_EQ(db.deviceInfo(0, &info), 0);
  EXPECT_EQ(info, &r);
}

TEST_F(DeviceDatabaseTest, ParameterLookupsFirstAliasWinsAndGenericsFillIn) {
  TestDevice r("Resistor");
  install(&r, {});
  const IFparamInfo* p = nullptr;
  // A lookup by id returns the first table entry with that id, here "resistance". A lookup by name
  // returns the entry of the keyword asked for, so "VALUE" gives "value".
  ASSERT_TRUE(db.instanceParamById(kResId, 0, &p));
  EXPECT_STREQ(p->keyword, "resistance");
  ASSERT_TRUE(db.instanceParamByName("VALUE", 0, &p));
  EXPECT_STREQ(p->keyword, "value");
  EXPECT_FALSE(db.instanceParamByName("nothing", 0, &p));
  EXPECT_FALSE(db.instanceParamById(999, 0, &p));
  // Only type 0 exists, so an id that is valid there finds nothing under type 5.
  EXPECT_FALSE(db.instanceParamById(kResId, 5, &p));
  EXPECT_TRUE(db.instanceParamByName("r", 0, nullptr)) << "the out-pointer may be null";

  struct Case {
    const char* name;
    int id;
    int type;
    const char* physical;
  };
  // The database supplies these three itself when the device's instance table has no such name.
  // The mixed spellings show that case is ignored here too.
  const Case generics[] = {
      {"tol", PARAM_ID_TOL, IF_REAL | IF_ASK | IF_SET, "PT_NONE"},
      {"Match", PARAM_ID_MATCH, IF_REAL | IF_ASK | IF_SET, "PT_NONE"},
      {"LOT", PARAM_ID_LOT, IF_STRING | IF_ASK | IF_SET, "PT_UNKNOWN"},
  };
  for (const Case& c : generics) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db.instanceParamByName(c.name, 0, &p));
    EXPECT_EQ(p->id, c.id);
    EXPECT_EQ(p->type, c.type);
    EXPECT_STREQ(p->physicalType, c.physical);
  }
  ASSERT_TRUE(db.modelParamByName("Scale", 0, &p));
  EXPECT_EQ(p->id, kScaleId);
  EXPECT_FALSE(db.modelParamByName("tol", 5, &p));
}

TEST_F(DeviceDatabaseTest, OwnParameterNamedTolOutranksTheGenericOne) {
  // The test device's model table has "TOL"; give an instance table one too.
  static constexpr IFparamInfo own[] = {
      {"tol", 20007, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""}};
  TestDevice d("Own");
  // The table and its count must change together and before the install, since the count tells a
  // search where the table ends.
  d.instanceParms = own;
  d.numInstanceParms = 1;
  install(&d, {});
  const IFparamInfo* p = nullptr;
  ASSERT_TRUE(db.instanceParamByName("TOL", 0, &p));
  // The device's own id comes back and not PARAM_ID_TOL, so the device's table is searched before
  // the generic entries.
  EXPECT_EQ(p->id, 20007);
}

TEST_F(DeviceDatabaseTest, GivenFlagPositions) {
  TestDevice r("Resistor");
  install(&r, {});
  // The record is made with the size of TestResModel, larger than the plain header needs, and must
  // go back through DEVmodel::destroy, hence the custom deleter.
  std::unique_ptr<DEVmodel, void (*)(DEVmodel*)> record(
      DEVmodel::create(nullptr, 0, "m", sizeof(TestResModel)), DEVmodel::destroy);
  DEVmodel& model = *record;

  struct Case {
    int id;
    int expected;
  };
  // Instance table: first givenOffset positive, so positions are offsets
  // relative to the first; an output has none.
  const Case instanceCases[] = {
      {kResId, 0}, {kTc1Id, kTc1Given - kResGiven}, {20003, -1}, {12345, -1}};
  // kResId holds the first given flag and so has position 0; kTc1Id gets its distance from it. An
  // id that is not in the table gives -1, just like an output.
  for (const Case& c : instanceCases)
    EXPECT_EQ(db.instanceParamGivenIndex(c.id, 0), c.expected) << "id " << c.id;
  EXPECT_EQ(db.instanceParamGivenIndex(kResId, 9), -1);

  // Model table without offsets: positions are table indexes.
  const Case modelCases[] = {{kScaleId, 0}, {20000, -1}, {20001, 2}, {20002, 3}, {777, -1}};
  // Positions are not closed up where a parameter has none: index 1 stays unused, and 20001 and
  // 20002 keep 2 and 3.
  for (const Case& c : modelCases)
    EXPECT_EQ(db.modelParamGivenIndex(c.id, &model), c.expected) << "id " << c.id;
  EXPECT_EQ(db.modelParamGivenIndex(kScaleId, nullptr), -1);

  int first = 0, count = 0;
  // A layout is the offset of the first flag and the number of positions. For the model table,
  // first is -1, which says that positions are table indexes, and the count is the table's length
  // of 4.
  EXPECT_EQ(db.instanceGivenLayout(0, &first, &count), 0);
  EXPECT_EQ(first, kResGiven);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(db.modelGivenLayout(&model, &first, &count), 0);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(count, 4);
  // An index outside the table must overwrite both outputs with -1 and 0, so the caller never goes
  // on with the values of an earlier call.
  db.instanceGivenLayout(4, &first, &count);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(count, 0);
  db.modelGivenLayout(nullptr, &first, &count);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(count, 0);
}

// A device whose model parameters differ per model answers through its own table.
struct PerModelDevice {
  // Ids run from 20000 in table order, which findId relies on. "b" lacks IF_SET, so it can be read
  // but not given.
  static constexpr IFparamInfo table[] = {
      {"a", 20000, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
      {"b", 20001, IF_REAL | IF_ASK, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
  };
  static void tableOf(DEVmodel*, const IFparamInfo** t, int* n, const SPICEdev*) {
    *t = table;
    *n = 2;
  }
  // Answers 5 for an unknown name, although the table has two entries, so the database has to
  // check the index before using it.
  static void findName(DEVmodel*, const char* name, int* index) {
    *index = std::string(name) == "a" ? 0 : std::string(name) == "b" ? 1 : 5;
  }
  // Does no range check: 20009 gives 9 and 19999 gives -1, which covers both ends of the
  // database's own check.
  static void findId(DEVmodel*, int id, int* index, const SPICEdev*) { *index = id - 20000; }
};

TEST_F(DeviceDatabaseTest, ModelOwnTableServesLookups) {
  TestDevice d("PerModel");
  d.DEVmodParamTable = PerModelDevice::tableOf;
  d.DEVmodParamFindName = PerModelDevice::findName;
  d.DEVmodParamFindId = PerModelDevice::findId;
  install(&d, {});
  // Carries type index 0, which is where d was installed; the lookups that get only a model reach
  // the descriptor through it.
  DEVmodel model(nullptr, 0, "m");
  const IFparamInfo* p = nullptr;
  ASSERT_TRUE(db.modelParamByNameFor("b", &model, &p));
  EXPECT_EQ(p, &PerModelDevice::table[1]);
  EXPECT_FALSE(db.modelParamByNameFor("zzz", &model, &p)) << "an index outside the table";
  ASSERT_TRUE(db.modelParamById(20000, &model, &p));
  EXPECT_EQ(p, &PerModelDevice::table[0]);
  EXPECT_FALSE(db.modelParamById(20009, &model, &p));
  EXPECT_FALSE(db.modelParamById(19999, &model, &p));
  EXPECT_EQ(db.modelParamGivenIndex(20000, &model), 0);
  // "b" is in the table at index 1 but cannot be set, so it has no given flag.
  EXPECT_EQ(db.modelParamGivenIndex(20001, &model), -1);
  const IFparamInfo* t = nullptr;
  int n = 0;
  // The model decides here, so the type index of -1 does no harm. Without a model, the next call
  // falls back to the descriptor's fixed table of four.
  db.modelParamTable(-1, &model, &t, &n);
  EXPECT_EQ(t, PerModelDevice::table);
  db.modelParamTable(0, nullptr, &t, &n);
  EXPECT_EQ(t, kTestResModelParms);
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(db.modelParamByNameFor("a", nullptr, &p));
}

// A device that describes itself by the type index and database it is given.
DeviceDatabaseImp* gDescribedDatabase = nullptr;
// Writes the text only if the circuit it is given belongs to the expected database and the index
// is 1, so the text itself proves that both arrived.
void describeFromCircuit(Circuit* circuit, int typeIndex, const char** text) {
  if (circuit && circuit->deviceDatabase == gDescribedDatabase && typeIndex == 1)
    *text = "Describes itself from a circuit of its database";
}

TEST_F(DeviceDatabaseTest, InfoTextComesFromTheTypeOnAScratchCircuit) {
  TestDevice plain("Resistor"), described("Capacitor");
  described.DEVinfoText = describeFromCircuit;
  ASSERT_EQ(install(&plain, {{"r", 'R'}}), 0);
  ASSERT_EQ(install(&described, {{"c", 'C'}}), 0);
  gDescribedDatabase = &db;

  // A marker value: it shows whether a call left the text alone, which the result 0 does not tell.
  YString text("unchanged");
  EXPECT_EQ(db.getInfoText(0, text), 0);
  EXPECT_EQ(text, "unchanged") << "a type without the operation leaves the text";
  EXPECT_EQ(db.getInfoText(7, text), 0);
  EXPECT_EQ(text, "unchanged") << "an index past the table";
  EXPECT_EQ(db.getInfoText(1, text), 0);
  EXPECT_EQ(text, "Describes itself from a circuit of its database");
  // The database dies with the fixture, so the global pointer must not keep its address.
  gDescribedDatabase = nullptr;
}

// Needs the instance as static initialisation left it. Once something has called clear(), index 0
// goes to whichever device is added next.
TEST(DeviceDatabaseGlobal, ReadbackDeviceIsTypeZeroAndTheKernelFindsTheDatabase) {
  DeviceDatabaseImp* database = DeviceDatabaseImp::instance();
  EXPECT_EQ(database->findDevice("$internal1"), 0);
  EXPECT_EQ(database->device(0), readbackDevice());
  EXPECT_NE(readbackDevice()->DEVask, nullptr);
  EXPECT_EQ(CKTprocessDeviceDatabase(), database) << "registered during static initialisation";
  EXPECT_EQ(CKTdeviceDatabase(nullptr), database);
}

TEST(DeviceDatabaseGlobal, ExitHookDropsTheStateAndLaterUseStartsAfresh) {
  // Static because the process-wide database keeps pointers to the descriptors and outlives this
  // test's local variables.
  static TestDevice first("GlobalFirst"), second("GlobalSecond");
  DeviceDatabaseImp* db = DeviceDatabaseImp::instance();
  db->clear();
  ASSERT_EQ(db->addDevice(&first), 0);
  EXPECT_EQ(db->findDevice("GlobalFirst"), 0);
  // Runs the functions enrolled under "Exit" while the program goes on. The database must come out
  // empty but usable, as the addition afterwards shows.
  executeAutoFunction("Exit");
  EXPECT_EQ(db->deviceCount(), 0);
  EXPECT_EQ(db->findDevice("GlobalFirst"), -1);
  ASSERT_EQ(db->addDevice(&second), 0);
  EXPECT_EQ(db->findDevice("GlobalSecond"), 0);
  db->clear();
}

} // namespace
