// The configuration location, its commands, and the hooks that completing
// start-up fires.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "program/CommandExecution.h"
#include "program/ConfigLocation.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/UserOptions.h"
#include "platform/results/ScriptFunction.h"
#include "platform/support/tests/ScopedEnv.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace config_location_test {

namespace {

// Names of the hooks in the order they fired. The callbacks are plain functions, so the list is
// shared by the file and cleared in SetUp.
std::vector<std::string> hooksFired;
void changeConfigLoc(void*) { hooksFired.push_back("ChangeConfigLoc"); }
void postInit(void*) { hooksFired.push_back("PostInit"); }
void postInit2(void*) { hooksFired.push_back("PostInit2"); }

// The location belongs to the whole process, so the fixture saves it before each test and puts it
// back afterwards. Otherwise one test's folder would leak into the next.
class ConfigLocation : public ::testing::Test {
protected:
  void SetUp() override {
    hooksFired.clear();
    saved = configLocation();
  }
  void TearDown() override { setConfigLocation(saved); }
  YString saved;
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture{&messages};
  // As a member, this hook is registered for every test of the fixture, so any of them can count
  // location changes.
  const AutoFunc changeHook{"ChangeConfigLoc", changeConfigLoc, "testChangeConfigLoc"};
};

TEST_F(ConfigLocation, SetCommandChecksItsWords) {
  struct Case {
    const char* command;
    bool succeeds;
    const char* messages;
    const char* location; // null: unchanged
  };
  const Case cases[] = {
      {"_SetConfigLocation /tmp/conf", true, "", "/tmp/conf"},
      {"_SetConfigLocation \"/tmp/my conf\"", true, "", "/tmp/my conf"},
      {"_SetConfigLocation ?", false, "Usage:\n_SetConfigLocation <location>", nullptr},
      {"_SetConfigLocation", false, "Bad arguments to command. Correct usage:\n_SetConfigLocation <location>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A known starting value shows whether a refused command left the location alone. The hook
    // list is cleared after this call, so only what the command itself fires is counted.
    setConfigLocation(YString("before"));
    messages.clear();
    hooksFired.clear();
    int error = -1;
    EXPECT_EQ(executeCommand(c.command, &error, false, YString()), c.succeeds);
    EXPECT_EQ(messages.text(), c.messages);
    EXPECT_EQ(configLocation().str(), c.location ? c.location : "before");
    // A successful set fires the hook once. A usage request or a missing word fires nothing, as
    // the location did not change.
    EXPECT_EQ(hooksFired.size(), c.succeeds ? 1u : 0u);
  }
}

TEST_F(ConfigLocation, ScriptFunctionAnswersTheLocationSet) {
  int error = -1;
  // The quotes keep the blank inside one argument, and the script function must return the path
  // whole and without them.
  ASSERT_TRUE(executeCommand("_SetConfigLocation \"/tmp/a conf\"", &error, false, YString()));
  FuncResult result;
  YRef<MessageHandler> handler(new StringMessageHandler);
  EXPECT_EQ(ost_CallFunction("GetSimConfigLoc", {}, result, handler, ScpParseContext()), FUNC_OK);
  EXPECT_EQ(result.strings(), std::vector<std::string>{"/tmp/a conf"});
  // Arguments are refused by the registration.
  EXPECT_NE(ost_CallFunction("GetSimConfigLoc", {ScriptValue::text({"x"})}, result, handler, ScpParseContext()),
            FUNC_OK);
}

TEST_F(ConfigLocation, StartupValueLosesItsQuotesAndAnEmptyOneChangesNothing) {
  // The process id in the name keeps test programs that run at the same time out of each other's
  // folders.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("config-location-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "sim");
  // Startup settings are read from sim/startup.ini below this folder, so the test does not depend
  // on the settings of the user who runs it.
  ScopedEnv configHome("XDG_CONFIG_HOME", root.c_str());

  setConfigLocation(YString("before"));
  // The first argument says whether a location was given. When it is false the text is not used,
  // and as startup.ini does not exist yet, the old location stays.
  applyStartupConfigLocation(false, YString("ignored"), -1);
  EXPECT_EQ(configLocation().str(), "before") << "no start-up setting";
  // Two quotes around nothing count as an empty value once they are stripped, so the location is
  // kept.
  applyStartupConfigLocation(true, YString("\"\""), -1);
  EXPECT_EQ(configLocation().str(), "before");
  applyStartupConfigLocation(true, YString("\"/home/a user/conf\""), -1);
  EXPECT_EQ(configLocation().str(), "/home/a user/conf");

  // Without /config a console run reads "SimConfig", a /gui run "ConfigLoc".
  std::ofstream(root / "sim" / "startup.ini") << "[Startup]\nSimConfig=\"/console conf\"\nConfigLoc=/gui/conf\n";
  // The last argument selects the key: -1 is a console run and 1 a /gui run. Both calls read the
  // same file, and the quotes around "/console conf" are dropped as they are for a given value.
  applyStartupConfigLocation(false, YString(), -1);
  EXPECT_EQ(configLocation().str(), "/console conf");
  applyStartupConfigLocation(false, YString(), 1);
  EXPECT_EQ(configLocation().str(), "/gui/conf");

  std::filesystem::remove_all(root);
}

TEST_F(ConfigLocation, OptionsInitialisedFiresPostInitThenPostInit2) {
  // Registered in the reverse of the expected order, so the result shows that the command decides
  // the order, not the registration.
  const AutoFunc second("PostInit2", postInit2, "testPostInit2");
  const AutoFunc first("PostInit", postInit, "testPostInit");
  int error = -1;
  EXPECT_TRUE(executeCommand("_OptionsInitialised", &error, false, YString()));
  EXPECT_EQ(hooksFired, (std::vector<std::string>{"PostInit", "PostInit2"}));
}

TEST(FolderOptions, Defaults) {
  struct Case {
    const char* option;
    const char* value;
  };
  const Case cases[] = {
      {"TempDataDir", nullptr}, // "%TEMPPATH%/QuorvaneTempData-<uid>"
      {"ScriptDir", "%QZDOCSPATH%/Scripts"},
      {"BIScriptDir", "%SHAREPATH%/BiScript"},
      {"UserScriptDir", ""},
  };
  // The default ends in the user's id, which the table cannot hold as a literal, so its null entry
  // stands for this text.
  const std::string ownTempData = "%TEMPPATH%/QuorvaneTempData-" + std::to_string(getuid());
  for (const Case& c : cases)
    EXPECT_EQ(sp_GetStringOption(c.option).str(), c.value ? c.value : ownTempData) << c.option;
  EXPECT_FALSE(sp_GetBoolOption("CachePathSymbols"));
}

} // namespace

}  // namespace config_location_test
