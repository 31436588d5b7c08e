// Netlists run in parallel, each on a thread of its own, give the results
// each gives when run alone, in data files of their own; a netlist that
// cannot be read fails alone; nothing of the runs stays in the process.
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "runcontrol/ParallelRuns.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "runcontrol/tests/support/TempDataFolder.h"
#include "platform/results/ResultStore.h"
#include "platform/results/ScriptFunction.h"

namespace parallel_runs_test {

// The file whose lock tells others that the test process lives; the rest
// of the temporary data folder is the runs' data.
bool isLiveFile(const std::filesystem::path& path) { return path.filename().string().ends_with("-live"); }

constexpr const char* kRcStep = "rc step\n"
                                "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                                "R1 in out 1k\n"
                                "C1 out 0 1u\n"
                                ".tran 5u 5m\n";
constexpr const char* kLadder = "ladder\n"
                                "V1 in 0 SIN(0 1 1k)\n"
                                "R1 in a 1k\nC1 a 0 100n\n"
                                "R2 a b 1k\nC2 b 0 100n\n"
                                "R3 b c 1k\nC3 c 0 100n\n"
                                ".tran 5u 3m\n";
constexpr const char* kDivider = "divider\nV1 in 0 10\nR1 in mid 1k\nR2 mid 0 3k\n.op\n";

class ParallelRuns : public RunFixture {
protected:
  // Runs the netlists in parallel with the data files going to a folder of
  // their own; the data files found there afterwards, by the title of their
  // netlist, and the file names.
  std::map<std::string, RawFileContents> runAll(const std::vector<std::string>& netlists, const std::string& tag,
                                                std::vector<std::string>& fileNames) {
    const std::string folder = files.path(tag);
    std::vector<YString> paths;
    for (const std::string& netlist : netlists)
      paths.emplace_back(netlist);
    {
      TempDataFolder temp(folder);
      EXPECT_EQ(runNetlistsInParallel(paths, messages), 0);
    }
    std::map<std::string, RawFileContents> byTitle;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (isLiveFile(entry.path()))
        continue;
      RawFileContents raw;
      EXPECT_TRUE(readRawFile(entry.path().string(), raw)) << entry.path();
      fileNames.push_back(entry.path().filename().string());
      EXPECT_EQ(byTitle.count(raw.title), 0u) << "one data file per run: " << raw.title;
      byTitle[raw.title] = raw;
    }
    return byTitle;
  }

  static std::string stemOf(const std::string& netlist) { return std::filesystem::path(netlist).stem().string(); }
};

TEST_F(ParallelRuns, ParallelResultsEqualThoseOfEachRunAlone) {
  const std::string rc = files.write("rc.cir", kRcStep);
  const std::string ladder = files.write("ladder.cir", kLadder);
  const std::string divider = files.write("divider.cir", kDivider);
  const std::string missing = files.path("missing.cir");

  std::map<std::string, RawFileContents> alone;
  std::vector<std::string> names;
  for (const std::string& netlist : {rc, ladder, divider})
    for (auto& [title, raw] : runAll({netlist}, "alone-" + stemOf(netlist), names))
      alone[title] = raw;
  ASSERT_EQ(alone.size(), 3u);
  EXPECT_NEAR(alone["divider"]["mid"][0], 7.5, 1e-9);

  const std::filesystem::path folder = std::filesystem::current_path();
  std::vector<std::string> parallelNames;
  const std::map<std::string, RawFileContents> together =
      runAll({rc, missing, ladder, divider}, "together", parallelNames);
  EXPECT_EQ(std::filesystem::current_path(), folder) << "the working folder is restored";
  ASSERT_EQ(together.size(), 3u) << "the unreadable netlist fails alone";
  for (const auto& [title, raw] : together) {
    const RawFileContents& single = alone.at(title);
    ASSERT_EQ(raw.variables.size(), single.variables.size()) << title;
    for (std::size_t v = 0; v < raw.variables.size(); ++v) {
      EXPECT_EQ(raw.variables[v].name, single.variables[v].name) << title;
      EXPECT_EQ(raw.values[v], single.values[v]) << title << " " << raw.variables[v].name;
    }
  }
  // Every group the runs made is gone from the store; their files remain.
  for (const std::string& name : parallelNames)
    EXPECT_EQ(vec_FindGroup(YString(name.substr(0, name.find('_')))), nullptr) << name;
}

// The same netlist run four times at once: four data files, all alike.
TEST_F(ParallelRuns, RunsOfOneNetlistWriteFilesOfTheirOwn) {
  const std::string rc = files.write("rc.cir", kRcStep);
  const std::string folder = files.path("same");
  {
    TempDataFolder temp(folder);
    EXPECT_EQ(runNetlistsInParallel({YString(rc), YString(rc), YString(rc), YString(rc)}, messages), 0);
  }
  std::vector<RawFileContents> raws;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (isLiveFile(entry.path()))
      continue;
    RawFileContents raw;
    ASSERT_TRUE(readRawFile(entry.path().string(), raw)) << entry.path();
    raws.push_back(raw);
  }
  ASSERT_EQ(raws.size(), 4u);
  for (const RawFileContents& raw : raws)
    EXPECT_EQ(raw["out"], raws[0]["out"]);
}

// The script function "Run" takes the netlists as one text argument and
// answers 0 once every run has written its data file.
TEST_F(ParallelRuns, RunFunctionRunsItsNetlistsInParallel) {
  const std::string rc = files.write("rc.cir", kRcStep);
  const std::string divider = files.write("divider.cir", kDivider);
  const std::string folder = files.path("function");
  FuncResult result;
  {
    TempDataFolder temp(folder);
    EXPECT_EQ(ost_CallFunction("Run", {ScriptValue::text({rc, divider})}, result,
                               YRef<MessageHandler>::unowned(&messages), ScpParseContext{}),
              FUNC_OK);
  }
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(result.reals(), std::vector<double>{0.0});
  std::size_t dataFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    dataFiles += isLiveFile(entry.path()) ? 0 : 1;
  EXPECT_EQ(dataFiles, 2u);
  EXPECT_NE(ost_CallFunction("Run", {ScriptValue::numbers({1})}, result, YRef<MessageHandler>::unowned(&messages),
                             ScpParseContext{}),
            FUNC_OK)
      << "a number is no netlist path";
}

TEST_F(ParallelRuns, NoNetlistsRunNothing) {
  EXPECT_EQ(runNetlistsInParallel({}, messages), 0);
  EXPECT_EQ(messages.text(), "");
}

} // namespace parallel_runs_test
