// Path splitting, logical paths, the share folder, library names and
// physical-type names.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/PathNames.h"
#include "platform/support/PhysType.h"
#include "platform/support/tests/ScopedEnv.h"

namespace {

// Checks functions that take path and name text apart, and others that consult the file system or
// the environment. Most tests run a table of inputs and print the input when a case fails. Where
// the result depends on environment variables, the test sets them through ScopedEnv objects that
// live until its end. Tests that need real folders make them under the temporary folder and remove
// them afterwards.
TEST(SplitPath, PartsJoinBackToThePath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  };
  // The extension starts at the last dot of the file name: lib.x.so gives .so, the dot in the
  // folder b.d does not count, and the leading dot of .hidden starts none.
  const Case cases[] = {
      {"/a/b/netlist.cir", "/a/b/", "netlist", ".cir"},
      {"netlist.cir", "", "netlist", ".cir"},
      {"/a/b/noext", "/a/b/", "noext", ""},
      {"/a/b.d/file", "/a/b.d/", "file", ""},
      {"/a/.hidden", "/a/", ".hidden", ""},
      {"/a/lib.x.so", "/a/", "lib.x", ".so"},
      {"/a/b/", "/a/b/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PathName p = sp_SplitPath(c.path);
    EXPECT_EQ(p.drive.str(), "");
    EXPECT_EQ(p.folder.str(), c.folder);
    EXPECT_EQ(p.name.str(), c.name);
    EXPECT_EQ(p.extension.str(), c.extension);
    EXPECT_EQ(p.drive.str() + p.folder.str() + p.name.str() + p.extension.str(), c.path);
  }
}

TEST(FullPath, CanonicalSoThatFilesCompareByIt) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "support-fullpath-test";
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "f.cir") << "x\n";
  // The folder has a fixed name, so a run that broke off may have left the link, and creating it
  // again would then throw.
  std::filesystem::remove(folder / "link");
  std::filesystem::create_directory_symlink(folder / "sub", folder / "link");
  const std::string direct = sp_GetFullPath((folder / "sub" / "f.cir").string()).str();
  EXPECT_EQ(sp_GetFullPath((folder / "sub" / "." / ".." / "sub" / "f.cir").string()).str(), direct);
  EXPECT_EQ(sp_GetFullPath((folder / "link" / "f.cir").string()).str(), direct);
  // An empty path stays empty and does not become the current folder.
  EXPECT_EQ(sp_GetFullPath("").str(), "");
  std::filesystem::remove_all(folder);
}

TEST(TranslateSystemPath, LogicalNames) {
  ScopedEnv tmp("TMPDIR", "/var/scratch");
  ScopedEnv data("XDG_DATA_HOME", "/home/u/data");
  const std::string exe = sp_GetExecutableFolder().str();
  // An empty folder would make the next check look in the root.
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(access((exe + "/" + "support_tests").c_str(), F_OK), 0) << "the folder of this test program";

  struct Case {
    const char* path;
    std::string expected;
  };
  // A logical name is replaced only at the start of the path, in either case, and only when a
  // slash or the end follows: %TEMPPATH%x stays as it is. Unknown names and a lone percent sign
  // pass unchanged.
  const Case cases[] = {
      {"%TEMPPATH%/x.raw", "/var/scratch/x.raw"},
      {"%temppath%", "/var/scratch"},
      {"%QZDOCSPATH%/a", "/home/u/data/sim/a"},
      {"%EXEPATH%/Vesk", exe + "/Vesk"},
      {"/plain/path", "/plain/path"},
      {"relative/%TEMPPATH%", "relative/%TEMPPATH%"},
      {"%UNKNOWN%/a", "%UNKNOWN%/a"},
      {"%TEMPPATH%x", "%TEMPPATH%x"},
      {"%", "%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sp_TranslateSystemPath(c.path).str(), c.expected) << c.path;
}

TEST(TranslateSystemPath, DefaultsWithoutEnvironment) {
  ScopedEnv tmp("TMPDIR", nullptr);
  // An empty value counts as none, so the folder is built from HOME.
  ScopedEnv data("XDG_DATA_HOME", "");
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(sp_TranslateSystemPath("%TEMPPATH%/f").str(), "/tmp/f");
  EXPECT_EQ(sp_TranslateSystemPath("%QZDOCSPATH%").str(), "/home/someone/.local/share/sim");
}

class ShareFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/sharetestXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // mkdir makes one level only, so a parent has to be made before its child.
  void makeDir(const std::string& relative) { ASSERT_EQ(mkdir((root_ + relative).c_str(), 0755), 0); }
  std::string root_;
};

TEST_F(ShareFolderTest, FoundInAnAncestorOfTheProgramFolder) {
  makeDir("/share");
  makeDir("/build");
  makeDir("/build/Main");
  // Main and build hold no share folder, so the search climbs to the root of the test.
  EXPECT_EQ(sp_FindShareFolder((root_ + "/build/Main").c_str()).str(), root_ + "/share");
  makeDir("/build/Main/share");
  // The nearest folder wins, and the program folder itself is looked at first. The slash at the
  // end of the argument makes no difference.
  EXPECT_EQ(sp_FindShareFolder((root_ + "/build/Main/").c_str()).str(), root_ + "/build/Main/share");
}

TEST(CrackSharedLibraryName, FileNameWithoutPrefixAndSuffix) {
  // The prefix lib is dropped even from library, which leaves rary, but a file named just lib
  // keeps its name. A version after .so goes together with the suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/sim/devices/libParvel.so", "Parvel"},
      {"devices/Tormag.so", "Tormag"},
      {"libTormag.so.1.2", "Tormag"},
      {"/x/dev.qzdev", "dev"},
      {"/x/library", "rary"},
      {"/x/lib", "lib"},
      {"/x/plain", "plain"},
  };
  for (auto [path, name] : cases)
    EXPECT_EQ(sp_CrackSharedLibraryName(path).str(), name) << path;
}

TEST(PhysType, UnitClassNames) {
  // Case does not matter, and a name that is not known gives PT_UNKNOWN, as empty and null text
  // do.
  const std::pair<const char*, PhysType> cases[] = {
      {"PT_OHM", PT_OHM},       {"PT_AMP", PT_AMP},         {"PT_VOLT", PT_VOLT},     {"PT_WATT", PT_WATT},
      {"PT_NONE", PT_NONE},     {"PT_FARAD", PT_FARAD},     {"PT_SIEMEN", PT_SIEMEN}, {"PT_SECOND", PT_SECOND},
      {"PT_HERTZ", PT_HERTZ},   {"PT_COULOMB", PT_COULOMB}, {"pt_ohm", PT_OHM},       {"PT_UNKNOWN", PT_UNKNOWN},
      {"PT_BOGUS", PT_UNKNOWN}, {"", PT_UNKNOWN},
  };
  for (auto [name, code] : cases)
    EXPECT_EQ(sp_GetPhysTypeFromString(name), code) << name;
  EXPECT_EQ(sp_GetPhysTypeFromString(nullptr), PT_UNKNOWN);
}

} // namespace
