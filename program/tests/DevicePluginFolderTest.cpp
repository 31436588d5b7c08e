// The plug-ins of the program's "devices" folder: one cut short is named
// with the reason and the others are loaded.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "program/tests/FakeFrontEnd.h"

namespace device_plugin_folder_test {

namespace fs = std::filesystem;

TEST(DevicePluginFolder, APluginCutShortIsNamedAndTheOthersLoad) {
  // A copy of the program with a folder of plug-ins of its own: the
  // reverse-recovery diode whole, the core winding cut at half its length.
  const fs::path built = fs::path(SIM_PROGRAM_PATH).parent_path() / "devices";
  const fs::path folder = fs::path(::testing::TempDir()) / ("plugins-" + fake_front_end::uniqueIdent());
  fs::create_directories(folder / "devices");
  fs::copy_file(SIM_PROGRAM_PATH, folder / "sim");
  fs::copy_file(built / "Parvel.so", folder / "devices" / "Parvel.so");
  const std::string whole = fake_front_end::readFile((built / "Tormag.so").string());
  ASSERT_GT(whole.size(), 1000u);
  std::ofstream(folder / "devices" / "Tormag.so", std::ios::binary).write(whole.data(), whole.size() / 2);
  std::ofstream(folder / "srdio.cir") << "Reverse-recovery diode\nV1 in 0 1\nR1 in a 1k\nD1 a 0 drr\n"
                                         ".model drr srdio is=1.5e-14\n.op\n.end\n";
  const std::string output = (folder / "output.txt").string();
  const int status = std::system(((folder / "sim").string() + " " + (folder / "srdio.cir").string() + " >" +
                                  output + " 2>&1")
                                     .c_str());
  const std::string text = fake_front_end::readFile(output);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("*** ERROR *** Loading Tormag.so: "), std::string::npos) << text;
  EXPECT_NE(text.find("Tormag.so: the file is cut short"), std::string::npos) << text;
  fs::remove_all(folder);
}

} // namespace device_plugin_folder_test
