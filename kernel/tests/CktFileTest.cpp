// Shared device files: extra openers write to temporary files merged in order
// of opening at the last close (also when the circuit goes first), readers are
// never shared, and "<listfile>" texts join the run's list file.
#include "kernel/CktFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "kernel/tests/TestCircuit.h"
#include "platform/support/tests/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

// Opens the same output file several times through one circuit and checks what ends up on disk.
// The first opener writes the file itself, later ones write to temporaries, and the last close, or
// the circuit's deletion, joins them in order of opening. The fixture sends temporaries to a
// folder of its own through TMPDIR, so an empty folder proves that they were removed. List-file
// requests take another path: their texts are collected and written to the run's list file by a
// job phase.
class CktFiles : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("ckt-files-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    tempFolder = folder / "tmp";
    fs::create_directories(tempFolder);
    // Must be in place before a test opens a file, since noTemporaries() looks only in this
    // folder.
    tmpdir.emplace("TMPDIR", tempFolder.c_str());
  }
  void TearDown() override {
    // The old TMPDIR comes back before the folder is removed, so the variable never names a folder
    // that is gone.
    tmpdir.reset();
    fs::remove_all(folder);
  }
  static std::string text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool noTemporaries() const { return fs::is_empty(tempFolder); }
  std::string path(const char* name) const { return (folder / name).string(); }

  fs::path folder, tempFolder;
  std::optional<ScopedEnv> tmpdir;
};

TEST_F(CktFiles, TwoWritersMergeInOrderOfOpeningWhicheverClosesFirst) {
  // Both closing orders must give "AB": the order of opening decides, not the order of closing.
  for (bool firstClosesFirst : {true, false}) {
    TestCircuit c;
    const std::string out = path(firstClosesFirst ? "ab1.txt" : "ab2.txt");
    FILE* a = devif_OpenFile(c, out.c_str(), "w");
    FILE* b = devif_OpenFile(c, out.c_str(), "w");
    ASSERT_TRUE(a && b);
    std::fputs("A", a);
    std::fputs("B", b);
    devif_CloseFile(c, firstClosesFirst ? a : b);
    devif_CloseFile(c, firstClosesFirst ? b : a);
    EXPECT_EQ(text(out), "AB");
    EXPECT_TRUE(noTemporaries());
  }
}

TEST_F(CktFiles, NothingIsMergedBeforeTheLastOfThreeCloses) {
  TestCircuit c;
  const std::string out = path("three.txt");
  FILE* first = devif_OpenFile(c, out.c_str(), "w");
  FILE* second = devif_OpenFile(c, out.c_str(), "w");
  FILE* third = devif_OpenFile(c, out.c_str(), "w");
  std::fputs("1", first);
  std::fputs("2", second);
  std::fputs("3", third);
  devif_CloseFile(c, third);
  devif_CloseFile(c, first);
  // Flushes every open output stream, so a missing "2" or "3" in the file cannot be put down to
  // text still waiting in a buffer.
  std::fflush(nullptr);
  EXPECT_EQ(text(out), "1") << "only the first opener writes the file itself";
  EXPECT_FALSE(noTemporaries());
  // The last of the three closes: only now are "2" and "3" added, in order of opening although the
  // third closed first.
  devif_CloseFile(c, second);
  EXPECT_EQ(text(out), "123");
  EXPECT_TRUE(noTemporaries());
}

TEST_F(CktFiles, RelativeAndAbsoluteNamesAreOneFileModesAreNot) {
  const fs::path previous = fs::current_path();
  // The relative names below are resolved against the current folder, so it must be the test's
  // own.
  fs::current_path(folder);
  {
    TestCircuit c;
    FILE* absolute = devif_OpenFile(c, path("rel.txt").c_str(), "w");
    FILE* relative = devif_OpenFile(c, "./rel.txt", "w");
    // Same path but another mode, so this stream does not join the group of the two writers and
    // does not hold back their merge.
    FILE* appending = devif_OpenFile(c, "rel.txt", "a");
    std::fputs("x", absolute);
    std::fputs("y", relative);
    devif_CloseFile(c, relative);
    devif_CloseFile(c, absolute);
    // Written only after both "w" streams are closed and "xy" is complete. Append mode writes at
    // the end of the file, which gives "xyz".
    std::fputs("z", appending);
    devif_CloseFile(c, appending);
  }
  fs::current_path(previous);
  EXPECT_EQ(text(path("rel.txt")), "xyz");
}

