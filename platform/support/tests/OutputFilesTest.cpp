// Output files that replace the file at their path whole, pipes refused
// without waiting on them, a run's outputs kept off its inputs and off one
// another, input files that are no plain files refused, exclusively created
// files under unique names, and netlist text quoted in messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/support/EchoText.h"
#include "platform/support/OutputFile.h"
#include "platform/support/ReplacingFile.h"
#include "platform/support/RunFiles.h"
#include "platform/support/UniqueFile.h"
#include "platform/support/UserInputFile.h"

namespace output_files_test {

namespace fs = std::filesystem;

// Checks the rules by which output files are opened, replaced and refused, and how doubtful text
// is quoted in messages. The fixture gives a test its own new folder, so counting the entries
// shows whether a temporary file was left behind. A ReplacingFile is written through file() and
// changes its target only at commit, while sp_OpenOutputStream opens a stream directly; several
// tests put both through the same cases and expect the same refusal. One test makes a RunFiles
// object current for the thread and has to clear it again before the object is destroyed.
std::string contents(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is complete for the next
// step. An existing file is emptied first.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

class OutputFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a modifiable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/support-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  // Links in the folder are removed themselves; what they point to is left alone.
  void TearDown() override { fs::remove_all(folder); }

  // The names in the folder, the files made by the tests included.
  std::size_t entries() const {
    // Only the top level is counted, so 1 means that the target stands alone.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  fs::path folder;
};

TEST_F(OutputFiles, ReplacingFileTakesThePlaceOfTheOldOneOnlyWhenCommitted) {
  const fs::path target = folder / "report.txt";
  writeText(target, "old");
  {
    ReplacingFile file(YString(target.string()));
    ASSERT_NE(file.file(), nullptr);
    std::fputs("new", file.file());
    EXPECT_EQ(contents(target), "old") << "the old file stays until the new one is complete";
  }
  EXPECT_EQ(contents(target), "old") << "a file never committed is discarded";
  // The file that held the uncommitted text is gone as well.
  EXPECT_EQ(entries(), 1u);
  ReplacingFile file(YString(target.string()));
  std::fputs("new", file.file());
  EXPECT_TRUE(file.commit());
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(), 1u);
}

// A link is followed: the file it names is replaced beside itself, keeping
// its mode, and the link stays.
TEST_F(OutputFiles, ReplacingFileReplacesTheFileALinkNamesAndKeepsItsMode) {
  fs::create_directory(folder / "real");
  const fs::path target = folder / "real" / "report.txt";
  const fs::path link = folder / "report.txt";
  writeText(target, "old");
  // A new file would usually get 0644, or 0600 from mkstemp, so 0640 shows that the mode was
  // carried over from the old file.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  fs::create_symlink(target, link);
  ReplacingFile file(YString(link.string()));
  ASSERT_NE(file.file(), nullptr);
  std::fputs("report", file.file());
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(target), "report");
  struct stat info{};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The folder of the real file holds nothing else, so no temporary file stayed beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), fs::directory_iterator()), 1);
}

