// Start-up settings read from the default configuration folder's file.
#include "platform/support/StartupSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

#include "platform/support/PathNames.h"
#include "platform/support/tests/ScopedEnv.h"

namespace startup_settings_test {
// Points XDG_CONFIG_HOME at a fresh folder for the test's lifetime.
class StartupSettings : public ::testing::Test {
protected:
  // Only the folder is made here, not startup.ini, so that a test can first look up a setting with
  // no file present.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("startup-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "sim");
    configHome_.emplace("XDG_CONFIG_HOME", root_.c_str());
  }
  // The variable is restored first, so it does not name a folder that is already gone.
  void TearDown() override {
    configHome_.reset();
    std::filesystem::remove_all(root_);
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next lookup.
  void write(const char* text) { std::ofstream(root_ / "sim" / "startup.ini") << text; }

  std::filesystem::path root_;
  // Optional because the guard sets the variable as it is constructed, which has to wait until the
  // folder's path is known.
  std::optional<ScopedEnv> configHome_;
};
} // namespace startup_settings_test

using startup_settings_test::StartupSettings;

TEST_F(StartupSettings, ValuesComeFromTheirSection) {
  EXPECT_EQ(sp_GetDefaultConfigFolder().str(), (root_ / "sim").string());
  EXPECT_EQ(cfgman_GetStartupSetting("Startup", "SimConfig"), YString("")) << "no file";
  // Section and key names match without regard to case or the blanks around them, the broken line
  // is passed over, and the second [Startup] adds to the first.
  write("; start-up settings\n"
        "[Other]\nSimConfig=/wrong\n"
        "[ startup ]\n  simconfig = \"/home/a user/conf\"  \n# ConfigLoc=/commented\nbroken line\n"
        "[Startup]\nConfigLoc=/gui/conf\n");
  // The blanks around the value are dropped but its quotes are kept.
  EXPECT_EQ(cfgman_GetStartupSetting("Startup", "SimConfig"), YString("\"/home/a user/conf\""));
  EXPECT_EQ(cfgman_GetStartupSetting("Startup", "ConfigLoc"), YString("/gui/conf"));
  EXPECT_EQ(cfgman_GetStartupSetting("Startup", "Missing"), YString(""));
  EXPECT_EQ(cfgman_GetStartupSetting("Nowhere", "SimConfig"), YString(""));
  EXPECT_EQ(cfgman_GetStartupSetting(nullptr, "SimConfig"), YString(""));
}
