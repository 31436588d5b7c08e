// The end-of-run processors: the index file's list, the reports and result
// file they write when asked, the follow-up commands they queue, and what a
// file that cannot be written does to the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "analysis/job/RunContext.h"
#include "kernel/OptionBlock.h"
#include "platform/support/MessageHandler.h"
#include "statistics/RunDataProcessors.h"
#include "statistics/SensitivityFiles.h"
#include "testsupport/CircuitWithDevices.h"

namespace run_data_processors_test {

class RunDataProcessors : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("processors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  static OptionBlock& options(Circuit* c) { return const_cast<OptionBlock&>(*c->optionBlock); }
  std::string read(const char* name) const {
    std::ifstream file(folder_ / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Runs the processor through a run context, as the run does after the analysis.
  std::vector<YString> process(Circuit* c, RunDataProcessAbstract* processor, const std::vector<YString>& dataFiles) {
    RunContext context;
    context.addRunDataProcess(YRef<RunDataProcessAbstract>(processor));
    context.runPostProcesses(c, dataFiles, handler_);
    EXPECT_EQ(context.runDataProcessCount(), 0);
    return context.takeFollowUpCommands();
  }

  std::filesystem::path folder_;
  StringMessageHandler handler_;
};

// Three groups' data files: the index lists their "_p" files in that order
// (no merit file: the merit functions are not evaluated).
TEST_F(RunDataProcessors, TheIndexListsTheRunsFilesInGroupOrder) {
  CircuitWithDevices c;
  const std::vector<YString> dataFiles = {YString(path("a.raw")), YString(path("b.data")), YString(path("c"))};
  process(c, new RunDataProcessSensitivity(YString(path("index.qzmsw")), YString(), YString("dc")), dataFiles);
  const std::string index = read("index.qzmsw");
  const std::size_t a = index.find(path("a_p.qzmsw")), b = index.find(path("b_p.qzmsw")),
                    cc = index.find(path("c_p.qzmsw"));
  ASSERT_NE(cc, std::string::npos) << index;
  EXPECT_TRUE(a < b && b < cc) << index;
  EXPECT_EQ(handler_.text(), "");
}

// The open flags queue their command once the index file is written, with
// or without a report; the Monte Carlo run has none.
TEST_F(RunDataProcessors, FollowUpCommandsOfTheOpenFlags) {
  const struct {
    const char* kind;
    const char* command; // empty: none
  } cases[] = {{"sensitivity", "msw_load_sensitivity_report"}, {"worst case", "msw_write_worstcase_html"},
               {"Monte Carlo", ""}};
  for (const auto& k : cases) {
    CircuitWithDevices c;
    options(c).openSensTable = 1;
    options(c).openWcReport = 1;
    const YString index(path("index.qzmsw"));
    RunDataProcessAbstract* processor = nullptr;
    if (k.kind[0] == 's')
      processor = new RunDataProcessSensitivity(index, YString(), "dc");
    else if (k.kind[0] == 'w')
      processor = new RunDataProcessWorstCase(index, YString(), "dc", "dc");
    else
      processor = new RunDataProcessMonteCarlo(index, YString());
    const std::vector<YString> commands = process(c, processor, {});
    ASSERT_EQ(commands.size(), k.command[0] ? 1u : 0u) << k.kind;
    if (k.command[0]) {
      EXPECT_EQ(commands[0].str(), k.command);
    }
    EXPECT_TRUE(std::filesystem::exists(folder_ / "index.qzmsw"));
    std::filesystem::remove(folder_ / "index.qzmsw");
  }
}

// The HTML file is named as the option gives it and links the style sheet
// of its own kind; the result file loads as a sensitivity data file.
TEST_F(RunDataProcessors, ReportsAndResultFileAsTheOptionsAsk) {
  CircuitWithDevices c;
  const std::string html = path("report.html");
  options(c).writeMcLogHtml = 1;
  options(c).mcLogHTMLFile = html.c_str();
  options(c).mcLogCSSFile = "mc.css";
  options(c).sensCSSFile = "sens.css";
  const YString result(path("result.qzmsw"));
  process(c, new RunDataProcessMonteCarlo(YString(path("index.qzmsw")), result), {});
  EXPECT_EQ(handler_.text(), "");
  const std::string page = read("report.html");
  EXPECT_NE(page.find("Monte Carlo analysis"), std::string::npos);
  EXPECT_NE(page.find("href=\"mc.css\""), std::string::npos) << page;
  std::vector<MeritFunctionDef> merits;
  std::vector<RandomVarStep> steps;
  EXPECT_EQ(readSensitivityFile(result, merits, steps), SensitivityReadResult::Read);
}

// Each listed file that cannot be read is a message naming it, and the
// report holds what the others hold.
TEST_F(RunDataProcessors, ListedFilesThatCannotBeReadAreNamed) {
  CircuitWithDevices c;
  const std::string html = path("report.html");
  options(c).writeMcLogHtml = 1;
  options(c).mcLogHTMLFile = html.c_str();
  const auto write = [&](const char* name, const char* text) { std::ofstream(folder_ / name) << text; };
  write("good_p.qzmsw", "<?xml version=\"1.0\"?>\n<msw version=\"1.0\"><header filetype=\"mclog\" title=\"Kept\"/>"
                        "<steps><step case=\"1\" seed=\"5\"/><step case=\"2\" seed=\"6\"/></steps></msw>\n");
  write("broken_p.qzmsw", "<?xml version=\"1.0\"?>\n<msw version=\"1.0\"><steps>\n");
  write("later_p.qzmsw", "<?xml version=\"1.0\"?>\n<msw version=\"2.0\"><steps/></msw>\n");
  std::filesystem::create_directory(folder_ / "folder_p.qzmsw");
  const struct {
    const char* name;
    std::string message; // the part after the file's name; empty: the XML reader's words
  } cases[] = {
      {"broken", ""},
      {"later", "': it is no msw file of a version this program reads"},
      {"folder", "': it is a folder"},
      {"missing", "': No such file or directory"},
  };
  std::vector<YString> dataFiles = {YString(path("good.raw"))};
  for (const auto& k : cases)
    dataFiles.push_back(YString(path((std::string(k.name) + ".raw").c_str())));
  process(c, new RunDataProcessMonteCarlo(YString(path("index.qzmsw")), YString()), dataFiles);
  const std::string text = handler_.text();
  for (const auto& k : cases) {
    const std::string file = path((std::string(k.name) + "_p.qzmsw").c_str());
    if (k.message.empty())
      EXPECT_NE(text.find(file), std::string::npos) << text;
    else
      EXPECT_NE(text.find("statistical data file '" + file + k.message), std::string::npos) << text;
  }
  const std::string page = read("report.html");
  EXPECT_NE(page.find("Kept"), std::string::npos) << page;
  EXPECT_NE(page.find("2 runs"), std::string::npos) << page;
}

// An index file that cannot be written ends the processing, reported; a
// report that cannot be written is reported and the command still queued.
TEST_F(RunDataProcessors, FilesThatCannotBeWrittenAreReported) {
  {
    CircuitWithDevices c;
    options(c).openSensTable = 1;
    const std::string index = path("no/such/index.qzmsw");
    EXPECT_TRUE(process(c, new RunDataProcessSensitivity(YString(index), YString(), "dc"), {}).empty());
    EXPECT_NE(handler_.text().find("Cannot write index file '" + index + "': No such file or directory"),
              std::string::npos)
        << handler_.text();
  }
  handler_.clear();
  {
    CircuitWithDevices c;
    options(c).openSensTable = 1;
    options(c).writeSensHtml = 1;
    const std::string html = path("no/such/sens.html");
    options(c).sensHTMLfile = html.c_str();
    const std::string result = path("no/such/result.qzmsw");
    EXPECT_EQ(process(c, new RunDataProcessSensitivity(YString(path("index.qzmsw")), YString(result), "dc"), {}).size(),
              1u);
    const std::string text = handler_.text();
    EXPECT_NE(text.find("Cannot write report file '" + html + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("Cannot write result file '" + result + "'"), std::string::npos) << text;
  }
}

} // namespace run_data_processors_test
