// Folder search order, patterns and exclusions, and loading shared libraries.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/support/LibraryLoading.h"
#include "platform/support/LibrarySearch.h"

namespace {

// Tests the folder search on a temporary folder built afresh for each test, and the loading of
// libraries on the C maths library, located at run time. The fixture fills the folder with
// matching and non-matching names, directories and links, and names() reduces the full paths found
// to bare names for comparison. The loading tests need no fixture; they follow a library from
// first lookup to release and then try paths that cannot be loaded.
class LibrarySearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/libsearchXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Created out of order, so a sorted result cannot come from creation order.
    for (const char* name : {"zeta.so", "Alpha.so", "beta.so", "b.qzdev", "a.qzdev", "notes.txt", "old.so.bak"})
      std::ofstream(root_ + "/" + name) << "x";
    // Matches *.so by name but must not be listed, and neither must the link to it below.
    std::filesystem::create_directory(root_ + "/dir.so");
    std::filesystem::create_symlink(root_ + "/gone", root_ + "/gone.so"); // listed, so loading can say so
    std::filesystem::create_symlink(root_ + "/dir.so", root_ + "/linked-dir.so");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::vector<std::string> names(const YVector<YString>& found) {
    std::vector<std::string> out;
    for (const YString& path : found) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(path.str().rfind(root_ + "/", 0), 0u) << "full paths";
      out.push_back(path.str().substr(root_.size() + 1));
    }
    return out;
  }

  std::string root_;
};

TEST_F(LibrarySearchTest, SharedLibrariesInByteOrder) {
  YVector<YString> found;
  // Four of the names ending in .so remain once the directory and its link are dropped; old.so.bak
  // does not match. Capitals sort first in byte order, hence Alpha.so before beta.so.
  EXPECT_EQ(sp_SearchDLLs(found, root_.c_str()), 4);
  EXPECT_EQ(names(found), (std::vector<std::string>{"Alpha.so", "beta.so", "gone.so", "zeta.so"}));
}

TEST_F(LibrarySearchTest, PatternAndExclusions) {
  YVector<YString> found;
  EXPECT_EQ(sp_SearchDLLs(found, root_.c_str(), "*.qzdev", YVector<YString>()), 2);
  EXPECT_EQ(names(found), (std::vector<std::string>{"a.qzdev", "b.qzdev"}));
  YVector<YString> some;
  // Exclusions are given as bare file names, although the results are full paths.
  EXPECT_EQ(sp_SearchDLLs(some, root_.c_str(), "*.so", YVector<YString>{YString("beta.so"), YString("gone.so")}), 2);
  EXPECT_EQ(names(some), (std::vector<std::string>{"Alpha.so", "zeta.so"}));
}

TEST_F(LibrarySearchTest, MissingFolderFindsNothing) {
  YVector<YString> found;
  EXPECT_EQ(sp_SearchDLLs(found, (root_ + "/absent").c_str()), 0);
  EXPECT_EQ(sp_SearchDLLs(found, "no-such-devices-folder"), 0);
  EXPECT_TRUE(found.empty());
}

// The C maths library serves as a library that certainly exists.
std::string mathLibraryPath() {
  Dl_info info{};
  // std::cos is overloaded; the pointer's type selects the double version, whose address dladdr
  // can then look up.
  double (*cosine)(double) = std::cos;
  EXPECT_NE(dladdr(reinterpret_cast<void*>(cosine), &info), 0);
  return info.dli_fname ? info.dli_fname : "";
}

TEST(LibraryLoading, EntryAddressesAndRelease) {
  const std::string libm = mathLibraryPath();
  ASSERT_FALSE(libm.empty());
  void* cosine = sp_GetLibraryFunction(libm.c_str(), "cos", false, nullptr);
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(cosine)(0.0), 1.0);
  EXPECT_TRUE(sp_IsLibraryLoaded(libm.c_str(), false, nullptr));
  EXPECT_EQ(sp_GetLibraryFunction(libm.c_str(), "no_such_entry_here", false, nullptr), nullptr);

  // A bare name is looked up in the folder when asked to.
  const std::filesystem::path path(libm);
  EXPECT_EQ(sp_GetLibraryFunction(path.filename().c_str(), "cos", true, path.parent_path().c_str()), cosine);

  // A null function name releases the library, so the address in cosine must not be relied on
  // after this call.
  EXPECT_EQ(sp_GetLibraryFunction(libm.c_str(), nullptr, false, nullptr), nullptr);
  // The process had this library mapped before the test asked for it, so the answer reflects what
  // was loaded through these functions, not what is mapped.
  EXPECT_FALSE(sp_IsLibraryLoaded(libm.c_str(), false, nullptr));
}

TEST(LibraryLoading, MissingLibraryGivesNull) {
  EXPECT_EQ(sp_GetLibraryFunction("/no/such/library.so", "f", false, nullptr), nullptr);
  // Releasing a library that was never loaded also just returns null.
  EXPECT_EQ(sp_GetLibraryFunction("/no/such/library", nullptr, false, nullptr), nullptr);
  EXPECT_EQ(sp_GetLibraryFunction("", "f", false, nullptr), nullptr);
  EXPECT_EQ(sp_GetLibraryFunction(nullptr, "f", false, nullptr), nullptr);
  EXPECT_FALSE(sp_IsLibraryLoaded("/no/such/library.so", false, nullptr));
}

TEST(LibraryLoading, NotASharedLibraryGivesNull) {
  char pattern[] = "/tmp/notalibXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/fake.so";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load is tried.
  std::ofstream(file) << "not an ELF file";
  EXPECT_EQ(sp_GetLibraryFunction(file.c_str(), "f", false, nullptr), nullptr);
  EXPECT_FALSE(sp_IsLibraryLoaded(file.c_str(), false, nullptr));
  std::filesystem::remove_all(pattern);
}

} // namespace
