// The catalogue commands over a configured folder of model files.
#include <cerrno>
#include <cstring>

#include "modellib/CatalogFile.h"
#include "modellib/tests/LibraryFolder.h"
#include "platform/commands/ScpRegistry.h"
#include "testsupport/FileSizeLimit.h"

namespace catalog_commands_test {

using library_folder::readFile;

// Runs the catalogue commands by name on a temporary model library and compares the files and
// messages they leave. A test calls writeLibrary when its command reads the configured library,
// while the MergeLibs tests need only catalogue files. The failure cases start from an output file
// with known old content, so that a command that touched it too early is noticed.
class CatalogCommands : public library_folder::LibraryFolder {
protected:
  // Three files of 100 models each, one subcircuit, and a model that two files define.
  void writeLibrary() {
    // File f defines Q(100f) to Q(100f+99), so the three files hold Q0 to Q299 without overlap.
    for (int f = 0; f < 3; ++f) {
      std::string text;
      for (int m = 0; m < 100; ++m)
        text += ".model Q" + std::to_string(f * 100 + m) + " NPN(bf=" + std::to_string(m + 10) + ")\n";
      write("lib/part" + std::to_string(f) + ".lib", text);
    }
    // Q5 is also in part0.lib. The four files thus hold 302 definitions under 301 names, a
    // difference the line counts in the tests rely on.
    write("lib/extra.lib", ".subckt amp in out\nR1 in out 1k\n.ends\n.model Q5 NPN\n");
    configure({path("lib/*.lib")});
  }
};

TEST_F(CatalogCommands, MakeCatalogDescribesEveryLibraryModelOnce) {
  writeLibrary();
  write("all.cat", "Q5;NPN;;General\namp;X;;Amplifiers\nnowhere;NPN;;Ghost\n");
  write("user.cat", "Q5;NPN;;Mine\n");
  ASSERT_EQ(command("MakeCatalog /listDups " + path("dups.txt") + " " + path("out.cat") + " " + path("all.cat") + " " +
                    path("user.cat")),
            0)
      << messages.text();
  const std::string out = readFile(path("out.cat"));
  // The second Q5, from extra.lib, adds no line of its own.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 301) << "300 models and the subcircuit";
  // The leading newline requires a line before amp: models without a catalogue line have an empty
  // category and sort ahead of "Amplifiers". Q5 has a line in both catalogues, and "Mine" wins
  // over "General".
  EXPECT_NE(out.find("\namp;X;;Amplifiers;;;;Quorvane;\nQ5;NPN;;Mine;;;;Quorvane;\n"), std::string::npos)
      << "in category order, the user catalogue over the general one";
  EXPECT_EQ(out.find("Ghost"), std::string::npos) << "a line for a model no group holds adds nothing";
  EXPECT_EQ(readFile(path("dups.txt")), "Q5\n");
}

TEST_F(CatalogCommands, MakeCatalogWithoutGeneralCatalogueStillWritesTheLibrary) {
  writeLibrary();
  // A general catalogue that cannot be opened costs only a message: the result is still 0 and the
  // models are written with an empty category.
  EXPECT_EQ(command("MakeCatalog " + path("out.cat") + " " + path("missing.cat")), 0);
  EXPECT_NE(messages.text().find("Cannot open file '" + path("missing.cat") + "' for reading"), std::string::npos);
  EXPECT_NE(readFile(path("out.cat")).find("Q299;NPN;;;;;;Quorvane;\n"), std::string::npos);
  messages.clear();
  EXPECT_EQ(command("MakeCatalog " + path("no/such/folder/out.cat") + " " + path("missing.cat")), 1)
      << "an output that cannot be written is a failure";
  EXPECT_NE(messages.text().find("for writing"), std::string::npos);
}

TEST_F(CatalogCommands, UsageAndListing) {
  writeLibrary();
  const struct {
    const char* line;
    int result;
    const char* message;
  } cases[] = {
      {"MakeCatalog out.cat", 1, "Bad arguments to command. Correct usage:\nMakeCatalog <out-catalog> <all-catalog> [<user-catalog>]"},
      {"ListModels ?", 1, "Usage:\nListModels <filename>"},
      {"ListModels", 1, "Bad arguments to command. Correct usage:\nListModels <filename>"},
      {"MergeLibs a b", 1, "Bad arguments to command. Correct usage:\nMergeLibs <target-catalog> <catalog1> <catalog2>"},
      {"LoadModelIndex", 0, ""},
  };
  for (const auto& c : cases) {
    messages.clear();
    EXPECT_EQ(command(c.line), c.result) << c.line;
    // Only the first characters, as many as the expected text has, are compared. The empty text of
    // LoadModelIndex therefore matches whatever was printed, and that row checks the result alone.
    EXPECT_EQ(messages.text().substr(0, std::string(c.message).size()), c.message) << c.line;
  }
  ASSERT_EQ(command("ListModels " + path("list.txt")), 0);
  const std::string list = readFile(path("list.txt"));
  // One more than MakeCatalog writes, because both definitions of Q5 are listed.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 302);
  EXPECT_EQ(list.substr(0, list.find('\n') + 1), "amp;X;" + path("lib/extra.lib") + ";1\n");
  // The file still holds the 302 lines of the previous run, so an empty result shows that it was
  // truncated.
  ASSERT_EQ(command("ListModels /name " + path("list.txt")), 0);
  EXPECT_EQ(readFile(path("list.txt")), "") << "emptied, nothing asked of the library";
}

// Each catalogue is first reduced to one line per name and index, the earlier line winning, and
// then catalogue 1 wins over catalogue 2. Q1,1 meets both rules: "First" beats "Again" within
// one.cat and "Second" from two.cat.
TEST_F(CatalogCommands, MergeLibsKeepsTheFirstCatalogueAndLogsWhatItOverrode) {
  write("one.cat", "Q1,1;NPN;;First;a\nQ1,1;NPN;;Again\nD1;D;;Diodes\n");
  write("two.cat", "Q1,1;NPN;;Second\nM1[old];NMOS;;FETs\nM1;NMOS;;FETs again\n");
  ASSERT_EQ(command("MergeLibs " + path("merged.cat") + " " + path("one.cat") + " " + path("two.cat") + " " +
                    path("merge.log")),
            0);
  // M1[old] and M1 count as the same entry, so the bracketed part is no part of the key and is not
  // written back. The category is "FETs", from the earlier of the two lines.
  EXPECT_EQ(readFile(path("merged.cat")), "D1;D;;Diodes;;\nM1;NMOS;;FETs;;\nQ1,1;NPN;;First;a;\n");
  // The log shows index -1 for a line that gives none. "Old definition" is the one from catalogue
  // 2, "New definition" the one from catalogue 1 that replaces it.
  EXPECT_EQ(readFile(path("merge.log")), "Q1,1 duplicated in catalog 1\n"
                                         "Q1,1 definition overridden:\nOld definition:Q1,1;NPN;;Second;;\n"
                                         "New definition:Q1,1;NPN;;First;a;\n"
                                         "M1,-1 duplicated in catalog 2\n"
                                         "D1,-1 added\n");
}

TEST_F(CatalogCommands, MergeLibsLeavesTheTargetAloneWhenACatalogueIsMissing) {
  // The target exists beforehand, since only old content can show that a failed merge left it
  // alone.
  write("merged.cat", "kept;X;;Old\n");
  write("one.cat", "Q1;NPN;;First\n");
  EXPECT_EQ(command("MergeLibs " + path("merged.cat") + " " + path("one.cat") + " " + path("none.cat")), 1);
  EXPECT_NE(messages.text().find("Cannot open catalog 2 file '" + path("none.cat") + "'"), std::string::npos);
  EXPECT_EQ(readFile(path("merged.cat")), "kept;X;;Old\n");
}

// Catalogues that cannot be read whole fail the command before its output is
// touched; an output that cannot be written whole fails it with the old one kept.
TEST_F(CatalogCommands, MakeCatalogBoundsWhatItReadsAndReportsWhatItCannotWrite) {
  writeLibrary();
  const std::string huge = path("huge.cat");
  std::ofstream(huge).close();
  // The shift is done in uintmax_t because 3 << 30 does not fit a 32-bit int.
  std::filesystem::resize_file(huge, std::uintmax_t{3} << 30); // sparse: nothing is written
  std::filesystem::create_directories(path("folder.cat"));
  write("out.cat", "old;X;;Kept\n");
  write("all.cat", "Q5;NPN;;General\n");
  const std::string tooLarge = "it holds more than the 64 MB a catalogue may hold";
  // /dev/zero never ends, so the limit must hold for the bytes read and not only for a size asked
  // beforehand. A directory can be opened for reading and fails at the first read. /dev/full opens
  // for writing and refuses the data, which makes it a write error and not an open error.
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {path("out.cat") + " " + huge, "Cannot read file '" + huge + "': " + tooLarge},
      {path("out.cat") + " " + path("all.cat") + " /dev/zero", "Cannot read file '/dev/zero': " + tooLarge},
      {path("out.cat") + " " + path("folder.cat"), "Cannot read file '" + path("folder.cat") + "': Is a directory"},
      {"/dev/full " + path("all.cat"), "Cannot write file '/dev/full': No space left on device"},
  };
  for (const auto& c : cases) {
    messages.clear();
    EXPECT_EQ(command("MakeCatalog " + c.arguments), 1) << c.arguments;
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << messages.text();
    EXPECT_EQ(readFile(path("out.cat")), "old;X;;Kept\n") << c.arguments;
  }
  messages.clear();
  {
    // The 300 model lines take at least 22 bytes each, 6600 in all, so the write breaks off part
    // way. The block ends the limit before the results are checked.
    const ScopedFileSizeLimit fullDisk(1000);
    EXPECT_EQ(command("MakeCatalog " + path("out.cat") + " " + path("all.cat")), 1) << "301 lines do not fit";
  }
  EXPECT_NE(messages.text().find("Cannot write file '" + path("out.cat") + "': File too large"), std::string::npos)
      << messages.text();
  EXPECT_EQ(readFile(path("out.cat")), "old;X;;Kept\n");
  // rfind from position 0 is a prefix test. The final dot in "out.cat." keeps the output itself
  // from matching.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind("out.cat.", 0), std::string::npos)
        << "a partial file is left beside the output: " << entry.path();
}