// What a link names decides, for outputs written in place as for those that
// replace their file; a link to nothing gets the output in its place and
// nothing is made where it points.
TEST_F(OutputFiles, OutputsFollowLinksAndRefuseReadOnlyFiles) {
  ASSERT_EQ(mkfifo((folder / "out.pipe").c_str(), 0600), 0);
  writeText(folder / "ro.txt", "old");
  ASSERT_EQ(chmod((folder / "ro.txt").c_str(), 0444), 0);
  fs::create_symlink(folder / "out.pipe", folder / "pipe.lnk");
  fs::create_symlink(folder / "ro.txt", folder / "ro.lnk");
  fs::create_symlink(folder / "absent.txt", folder / "dangling.lnk");
  // Serves twice: as the end of the expected message, and as the mark by which the loop picks the
  // sentence it belongs to.
  const std::string pipe = "' is a pipe or a socket: report files are written to files or devices";
  const struct {
    const char* name;
    std::string refusal; // empty: written
  } cases[] = {
      {"pipe.lnk", pipe},
      {"ro.txt", ": Permission denied"}, // root too: the mode bits decide
      {"ro.lnk", ": Permission denied"},
      {"dangling.lnk", ""},
  };
  for (const auto& k : cases) {
    const YString path((folder / k.name).string());
    // The message names the path that was asked for, not what the link leads to: pipe.lnk is named
    // although out.pipe is the pipe.
    const std::string refusal =
        k.refusal.empty() ? ""
        : k.refusal == pipe ? "The report file '" + path.str() + pipe
                            : "Cannot write report file '" + path.str() + "'" + k.refusal;
    for (const bool replacing : {true, false}) {
      fs::remove(folder / "absent.txt");
      // A successful round puts a plain file where the link was. The link is made again so that
      // the second way of writing meets the same start; the file has to go first, because a
      // symlink cannot be created over an existing name.
      if (!fs::is_symlink(folder / "dangling.lnk")) {
        fs::remove(folder / "dangling.lnk");
        fs::create_symlink(folder / "absent.txt", folder / "dangling.lnk");
      }
      // The question asked beforehand has to agree with the outcome of the real attempt below.
      EXPECT_EQ(replacing ? ReplacingFile::canWrite(path) : sp_CanOpenOutput(path), refusal.empty()) << k.name;
      std::string failure;
      bool written = false;
      if (replacing) {
        ReplacingFile file(path, "report file");
        if (file.file())
          std::fputs("new", file.file());
        // Called even when no file was opened; commit then returns false and failure() holds the
        // reason.
        written = file.commit();
        failure = written ? "" : file.failure().str();
      } else {
        YString why;
        std::FILE* stream = sp_OpenOutputStream(path, "w", "report file", why);
        if (stream) {
          std::fputs("new", stream);
          // Buffered text may reach the file only at fclose, so its result decides whether the
          // write succeeded.
          written = std::fclose(stream) == 0;
        }
        failure = why.str();
      }
      EXPECT_EQ(failure, refusal) << k.name << (replacing ? " replaced" : " in place");
      EXPECT_EQ(written, refusal.empty()) << k.name;
      if (written) {
        EXPECT_FALSE(fs::is_symlink(path.str())) << k.name;
        EXPECT_EQ(contents(path.str()), "new") << k.name;
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(fs::exists(folder / "absent.txt")) << k.name;
      }
    }
  }
  // After all the rounds, the refused pipe and the read-only file are as they were.
  EXPECT_TRUE(fs::is_fifo(folder / "out.pipe"));
  EXPECT_EQ(contents(folder / "ro.txt"), "old");
}

// A device named through a link is written where it is; the device node is
// the test's own, made where root may make one.
TEST_F(OutputFiles, ALinkToADeviceWritesTheDevice) {
  if (geteuid() != 0)
    GTEST_SKIP() << "making a device node needs root";
  const fs::path device = folder / "null.dev", link = folder / "out.lnk";
  // On Linux, major 1 and minor 3 are the null device, so this node swallows what is written to
  // it.
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  fs::create_symlink(device, link);
  ReplacingFile file(YString(link.string()));
  ASSERT_NE(file.file(), nullptr);
  std::fputs("discarded", file.file());
  EXPECT_TRUE(file.commit());
  YString failure;
  std::FILE* stream = sp_OpenOutputStream(YString(link.string()), "w", "trace file", failure);
  ASSERT_NE(stream, nullptr) << failure.str();
  std::fclose(stream);
  // Both ways wrote through the link: neither the link nor the device node was replaced by a plain
  // file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_character_file(device));
}

TEST_F(OutputFiles, ReplacingFileWritesDevicesDirectlyAndReportsTheirFailures) {
  ReplacingFile sink(YString("/dev/null"));
  ASSERT_NE(sink.file(), nullptr);
  std::fputs("discarded", sink.file());
  EXPECT_TRUE(sink.commit());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  ReplacingFile full(YString("/dev/full"));
  ASSERT_NE(full.file(), nullptr);
  // The text fits in the stream's buffer, so the device's refusal may show only when the buffer is
  // flushed. That is why commit has to report it.
  std::fputs("lost", full.file());
  EXPECT_FALSE(full.commit()) << "a write that failed is reported";
  EXPECT_EQ(full.error(), ENOSPC);
  // With no folder to create a file in, file() is null from the start, and error() still gives the
  // cause after the failed commit.
  ReplacingFile nowhere(YString((folder / "missing" / "file").string()));
  EXPECT_EQ(nowhere.file(), nullptr);
  EXPECT_FALSE(nowhere.commit());
  EXPECT_EQ(nowhere.error(), ENOENT);
}

