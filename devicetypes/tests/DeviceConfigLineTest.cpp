// Device configuration lines: remapping and new mappings, copy mode, and the
// message of each outcome.
#include <gtest/gtest.h>

#include "devicetypes/DeviceConfigLine.h"
#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapLookup.h"
#include "devicetypes/tests/FakeDeviceDatabase.h"
#include "platform/support/MessageHandler.h"

namespace {

// Applies single configuration lines to a small table and checks the return value, the message and
// the entries left behind. The fixture starts with NPN on a four-terminal device and "c" on the
// capacitor alias, in that order, and some checks use these positions. Messages have two ways out,
// the caller's string and the captured default handler, and the tests check which one is used.
class DeviceConfigLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    devices.add("BJT", 4);
    devices.add("BJT2", 4);
    devices.add("D1", 2);
    devices.add("CAP1", 2);
    ModelMapEntry npn("NPN", "BJT", 0, lkDeviceQ, false);
    table.entries.push_back(npn);
    // This entry has index 1, which the copy test reads directly.
    table.entries.emplace_back("c", "$capacitor", 0, lkDeviceC, true);
  }
  // Applies the line; returns the result and the message.
  std::pair<bool, std::string> apply(const char* line, bool report = false) {
    YString message;
    // The function can change the flag it is given, but here that is the helper's own parameter,
    // so a report=on in one line does not carry over to the next call.
    const bool ok = applyDeviceConfigLine(table, &devices, line, report, &message);
    return {ok, message.str()};
  }

  FakeDeviceDatabase devices;
  ModelMapTable table;
  StringMessageHandler printed;
  // Points to printed, so it must be declared after it and be destroyed before it.
  ScopedDefaultMessageHandler capture{&printed};
};

TEST_F(DeviceConfigLineTest, RemapsAndNewMappings) {
  auto [ok, message] = apply("modelName=NPN,level=0,device=BJT2,report=on");
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, "\nModel type 'NPN', level 0 has been successfully remapped to device 'BJT2'\n");
  EXPECT_EQ(mapModelType(table, "npn", 0, ""), "BJT2");

  std::tie(ok, message) = apply("modelName=MYDIODE,level=1,device=D1,report=on");
  EXPECT_TRUE(ok);
  // A new name is added at the end, so back() is the new entry. With no letter in the line it gets
  // the any-letter form.
  EXPECT_EQ(table.entries.back().lineKind, lkDeviceU);
  EXPECT_TRUE(table.entries.back().acceptsAnyLetter);
  EXPECT_EQ(message, "\nModel type 'MYDIODE', level 1 has been successfully mapped to device 'D1'. \nInstances using "
                     "this mapping may use letters 'A', 'C', 'D', 'L', 'N', 'P', 'R', 'U', 'W', 'Y'\n");

  // The lower-case letter is accepted and appears as 'D' in the message.
  std::tie(ok, message) = apply("modelName=MYDIODE2,level=1,device=D1,letter=d,report=on");
  EXPECT_TRUE(ok);
  EXPECT_EQ(table.entries.back().lineKind, lkDeviceD);
  EXPECT_NE(message.find("must use the letter 'D'"), std::string::npos);
  std::tie(ok, message) = apply("modelName=MYDIODE3,level=1,device=D1");
  EXPECT_EQ(message, "") << "success is reported only when asked";
}

TEST_F(DeviceConfigLineTest, RefusedLines) {
  // The cases build on the fixture: NPN has kind lkDeviceQ and a device with 4 terminals, while D1
  // has 2. So letter=R clashes with the kind of NPN, and the same line without a letter gets as
  // far as the terminal count, where 2 does not fit 4.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"modelName=NPN,level=0,device=D1,letter=A", "letter is incompatible"},
      {"modelName=X,level=0,device=NOSUCH", "as device 'NOSUCH' is unknown"},
      {"modelName=NPN,level=0,device=D1,letter=R", "already in use with a different letter"},
      {"modelName=NPN,level=0,device=D1", "in use with other devices with an incompatible terminal count"},
      {"modelName=NEW,level=0,device=BJT,letter=R", "specifed device letter is unsuitable for device 'BJT'"},
      {"modelName=NPN,device=BJT", "Must include 'ModelName', 'Device' and 'Level' parameters"},
      {"", "Must include 'ModelName', 'Device' and 'Level' parameters"},
  };
  for (const auto& c : cases) {
    auto [ok, message] = apply(c.line);
    EXPECT_FALSE(ok) << c.line;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.line << ": " << message;
    // Position 0 means that the message opens with this heading, not merely that it contains it.
    EXPECT_EQ(message.find("\nDevice config, line '"), 0u) << c.line;
  }
  // Checked once after the loop, so it covers the refused NPN lines together.
  EXPECT_EQ(mapModelType(table, "npn", 0, ""), "BJT") << "a refused line changes nothing";
  EXPECT_EQ(printed.text(), "") << "messages go to the caller, not the output";
}

TEST_F(DeviceConfigLineTest, CopyModeMovesEveryEntryOfADevice) {
  auto [ok, message] = apply("copy=$capacitor,device=CAP1,report=on");
  EXPECT_TRUE(ok);
  // The entry keeps its type name "c"; only the device behind it changes from the alias to CAP1.
  EXPECT_EQ(table.entries[1].internalName, "CAP1");
  EXPECT_EQ(message, "\nDevice type '$capacitor', has been successfully remapped to device 'CAP1'\n");
  std::tie(ok, message) = apply("copy=NOTHERE,device=CAP1");
  EXPECT_FALSE(ok);
  EXPECT_NE(message.find("as device 'NOTHERE' is not found"), std::string::npos);
  // Depends on the first step, which put an entry on CAP1. The source is therefore found, and the
  // line fails on its target CAP9, which the fixture did not add.
  std::tie(ok, message) = apply("copy=CAP1,device=CAP9");
  EXPECT_FALSE(ok);
  EXPECT_EQ(printed.text(), "\nDevice config, line 'copy=CAP1,device=CAP9'\n*** Error *** Device remap unsuccessful as "
                            "'CAP9' is not a valid device\n")
      << "printed at once even with report off";
}

TEST_F(DeviceConfigLineTest, CommentsAndTheReportFlag) {
  bool report = true;
  // The flag is passed directly here, not through apply, so that the test can see what the line
  // does to it.
  EXPECT_TRUE(applyDeviceConfigLine(table, &devices, "* anything", report, nullptr));
  EXPECT_TRUE(report) << "a comment leaves the flag as it was";
  // The line fails for lack of a device and a level, yet its report=off still takes effect and
  // silences its own error.
  EXPECT_FALSE(applyDeviceConfigLine(table, &devices, "modelName=Q,report=off", report, nullptr));
  EXPECT_FALSE(report);
  EXPECT_EQ(printed.text(), "") << "with report off and no message output, errors are dropped";
  report = true;
  // With the flag on and no string for the message, the error goes to the default handler, which
  // is why it appears in printed.
  EXPECT_FALSE(applyDeviceConfigLine(table, &devices, "level=1", report, nullptr));
  EXPECT_NE(printed.text().find("Line is incomplete or incorrect"), std::string::npos);
}

} // namespace