TEST_F(CktFiles, PathsDifferingOnlyInCaseAreTwoFiles) {
  {
    TestCircuit c;
    // Needs a file system that tells upper and lower case apart; otherwise both names would reach
    // one file on disk.
    FILE* lower = devif_OpenFile(c, path("case.txt").c_str(), "w");
    FILE* upper = devif_OpenFile(c, path("CASE.txt").c_str(), "w");
    FILE* upperAgain = devif_OpenFile(c, path("CASE.txt").c_str(), "w");
    ASSERT_TRUE(lower && upper && upperAgain);
    std::fputs("lower", lower);
    std::fputs("upper", upper);
    std::fputs("+again", upperAgain);
    // CASE.txt still has an open user after this, so its merge has to wait for upperAgain, while
    // case.txt is finished by its own single close.
    devif_CloseFile(c, upper);
    devif_CloseFile(c, lower);
    EXPECT_EQ(text(path("case.txt")), "lower") << "the only user of case.txt has closed it";
    devif_CloseFile(c, upperAgain);
  }
  EXPECT_EQ(text(path("case.txt")), "lower");
  EXPECT_EQ(text(path("CASE.txt")), "upper+again");
  EXPECT_TRUE(noTemporaries());
}

TEST_F(CktFiles, ReadersGetTheRealFile) {
  {
    // The unnamed stream is destroyed at the end of the statement, which writes the data out
    // before the readers open the file.
    std::ofstream(path("in.txt")) << "data";
  }
  TestCircuit c;
  FILE* r1 = devif_OpenFile(c, path("in.txt").c_str(), "r");
  FILE* r2 = devif_OpenFile(c, path("in.txt").c_str(), "r");
  ASSERT_TRUE(r1 && r2);
  char buffer[8] = {};
  ASSERT_NE(std::fgets(buffer, sizeof buffer, r2), nullptr);
  EXPECT_STREQ(buffer, "data") << "a second reader reads the file, not an empty copy";
  devif_CloseFile(c, r1);
  devif_CloseFile(c, r2);
  EXPECT_EQ(text(path("in.txt")), "data");
  EXPECT_TRUE(noTemporaries());
  EXPECT_EQ(devif_OpenFile(c, path("missing/none.txt").c_str(), "r"), nullptr);
  devif_CloseFile(c, stdout); // not handed out: ignored
}

TEST_F(CktFiles, DeletingTheCircuitMergesAndRemovesTemporaries) {
  const std::string out = path("left.txt");
  {
    TestCircuit c;
    FILE* a = devif_OpenFile(c, out.c_str(), "w");
    FILE* b = devif_OpenFile(c, out.c_str(), "w");
    // Neither stream is closed by the test; the end of the scope deletes the circuit, which has to
    // finish both.
    std::fputs("first", a);
    std::fputs("second", b);
  }
  EXPECT_EQ(text(out), "firstsecond");
  EXPECT_TRUE(noTemporaries());
}

TEST_F(CktFiles, ListFileTextsJoinTheRunListFileAtJobEnd) {
  TestCircuit c;
  const std::string listPath = path("run.lst");
  FILE* list = std::fopen(listPath.c_str(), "w");
  // The list file stays the test's own: it is closed below by fclose, and the circuit only writes
  // to it.
  CKTsetRunListFile(c, list);
  FILE* one = devif_OpenFile(c, "<listfile>", "w");
  // The special name is matched in any letter case, and each request gets a stream of its own.
  FILE* two = devif_OpenFile(c, "<LISTFILE>", "w");
  ASSERT_TRUE(one && two);
  std::fputs("first device", one);
  std::fputs("second device", two);
  devif_CloseFile(c, one);
  // Writes both texts, each starting on a new line, although the second stream is still open.
  EXPECT_TRUE(runLocalDataPhase(c, nullptr, 3, nullptr));
  std::fputs("more", two); // the device still holds its stream
  devif_CloseFile(c, two);
  // The second pass adds only "more", again on a new line. What the first pass wrote is not
  // repeated, even for the stream that stayed open between the two.
  EXPECT_TRUE(runLocalDataPhase(c, nullptr, 3, nullptr));
  std::fclose(list);
  EXPECT_EQ(text(listPath), "\nfirst device\nsecond device\nmore");
  // The stream is already closed, so the circuit must let go of it before it is deleted.
  CKTsetRunListFile(c, nullptr);
}

TEST_F(CktFiles, WithoutAListFileTheTextsAreDropped) {
  TestCircuit c;
  // A stream is handed out even without a list file, so the device can write as usual; its text is
  // thrown away at the job end and no temporary stays behind.
  FILE* one = devif_OpenFile(c, "<listfile>", "w");
  std::fputs("nowhere", one);
  devif_CloseFile(c, one);
  runLocalDataPhase(c, nullptr, 3, nullptr);
  EXPECT_TRUE(noTemporaries());
}

TEST_F(CktFiles, At128ListFileRequestsTheNextIsRefused) {
  TestCircuit c;
  for (int i = 0; i < CktFile::kMaxListFileRequests; ++i) {
    FILE* f = devif_OpenFile(c, "<listfile>", "w");
    ASSERT_NE(f, nullptr) << i;
    // Closing does not give the place back: the limit counts the requests made, not the streams
    // open, so the next request is refused although none is open.
    devif_CloseFile(c, f);
  }
  EXPECT_EQ(devif_OpenFile(c, "<listfile>", "w"), nullptr);
}

} // namespace