// A pipe, with or without a reader, is refused at once and stays a pipe.
TEST_F(OutputFiles, PipesAreRefusedWithoutWaitingOnThem) {
  const fs::path pipe = folder / "out.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const YString path(pipe.string());
  const std::string refusal = "The report file '" + pipe.string() + "' is a pipe or a socket: report files are " +
                              "written to files or devices";
  // Without a reader, a plain open for writing would wait; with one it would succeed. The refusal
  // has to come before either can happen.
  for (const bool reader : {false, true}) {
    // O_NONBLOCK lets the read end open although nobody writes; without it the test would hang
    // here.
    const int readEnd = reader ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    YString failure;
    EXPECT_EQ(sp_OpenOutputStream(path, "w", "report file", failure), nullptr);
    EXPECT_EQ(failure.str(), refusal);
    ReplacingFile file(path, "report file");
    EXPECT_EQ(file.file(), nullptr);
    EXPECT_EQ(file.failure().str(), refusal);
    EXPECT_EQ(sp_OutputRefusal(path, "report file").str(), refusal);
    if (readEnd >= 0)
      close(readEnd);
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  YString failure;
  // A folder is refused in the words of the system's own error, also when opened for appending.
  EXPECT_EQ(sp_OpenOutputStream(YString(folder.string()), "a", "list file", failure), nullptr);
  EXPECT_EQ(failure.str(), "Cannot write list file '" + folder.string() + "': Is a directory");
}

TEST_F(OutputFiles, OutputsOfARunNeverReplaceItsInputsOrOneAnother) {
  const fs::path netlist = folder / "n.cir";
  writeText(netlist, "netlist");
  // A hard link is the same file under an unrelated path, so comparing paths alone would miss it.
  fs::create_hard_link(netlist, folder / "same.cir");
  RunFiles files;
  EXPECT_EQ(files.addInput(YString(netlist.string()), "netlist").str(), "");
  const std::string reads = "' is a file the run reads (its netlist): a run's outputs never replace its inputs or one another";
  for (const fs::path& spelling : {netlist, folder / "." / "n.cir", folder / "same.cir"})
    EXPECT_EQ(files.claimOutput(YString(spelling.string()), "report file").str(),
              "The report file '" + spelling.string() + reads);
  const YString report((folder / "r.html").string());
  // Nothing exists at this path yet, and the claims that follow still have to recognise it. The
  // same path under the same description may be claimed again, but under another description it is
  // refused.
  EXPECT_EQ(files.claimOutput(report, "report file").str(), "") << "a new output";
  EXPECT_EQ(files.claimOutput(report, "report file").str(), "") << "the same output again";
  EXPECT_EQ(files.claimOutput(report, "result file").str(),
            "The result file '" + report.str() + "' is the run's report file too: a run's outputs never replace its " +
                "inputs or one another");
  EXPECT_EQ(files.claimOutput(YString("/dev/null"), "result file").str(), "") << "devices are no one's";
  // The open functions ask the calling thread's current run.
  sp_SetCurrentRunFiles(&files);
  // Both opens have to happen while the run is current. Their results are kept and checked after
  // it has been cleared.
  ReplacingFile file(YString(netlist.string()), "data file");
  YString failure;
  std::FILE* stream = sp_OpenOutputStream(YString(netlist.string()), "w", "trace file", failure);
  // Without this the thread would keep a pointer to a local object after the test has ended.
  sp_SetCurrentRunFiles(nullptr);
  EXPECT_EQ(file.file(), nullptr);
  EXPECT_EQ(file.failure().str(), "The data file '" + netlist.string() + reads);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(failure.str(), "The trace file '" + netlist.string() + reads);
  EXPECT_EQ(contents(netlist), "netlist");
}

// A file that an output replaced, or that was moved away, leaves its inode
// free for a new file; the new file is not the old output.
TEST_F(OutputFiles, AFileThatTookAnOldOutputsInodeIsANewFile) {
  const fs::path data = folder / "run.raw", moved = folder / "index.qzmsw";
  writeText(data, "points");
  RunFiles files;
  EXPECT_EQ(files.claimOutput(YString(data.string()), "data file").str(), "");
  // A rename keeps the inode, so the moved file carries the one claimed as the data file while the
  // old path is empty. A match by inode alone would refuse the next claim.
  fs::rename(data, moved);
  EXPECT_EQ(files.claimOutput(YString(moved.string()), "index file").str(), "");
}

TEST_F(OutputFiles, InputsThatAreNoPlainFilesAreRefused) {
  const fs::path plain = folder / "plain.qzmsw";
  writeText(plain, "<msw/>");
  const fs::path pipe = folder / "in.pipe";
  // Nobody writes to this pipe, so a check that simply opened it for reading would wait.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string refusal; // empty: read
  } cases[] = {
      {plain.string(), ""},
      {folder.string(), "it is a folder"},
      {pipe.string(), "it is not a regular file (a device, a pipe or a socket)"},
      {(folder / "absent").string(), "No such file or directory"},
      // A regular file of 0 bytes that reads gigabytes.
      {"/proc/self/pagemap", "it is a file of the system's /proc or /sys, not a plain file"},
  };
  for (const auto& k : cases) {
    const std::string refusal = sp_UserInputRefusal(YString(k.path), "sensitivity file").str();
    // An empty refusal means that the file may be read; otherwise the message gives the
    // description, the path and the reason.
    EXPECT_EQ(refusal, k.refusal.empty() ? "" : "Cannot open sensitivity file '" + k.path + "': " + k.refusal);
  }
}

