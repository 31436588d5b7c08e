// A run's inputs and outputs: an input met after an output at its path is
// refused as an output met after an input is, one output kind claimed by
// two users is a clash, and the readers of named files ask the registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/RunFiles.h"
#include "platform/support/UserInputFile.h"

namespace run_files_test {

namespace fs = std::filesystem;

// Each refusal in the two tests ends in this text, whether an input or an output is turned away,
// so a change of the wording has to be made here too.
const std::string kNeverReplaced = ": a run's outputs never replace its inputs or one another";

// The process id in the folder's name keeps test processes that run at the same time apart.
// GoogleTest makes a new fixture for each test, so both tests start from freshly written files.
class RunFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::path(::testing::TempDir()) / ("run-files-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const char* name : {"data.raw", "in.txt", "t.txt"})
      std::ofstream(folder / name) << "bytes";
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  fs::path folder;
};

TEST_F(RunFilesTest, InputsAndOutputsClashWhicheverComesFirst) {
  // An empty refusal means that the registry accepts the step. Only an output step passes its user
  // on, since addInput takes none.
  struct Step {
    bool output;
    std::string name;
    const char* what;
    std::string user;
    std::string refusal; // "@" stands for the path
  };
  // One registry takes all the steps, so each verdict rests on the steps before it and their order
  // matters. "./data.raw" is another spelling of the claimed data.raw and is refused alike. Logic
  // block A1 may claim t.txt as its trace file again, and so may a claim that names no user, but
  // A2 may not, nor may another kind of output. The message names the first use: in.txt is also
  // read as an included file, yet stays the "digital source input file". "no-such-file" is never
  // created and clashes all the same.
  const Step steps[] = {
      {true, "data.raw", "data file", "", ""},
      {false, "data.raw", "included file", "", "it is a file the run writes (its data file)" + kNeverReplaced},
      {false, "./data.raw", "PWL file", "", "it is a file the run writes (its data file)" + kNeverReplaced},
      {false, "in.txt", "digital source input file", "", ""},
      {false, "in.txt", "included file", "", ""},
      {true, "in.txt", "trace file", "logic block 'A1'",
       "The trace file '@' of logic block 'A1' is a file the run reads (its digital source input file)" +
           kNeverReplaced},
      {true, "t.txt", "trace file", "logic block 'A1'", ""},
      {true, "t.txt", "trace file", "logic block 'A1'", ""},
      {true, "t.txt", "trace file", "", ""},
      {true, "./t.txt", "trace file", "logic block 'A2'",
       "The trace file '@' of logic block 'A2' is the run's trace file of logic block 'A1' too" + kNeverReplaced},
      {true, "t.txt", "report file", "", "The report file '@' is the run's trace file of logic block 'A1' too" +
                                             kNeverReplaced},
      {false, "t.txt", "state machine file", "",
       "it is a file the run writes (its trace file of logic block 'A1')" + kNeverReplaced},
      {false, "no-such-file", "included file", "", ""},
      {true, "no-such-file", "data file", "", "The data file '@' is a file the run reads (its included file)" +
                                                  kNeverReplaced},
  };
  RunFiles files;
  for (const Step& step : steps) {
    const YString at(path(step.name));
    std::string expected = step.refusal;
    // Refused inputs have no mark, because their text leaves the path out.
    if (const std::size_t mark = expected.find('@'); mark != std::string::npos)
      expected.replace(mark, 1, at.str());
    // The steps share one assertion, so the trace is what tells which of them failed.
    SCOPED_TRACE(step.name + " as " + step.what);
    EXPECT_EQ((step.output ? files.claimOutput(at, step.what, YString(step.user)) : files.addInput(at, step.what)).str(),
              expected);
  }
}

// The bounded reader of named files asks the current run: an output of the
// run is not opened, and cause() says why.
TEST_F(RunFilesTest, TheBoundedReaderRefusesAnOutputOfTheRun) {
  RunFiles files;
  ASSERT_EQ(files.claimOutput(YString(path("data.raw")), "data file").str(), "");
  // No current run is set yet, so the path passes although the registry above has already claimed
  // it.
  EXPECT_EQ(sp_RecordRunInput(YString(path("data.raw")), "wire table file").str(), "") << "outside a run";
  sp_SetCurrentRunFiles(&files);
  UserInputFile refused(path("data.raw").c_str(), "wire table file");
  UserInputFile read(path("in.txt").c_str(), "wire table file");
  // The registry is a local of this test, so the global pointer is cleared before the checks, and
  // no early return can leave it dangling.
  sp_SetCurrentRunFiles(nullptr);
  EXPECT_EQ(refused.file(), nullptr);
  EXPECT_EQ(refused.cause(), "it is a file the run writes (its data file)" + kNeverReplaced);
  EXPECT_NE(read.file(), nullptr);
  // Opening in.txt through the reader recorded it as an input, so claiming it afterwards is
  // refused under the description the reader was given.
  EXPECT_EQ(files.claimOutput(YString(path("in.txt")), "data file").str(),
            "The data file '" + path("in.txt") + "' is a file the run reads (its wire table file)" + kNeverReplaced);
}

} // namespace run_files_test
