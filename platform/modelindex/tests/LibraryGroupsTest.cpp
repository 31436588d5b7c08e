// Library groups of the configured specifications: wildcard folders, the
// process's file indexes read once, catalogue entries, pin counts, preferred
// files, and the change stamp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/support/UserOptions.h"
#include "platform/modelindex/ModelLibrary.h"

namespace library_groups_test {

// Runs ModelLibrary over small files written to a temporary folder and checks its groups, lookups,
// catalogue and change detection. Each test has a fixture and folder of its own, so paths indexed
// by one test do not meet those of another. The library objects do share state within the process,
// namely what was read from files and the configured specifications, and two of the tests depend
// on it. A group must be entered with nextGroup before its definitions are looked up.
class LibraryGroupsTest : public ::testing::Test {
protected:
  LibraryGroupsTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "modelindex-groups-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
    folder_ = mkdtemp(pattern.data());
  }
  ~LibraryGroupsTest() override { std::filesystem::remove_all(folder_); }
  YString write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a library reads it.
    std::ofstream(path, std::ios::binary) << text;
    return YString(path);
  }
  YString spec(const std::string& name) const { return YString(folder_ + "/" + name); }
  std::string folder_;
};

TEST_F(LibraryGroupsTest, WildcardGroupSearchesItsFilesInNameOrder) {
  // b.lib is written before a.lib, so finding a.lib first below shows name order rather than order
  // of creation.
  write("b.lib", ".model Q1 NPN(bf=50)\n.subckt amp in out vdd params: g=1\n.ends\n");
  write("a.lib", ".model Q1 PNP\n");
  write("c.txt", ".model Q9 NPN\n");
  write("other.mod", ".subckt amp a b\n.ends\n");
  ModelLibrary library({spec("*.lib"), spec("other.mod")}, false, nullptr);
  library.loadLibrary();
  library.rewindGroups();
  ASSERT_TRUE(library.nextGroup());
  SymbolLoc location;
  int pins = 0;
  ASSERT_TRUE(library.findDefinition(location, pins, "q1", LibraryDefinitionKind::Model, 1, ""));
  EXPECT_EQ(location.path, spec("a.lib"));
  EXPECT_EQ(location.qualifier, spec("*.lib")) << "the group's specification";
  EXPECT_EQ(pins, -1);
  ASSERT_TRUE(library.findDefinition(location, pins, "Q1", LibraryDefinitionKind::Model, 1, "b.lib"));
  EXPECT_EQ(location.path, spec("b.lib")) << "the preferred file first";
  // No file of the group is called x.lib; a preference without a match still leaves the other
  // files to be searched. The 3 pins are in, out and vdd.
  ASSERT_TRUE(library.findDefinition(location, pins, "amp", LibraryDefinitionKind::Subcircuit, 1, "x.lib"));
  EXPECT_EQ(pins, 3) << "nodes before params:";
  EXPECT_EQ(location.name, "amp");
  // Q9 stands only in c.txt, which "*.lib" does not match.
  EXPECT_FALSE(library.findDefinition(location, pins, "Q9", LibraryDefinitionKind::Model, 1, ""));

  CatalogTable table(101);
  YHashTable<YString, int> duplicates;
  library.collectEntries(table, &duplicates);
  ASSERT_TRUE(library.nextGroup());
  EXPECT_EQ(library.findDefinition(location, pins, "amp", LibraryDefinitionKind::Subcircuit, 1, ""), true);
  EXPECT_EQ(pins, 2);
  // The same table takes both groups, yet ends with 2 entries: the second amp goes to the
  // duplicates.
  library.collectEntries(table, &duplicates);
  EXPECT_FALSE(library.nextGroup());
  EXPECT_EQ(table.size(), 2u);
  const CatalogEntry* q1 = table.find("Q1", "quorvane");
  ASSERT_NE(q1, nullptr);
  // PNP comes from a.lib: the first definition fills the entry, and the NPN of b.lib only marks a
  // duplicate.
  EXPECT_EQ(q1->type, "PNP");
  EXPECT_EQ(q1->libraryText, spec("a.lib"));
  EXPECT_EQ(q1->libraryNumber, 1);
  ASSERT_NE(table.find("AMP", "Quorvane"), nullptr);
  EXPECT_EQ(table.find("AMP", "Quorvane")->type, "X");
  EXPECT_TRUE(duplicates.contains("q1"));
  EXPECT_TRUE(duplicates.contains("amp")) << "met again in the second group";

  std::ostringstream listing;
  library.rewindGroups();
  library.nextGroup();
  library.listModels(listing);
  // Unlike the table, the listing keeps both Q1 definitions; it covers the first group alone, so
  // the amp of other.mod is absent.
  EXPECT_EQ(listing.str(), "Q1;PNP;" + spec("a.lib").str() + ";1\nQ1;NPN;" + spec("b.lib").str() + ";1\namp;X;" +
                               spec("b.lib").str() + ";2\n");
}

TEST_F(LibraryGroupsTest, FilesAreReadOnceUntilTheyChange) {
  // The repeated model is a marker: each reading of the file leaves one message, so counting
  // messages shows whether it was read.
  const YString file = write("m.lib", ".model d1 D\n.model d1 D\n");
  ModelLibrary first({file}, false, nullptr);
  first.clearErrors();
  first.loadLibrary();
  std::vector<YString> errors;
  first.getErrors(errors);
  EXPECT_EQ(errors.size(), 1u) << "the duplicate, found while reading";
  first.clearErrors();
  ModelLibrary second({file}, false, nullptr);
  second.loadLibrary();
  second.getErrors(errors);
  // The vector still held the earlier message, so this also requires getErrors to replace its
  // contents.
  EXPECT_TRUE(errors.empty()) << "the file was not read again";
  second.rebuildIndex();
  second.getErrors(errors);
  EXPECT_EQ(errors.size(), 1u) << "rebuilding reads it again";
}

TEST_F(LibraryGroupsTest, ConfiguredSpecificationsAndTheirChangeStamp) {
  const YString file = write("lib1.lib", ".model d1 D\n");
  ModelLibrary library({}, false, nullptr);
  YList<YString> added;
  added.add(spec("*.lib"));
  EXPECT_EQ(library.addModelFiles(added), 1);
  EXPECT_EQ(library.addModelFiles(added), 0) << "already configured";
  // Built without specifications, this object sees the one added through the other object.
  ModelLibrary configured({}, false, nullptr);
  YList<YString> files;
  configured.getModelFiles(files);
  EXPECT_EQ(files.size(), 1u);
  EXPECT_TRUE(configured.hasChanged()) << "never loaded";
  configured.loadLibrary();
  EXPECT_FALSE(configured.hasChanged());
  YString stamp;
  configured.getIdStamp(stamp, false);
  write("lib2.lib", ".model d2 D\n");
  EXPECT_TRUE(configured.hasChanged()) << "a file appeared";
  YString later;
  configured.getIdStamp(later, true);
  // Compares the start of the full stamp with the short stamp taken before lib2.lib appeared.
  EXPECT_NE(later.str().substr(0, 16), stamp.str());
  EXPECT_NE(later.str().find(spec("lib2.lib").str()), std::string::npos) << "the full stamp names the files";
  // Takes the shared specification out again, so that a library built without any has no group,
  // here or in a later test.
  EXPECT_EQ(library.removeModelFiles(added), 1);
  EXPECT_EQ(ModelLibrary({}, false, nullptr).nextGroup(), false);
}

} // namespace library_groups_test
