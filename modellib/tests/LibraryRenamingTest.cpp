// "RenameLibs": colliding definitions renamed in place, the backup, the
// catalogue association, and a rename that fails half way.
#include "modellib/LibraryRenaming.h"
#include "modellib/tests/LibraryFolder.h"

namespace library_renaming_test {

using library_folder::readFile;

// The library to rename: Q1 and X1 collide with the other group; R5 is a
// resistor model; N1 is used inside a subcircuit before its definition.
constexpr const char* kLibrary = "* my parts\n"
                                 ".model Q1 NPN(bf=80)\n"
                                 ".model R5 R(r=1)\n"
                                 ".subckt X1 a b\n"
                                 ".subckt inner c\n"
                                 ".ends\n"
                                 "M1 a b a a N1 w=1u\n"
                                 ".ends\n"
                                 ".model N1 NMOS\n"
                                 ".model Q2 NPN\n"
                                 ".ends\n"
                                 ".model Own NPN\n";

class LibraryRenaming : public library_folder::LibraryFolder {
protected:
  void SetUp() override {
    write("vendor/other.lib", ".model Q1 NPN\n.model R5 R\n.subckt X1 p q\n.ends\n.model N1 NMOS\n");
    write("mine/a_sibling.lib", ".model Q2 NPN\n");
    library = write("mine/models.lib", kLibrary);
    configure({path("vendor/other.lib"), path("mine/*.lib")});
  }
  std::string library;
};

TEST_F(LibraryRenaming, RenamesCollisionsAndKeepsTheOldTextAsBackup) {
  write("all.cat", "X1;X;;Amplifiers\nQ1;NPN;;Bipolar\n");
  write("user.cat", "");
  ASSERT_EQ(command("RenameLibs /report /log " + path("rename.log") + " " + library + " _1 " + path("all.cat") + " " +
                    path("user.cat")),
            0)
      << messages.text();
  EXPECT_EQ(readFile(library), "* my parts\n"
                               "** **RENAMED by Quorvane** Old name: 'Q1' New name: 'Q1_1'\n"
                               ".model Q1_1 NPN(bf=80)\n"
                               ".model R5 R(r=1)\n"
                               "** **RENAMED by Quorvane** Old name: 'X1' New name: 'X1_1'\n"
                               ".subckt X1_1 a b\n"
                               ".subckt inner c\n"
                               ".ends\n"
                               "M1 a b a a N1 w=1u\n"
                               ".ends\n"
                               ".model N1 NMOS\n"
                               ".model Q2 NPN\n"
                               ".ends\n"
                               ".model Own NPN\n");
  EXPECT_EQ(readFile(path("mine/models.~lib")), kLibrary);
  EXPECT_FALSE(std::filesystem::exists(path("mine/$$templib")));
  EXPECT_EQ(readFile(path("user.cat")), "X1_1;X;;Amplifiers;;;;Quorvane;\n") << "only subcircuits keep a category";
  EXPECT_EQ(readFile(path("rename.log")), "\nProcessing '" + library + "'\n"
                                          "Device 'Q1' renamed to 'Q1_1'\n"
                                          "Device 'X1' renamed to 'X1_1'\n"
                                          "Device 'X1' association copied to'X1_1'\n"
                                          "Local device 'N1' not processed\n"
                                          "Duplicates found for 'Q2' in same library group. Device not renamed\n");
  EXPECT_EQ(messages.text(), "Misplaced .ENDS found in '" + library + "' line number 11\n"
                             "Renamed duplicate models in '" + library + "'\n");
}

TEST_F(LibraryRenaming, CheckChangesNoFile) {
  ASSERT_EQ(command("RenameLibs /check /report " + library + " _1"), 0);
  EXPECT_EQ(readFile(library), kLibrary);
  EXPECT_FALSE(std::filesystem::exists(path("mine/models.~lib")));
  EXPECT_FALSE(std::filesystem::exists(path("mine/$$templib")));
  EXPECT_NE(messages.text().find("Renamed duplicate models in '" + library + "'\n"), std::string::npos);
}

// Fails the rename that would put the new text in place.
int failSecondRename(const char* from, const char* to) {
  static int calls = 0;
  return ++calls == 2 ? -1 : std::rename(from, to);
}

TEST_F(LibraryRenaming, NothingIsLostWhenTheRenameFailsHalfWay) {
  renameLibraryDuplicates({YString(library)}, YString("_1"), RenameOptions{}, &messages, failSecondRename);
  EXPECT_EQ(readFile(library), kLibrary) << "the library is back under its own name";
  EXPECT_FALSE(std::filesystem::exists(path("mine/$$templib")));
  EXPECT_EQ(messages.text(), "Duplicate models found in '" + library + "' but rename failed\n");
}

TEST_F(LibraryRenaming, UntouchedLibraryAndRefusedArguments) {
  const std::string alone = write("alone/solo.lib", ".model Unique NPN\n");
  ASSERT_EQ(command("RenameLibs " + alone + " _1"), 0);
  EXPECT_EQ(readFile(alone), ".model Unique NPN\n");
  EXPECT_FALSE(std::filesystem::exists(path("alone/solo.~lib")));
  EXPECT_FALSE(std::filesystem::exists(path("alone/$$templib")));
  const struct {
    std::string line;
    const char* message;
  } cases[] = {
      {"RenameLibs " + library, "Bad arguments to command. Correct usage:\nRenameLibs [/report]"},
      {"RenameLibs " + library + " _1 " + path("none.cat") + " " + path("no/user.cat"), "Cannot open catalog file"},
      {"RenameLibs /log " + path("no/log.txt") + " " + library + " _1", "Cannot open log file"},
      {"RenameLibs /report " + path("missing.lib") + " _1", "Could not process file"},
  };
  for (const auto& c : cases) {
    messages.clear();
    command(c.line);
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << c.line << "\n" << messages.text();
  }
  EXPECT_EQ(readFile(library), kLibrary);
}

TEST(DeviceLineModelName, ModelTokenByLetter) {
  const struct {
    const char* device;
    const char* rest;
    const char* model;
  } cases[] = {
      {"Q1", "c b e mod", "mod"},         {"Q1", "c b e s mod area=2", "s"},
      {"Q1", "c b e 1 mod", "mod"},          {"D1", "a k dmod 2", "dmod"},
      {"J1", "d g s", ""},                {"X1", "a b sub params: g=1", "sub"},
      {"X1", "a b sub", "sub"},           {"M1", "d g s b nch l=1u ; note", "nch"},
      {"R1", "a b 1k", ""},               {"Q1", "c b e [sub] mod", "mod"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deviceLineModelName(YString(c.device), c.rest), c.model) << c.device << " " << c.rest;
}

} // namespace library_renaming_test
