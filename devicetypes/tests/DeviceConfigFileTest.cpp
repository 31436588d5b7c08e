// The device configuration file read at start-up, and the script functions
// that list the process-wide model map and remap one of its entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "devicetypes/DeviceConfigFile.h"
#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapLookup.h"
#include "devicetypes/ModelMapRegistration.h"
#include "devicetypes/ModelMapStartupCheck.h"
#include "devicetypes/tests/FakeDeviceDatabase.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/UserOptions.h"
#include "platform/results/ScriptFunction.h"

namespace device_config_file_test {

// Runs configuration lines through the file reader, the start-up hook and the script functions,
// and checks both the resulting mappings and the printed text. The fixture makes its fake database
// the process-wide one, gives each test a temporary file, and captures messages in a handler of
// its own. Some tests fill the fixture's table and others the process-wide one, which outlives a
// test; TearDown therefore has to undo the process-wide changes.
class DeviceConfigFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    devices.add("BJT", 4);
    devices.add("BJT2", 4);
    devices.add("D1", 2);
    // Kept for TearDown: the fake database dies with the fixture, so the process-wide pointer must
    // not go on pointing to it.
    previous = CKTprocessDeviceDatabase();
    CKTsetProcessDeviceDatabase(&devices);
    table.entries.emplace_back("NPN", "BJT", 0, lkDeviceQ, false);
    // mkstemp writes the chosen name into this array, so it has to be modifiable. Only the name is
    // needed; the descriptor is closed at once.
    char name[] = "/tmp/devconfigXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  void TearDown() override {
    // The process-wide entries added by these tests are on D1. "c" and "cap" resolve to CAP1 and
    // so stay, which leaves the initial table for the next test.
    removeModelMapEntries(*getModelMapTable(), "D1");
    CKTsetProcessDeviceDatabase(previous);
    sp_SetUserOption("DevConfigFile", "");
    std::remove(path.c_str());
  }
  void writeConfig(const std::string& text) {
    // Binary mode writes the line ends as given, so a test can mix "\r\n" and "\n". The temporary
    // stream closes at the end of the statement, before the file is read.
    std::ofstream(path, std::ios::binary) << text;
    sp_SetUserOption("DevConfigFile", path.c_str());
  }
  std::vector<std::string> call(const char* name, std::vector<ScriptValue> args, FUNC_ERROR expected = FUNC_OK) {
    FuncResult result;
    EXPECT_EQ(ost_CallFunction(name, std::move(args), result, YRef<MessageHandler>::unowned(&printed),
                               ScpParseContext{}),
              expected);
    if (!result.hasValue())
      return {};
    if (result.isText())
      return result.strings();
    // A numeric answer becomes text with six decimals, so 0 is compared as "0.000000".
    return {std::to_string(result.reals().at(0))};
  }

  FakeDeviceDatabase devices;
  DeviceDatabaseInterface* previous = nullptr;
  ModelMapTable table;
  std::string path;
  StringMessageHandler printed;
  // Declared after printed so that it is destroyed first, while the handler it points to still
  // exists.
  ScopedDefaultMessageHandler capture{&printed};
};

TEST_F(DeviceConfigFileTest, AppliesEveryLineAndCarriesTheReportFlagForward) {
  // The flag starts off, turns on at MYDIODE and off again at OTHER. The lines also vary in their
  // ends: two use "\r\n", and the last has none. The expected "BJT2" shows that no '\r' stays in
  // the device name.
  writeConfig("* comment, report=on is not read here\r\n"
              "modelName=NPN,level=0,device=BJT2\r\n"
              "modelName=MYDIODE,level=1,device=D1,report=on\n"
              "\n"
              "modelName=OTHER,level=1,device=D1,report=off\n"
              "modelName=BAD");
  readDeviceConfigFile(table);
  EXPECT_EQ(mapModelType(table, "NPN", 0, ""), "BJT2") << "applied silently before the report key";
  EXPECT_EQ(mapModelType(table, "MYDIODE", 1, ""), "D1");
  EXPECT_EQ(mapModelType(table, "OTHER", 1, ""), "D1");
  EXPECT_EQ(printed.text(),
            "\nModel type 'MYDIODE', level 1 has been successfully mapped to device 'D1'. \nInstances using this "
            "mapping may use letters 'A', 'C', 'D', 'L', 'N', 'P', 'R', 'U', 'W', 'Y'\n"
            "\nDevice config, line ''\n*** Error *** Line is incomplete or incorrect. Must include 'ModelName', "
            "'Device' and 'Level' parameters\n")
      << "the blank line is reported while report is on; the last line after report=off is not";
}

TEST_F(DeviceConfigFileTest, MissingFileChangesNothing) {
  sp_SetUserOption("DevConfigFile", "/nonexistent/DeviceConfig.qzdcf");
  const std::size_t before = table.entries.size();
  readDeviceConfigFile(table);
  EXPECT_EQ(table.entries.size(), before);
  EXPECT_EQ(printed.text(), "");
}

TEST_F(DeviceConfigFileTest, StartUpHookReadsTheFileIntoTheProcessWideTable) {
  writeConfig("modelName=HOOKTYPE,level=0,device=D1\n");
  // The hook validates the process-wide table before it reads the file. The lookup in lower case
  // relies on type names being compared without case.
  readConfig(nullptr);
  EXPECT_EQ(mapModelType(*getModelMapTable(), "hooktype", 0, ""), "D1");
}

TEST_F(DeviceConfigFileTest, ListsTheInitialProcessWideTable) {
  // Expects just the heading and the two built-in entries, so it depends on other tests having
  // removed theirs.
  EXPECT_EQ(call("GetAllSimulatorDevices", {}),
            (std::vector<std::string>{
                "internal-name;model-name;level;min-terminals;max-terminals;letter;version;default;license",
                "$capacitor;c;0;2;2;C;;default;", "$capacitor;cap;0;2;2;C;;default;"}));
}

TEST_F(DeviceConfigFileTest, RemapDeviceChangesTheProcessWideTableAndAlwaysAnswersZero) {
  EXPECT_EQ(call("RemapDevice", {ScriptValue::text({"modelName=MYDIODE,level=1,device=D1,report=on"})}),
            std::vector<std::string>{"0.000000"});
  EXPECT_NE(printed.text().find("successfully mapped to device 'D1'"), std::string::npos) << printed.text();
  const std::vector<std::string> rows = call("GetAllSimulatorDevices", {});
  // The heading plus "c", "cap" and the new MYDIODE make four rows; the new name has no earlier
  // entry, so it comes last.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], "D1;MYDIODE;1;-1;2;U;;default;") << "an any-letter entry; the device's own terminal count";

  // Cleared so that the next check sees only what the line without a level prints.
  printed.clear();
  EXPECT_EQ(call("RemapDevice", {ScriptValue::text({"modelName=NOLEVEL,device=D1"})}),
            std::vector<std::string>{"0.000000"});
  EXPECT_EQ(printed.text(), "") << "a failed line is silent without report";
  // Still the two built-in entries and MYDIODE: the failed line added nothing, although the
  // function answered 0.
  EXPECT_EQ(getModelMapTable()->entries.size(), 3u);
  // Without an argument the call itself fails; the helper checks the status.
  call("RemapDevice", {}, FUNC_FAILED);
}

} // namespace device_config_file_test
