// "RenameLibs": colliding definitions renamed in place, the backup, the
// catalogue association, and a rename that fails half way.
#include "modellib/LibraryRenaming.h"
#include "modellib/tests/LibraryFolder.h"
#include "testsupport/FileSizeLimit.h"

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

// Runs the renaming on a small library in a temporary folder and compares the library, its backup,
// the catalogue, the log and the messages as whole texts. SetUp writes the files before it
// configures them as two groups, vendor and mine, because what is renamed depends on which group
// holds the other definition. Most tests go through the command line, and one calls
// renameLibraryDuplicates directly to inject a failing rename. The last test checks the choice of
// the model name in a device line by itself.
class LibraryRenaming : public library_folder::LibraryFolder {
protected:
  void SetUp() override {
    write("vendor/other.lib", ".model Q1 NPN\n.model R5 R\n.subckt X1 p q\n.ends\n.model N1 NMOS\n");
    // Q2 is also defined in models.lib but within the same group, which is the case that is logged
    // and not renamed.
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
  // Each renamed definition gets a comment line above it that records both names. R5 keeps its
  // name although vendor has one too. N1 keeps its name because the M1 line inside X1 uses it, and
  // Own has no counterpart.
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
  // The backup stands beside the library, with "~" put before the extension.
  EXPECT_EQ(readFile(path("mine/models.~lib")), kLibrary);
  EXPECT_FALSE(std::filesystem::exists(path("mine/$$templib")));
  // Q1 has a category in all.cat as well, yet gets no line here.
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
  // With /check the report reads the same as after a real run, so the message does not prove that
  // a file changed.
  EXPECT_NE(messages.text().find("Renamed duplicate models in '" + library + "'\n"), std::string::npos);
}

// Fails the rename that would put the new text in place.
int failSecondRename(const char* from, const char* to) {
  // The first call moves the library to its backup name, the second should move the new text in,
  // and later calls work again so that the library can be moved back. The count is never reset, so
  // the function serves one renaming per process.
  static int calls = 0;
  return ++calls == 2 ? -1 : std::rename(from, to);
}

TEST_F(LibraryRenaming, NothingIsLostWhenTheRenameFailsHalfWay) {
  // Called directly because the command line offers no way to pass a rename function. Default
  // options mean no catalogues and no log.
  EXPECT_FALSE(renameLibraryDuplicates({YString(library)}, YString("_1"), RenameOptions{}, &messages, failSecondRename));
  EXPECT_EQ(readFile(library), kLibrary) << "the library is back under its own name";
  EXPECT_FALSE(std::filesystem::exists(path("mine/$$templib")));
  EXPECT_EQ(messages.text(), "Duplicate models found in '" + library + "' but rename failed\n");
}

// The temporary text is a new file: a link planted at the name of the
// temporary file is neither followed nor put in the library's place.
TEST_F(LibraryRenaming, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
  // The content of the link's target shows whether the new text was written through the link.
  const std::string outside = write("outside.txt", "outside\n");
  std::filesystem::create_symlink(outside, path("mine/$$templib"));
  ASSERT_EQ(command("RenameLibs " + library + " _1"), 0) << messages.text();
  EXPECT_EQ(readFile(outside), "outside\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path("mine/$$templib"))) << "the planted link is left alone";
  EXPECT_FALSE(std::filesystem::is_symlink(library));
  // The command still completes although the usual temporary name is taken.
  EXPECT_NE(readFile(library).find(".model Q1_1 NPN(bf=80)\n"), std::string::npos);
  EXPECT_EQ(readFile(path("mine/models.~lib")), kLibrary);
}

// A library that cannot be read or rewritten fails the command, with a
// message whether or not progress is reported.
TEST_F(LibraryRenaming, FailuresAreReportedAsFailures) {
  std::filesystem::create_directories(path("folder.lib"));
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"RenameLibs " + path("missing.lib") + " _1", "Could not process file '" + path("missing.lib") + "'"},
      {"RenameLibs " + path("folder.lib") + " _1", "Could not process file '" + path("folder.lib") + "'"},
  };
  for (const auto& c : cases) {
    messages.clear();
    EXPECT_EQ(command(c.line), 1) << c.line;
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << c.line << "\n" << messages.text();
  }
  messages.clear();
  write("all.cat", "X1;X;;Amplifiers\n");
  // The user catalogue is opened even with /check, but no line is written to it, so the flush has
  // nothing to fail on.
  EXPECT_EQ(command("RenameLibs /check " + library + " _1 " + path("all.cat") + " /dev/full"), 0)
      << "nothing is written with /check";
  // Here the line for X1_1 is written and /dev/full refuses it. The library has been renamed by
  // then; only the result turns to failure.
  EXPECT_EQ(command("RenameLibs " + library + " _1 " + path("all.cat") + " /dev/full"), 1);
  EXPECT_NE(messages.text().find("Cannot write user catalog file '/dev/full': No space left on device"),
            std::string::npos)
      << messages.text();
  // Puts the old text back after that run, since the next one needs the collisions again. This
  // must happen before the size limit is set.
  write("mine/models.lib", kLibrary);
  messages.clear();
  {
    // The library text is longer than 100 bytes, so writing the new text fails before any file is
    // moved.
    const ScopedFileSizeLimit fullDisk(100);
    EXPECT_EQ(command("RenameLibs " + library + " _1"), 1);
  }
  EXPECT_EQ(messages.text(), "Duplicate models found in '" + library +
                                 "' but the renamed text cannot be written: File too large\n");
  EXPECT_EQ(readFile(library), kLibrary);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("mine")), std::filesystem::directory_iterator()),
            3)
      << "no temporary file is left beside the library, its sibling and the backup of the first run";
}

TEST_F(LibraryRenaming, UntouchedLibraryAndRefusedArguments) {
  // Unique is defined nowhere else, so there is nothing to rename and neither a backup nor a
  // temporary file appears.
  const std::string alone = write("alone/solo.lib", ".model Unique NPN\n");
  ASSERT_EQ(command("RenameLibs " + alone + " _1"), 0);
  EXPECT_EQ(readFile(alone), ".model Unique NPN\n");
  EXPECT_FALSE(std::filesystem::exists(path("alone/solo.~lib")));
  EXPECT_FALSE(std::filesystem::exists(path("alone/$$templib")));
  // The first three rows are turned away by the command itself, before the renaming starts. The
  // last one reaches it and fails on the missing library.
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
  // The letter of the device fixes where the model stands: after two nodes for D and after four
  // for M. For Q it follows three nodes, and a fourth token that is a number or in brackets is
  // skipped as one more node, while a name such as "s" is taken as the model. For X it is the last
  // token before "params:". A line that ends too early, or a plain value such as 1k, gives an
  // empty name.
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