TEST_F(CatalogCommands, MergeLibsMergesInPlaceAndLosesNothingWhenItFails) {
  write("one.cat", "Q1;NPN;;First\n");
  write("two.cat", "D1;D;;Diodes\n");
  // The target is also catalogue 1. Opening it for writing before both inputs were read would lose
  // Q1.
  ASSERT_EQ(command("MergeLibs " + path("one.cat") + " " + path("one.cat") + " " + path("two.cat")), 0)
      << messages.text();
  EXPECT_EQ(readFile(path("one.cat")), "D1;D;;Diodes;;\nQ1;NPN;;First;;\n") << "the target read before it is written";

  std::string many;
  // The merged text of these 100 lines is far longer than the 100 bytes that one case below
  // allows.
  for (int i = 0; i < 100; ++i)
    many += "Q" + std::to_string(i) + ";NPN;;Bipolar\n";
  write("many.cat", many);
  write("merged.cat", "kept;X;;Old\n");
  std::filesystem::create_directories(path("folder.cat"));
  // The first two rows fail while reading, the others while opening or writing the target.
  // RLIM_INFINITY marks the rows that need no size limit to fail.
  const struct {
    std::string arguments;
    std::string message;
    rlim_t fileSizeLimit;
  } cases[] = {
      {path("merged.cat") + " " + path("folder.cat") + " " + path("two.cat"),
       "Cannot read catalog 1 file '" + path("folder.cat") + "': Is a directory", RLIM_INFINITY},
      {path("merged.cat") + " " + path("one.cat") + " " + path("folder.cat"),
       "Cannot read catalog 2 file '" + path("folder.cat") + "': Is a directory", RLIM_INFINITY},
      {path("merged.cat") + " " + path("many.cat") + " " + path("two.cat"),
       "Cannot write target file '" + path("merged.cat") + "': File too large", 100},
      {"/dev/full " + path("many.cat") + " " + path("two.cat"),
       "Cannot write target file '/dev/full': No space left on device", RLIM_INFINITY},
      {path("no/merged.cat") + " " + path("many.cat") + " " + path("two.cat"),
       "Cannot open target file '" + path("no/merged.cat") + "': No such file or directory", RLIM_INFINITY},
  };
  for (const auto& c : cases) {
    messages.clear();
    {
      // The limit covers the command alone, so that it cannot disturb the checks or the next row.
      const ScopedFileSizeLimit disk(c.fileSizeLimit);
      EXPECT_EQ(command("MergeLibs " + c.arguments), 1) << c.arguments;
    }
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << messages.text();
    // Checked after each row, even where the target is another file, so each row starts from the
    // same old content.
    EXPECT_EQ(readFile(path("merged.cat")), "kept;X;;Old\n") << c.arguments;
  }
}

// The command objects are not declared in a header, as kRenameLibs in its unnamed namespace shows,
// so the list is the way to reach them. A command whose file was not linked in would be missing
// here.
TEST(CatalogCommandList, EveryCommandIsOfferedToTheFrontEnd) {
  for (const char* name : {"LoadModelIndex", "ListModels", "MakeCatalog", "MergeLibs", "RenameLibs"}) {
    const ScpCommandDef* found = nullptr;
    for (const ScpCommandDef* command : scp_Commands())
      if (std::string(command->name()) == name)
        found = command;
    ASSERT_NE(found, nullptr) << name;
    // 8 is the flag value that kRenameLibs passes to its ScpCommandDef.
    EXPECT_EQ(found->flags() & 8, 8) << name;
  }
}

} // namespace catalog_commands_test