TEST_F(OutputFiles, UniqueFilesAreNewAndNeverFollowAPlantedName) {
  const fs::path outside = folder / "outside.txt";
  writeText(outside, "outside");
  std::string first, second;
  // The same prefix and suffix are used twice, so only the part chosen in between can tell the two
  // files apart.
  const int a = sp_CreateUniqueFile((folder / "op1_").string(), ".raw", first);
  const int b = sp_CreateUniqueFile((folder / "op1_").string(), ".raw", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The function returns an open descriptor, and closing it is up to the caller.
  close(a);
  close(b);
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), folder);
  EXPECT_TRUE(first.ends_with(".raw"));
  EXPECT_TRUE(fs::is_regular_file(first));
  EXPECT_EQ(fs::file_size(first), 0u);
  std::string none;
  // A failure returns -1, here because the folder does not exist.
  EXPECT_EQ(sp_CreateUniqueFile((folder / "missing" / "op1_").string(), ".raw", none), -1);
  EXPECT_EQ(contents(outside), "outside");
}

TEST(EchoText, ControlBytesEscapedAndLongTextsCut) {
  struct Case {
    std::string text;
    std::string echo;
  };
  // A tab passes unchanged, while a newline and byte 7F are escaped. A text of exactly the limit
  // stays whole; one byte more is cut to the limit and followed by its full length, 201 bytes for
  // a limit of 200.
  const Case cases[] = {
      {"in", "in"},
      {std::string("in\b"), "in\\x08"},
      {"a\tb", "a\tb"},
      {std::string("\x1b[2J\x7f", 5), "\\x1B[2J\\x7F"},
      {"line\nnext", "line\\x0Anext"},
      {std::string(kEchoTextLimit, 'x'), std::string(kEchoTextLimit, 'x')},
      {std::string(kEchoTextLimit + 1, 'x'), std::string(kEchoTextLimit, 'x') + " ... (201 bytes)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sp_EchoText(c.text), c.echo) << c.echo;
  // The result is the index of the first control byte, 2 after "in"; a tab does not count as one.
  EXPECT_EQ(sp_FindControlByte("in\bx"), 2u);
  EXPECT_EQ(sp_FindControlByte("in\tx"), std::string_view::npos);
}

TEST(EchoText, MessagesKeepTheirLinesEachCut) {
  const std::string longLine(5000, 'v');
  // The first line is 17 characters up to and including the quote, 5000 of v and a closing quote,
  // 5018 in all. The cut therefore keeps the limit less 17 of the v characters. The second line is
  // short and only has its control byte escaped.
  const std::string message = "Cannot evaluate '" + longLine + "'\nUnknown \x01 name";
  EXPECT_EQ(sp_EchoMessage(message),
            "Cannot evaluate '" + longLine.substr(0, kEchoLineLimit - 17) + " ... (5018 bytes)\nUnknown \\x01 name");
  // Line ends separate the lines and are not escaped here, and the last one is kept.
  EXPECT_EQ(sp_EchoMessage("one\ntwo\n"), "one\ntwo\n");
}

} // namespace output_files_test
