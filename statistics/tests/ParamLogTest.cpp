// The parameter log: which forms each run writes, the text log's heading
// and where it goes, the XML steps of a run without varied parameters, and
// the option that switches the log off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "analysis/job/RunContext.h"
#include "analysis/reports/ParameterLog.h"
#include "analysis/swept/SweepJob.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "statistics/ParamLog.h"
#include "statistics/StatisticalSweeps.h"
#include "testsupport/CircuitWithDevices.h"

namespace param_log_test {

class ParamLogFiles : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("paramlog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    context_.outputDir = YString(folder_.string());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  static OptionBlock& options(Circuit* c) { return const_cast<OptionBlock&>(*c->optionBlock); }
  static void defaults(Circuit* c, const char* format) {
    options(c).numdgt = 13;
    options(c).width = 80;
    options(c).mclogFormat = format;
    options(c).mcLogFile = "mclog.txt";
  }
  std::string read(const char* name) const {
    std::ifstream file(folder_ / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // A run of two steps over the circuit; a Monte Carlo run's XML log is finished into "log.qzmsw".
  void run(Circuit* c, bool monteCarlo = true) {
    SWEEPan job(c, 0);
    job.sweepType = monteCarlo ? SweepTypeMonteCarlo : SweepTypeSensitivity;
    job.iterationCount = 2;
    MonteSweepIterator runs(c, nullptr, job);
    SensitivitySweepIterator steps(job);
    SweepIterator& iterator = monteCarlo ? static_cast<SweepIterator&>(runs) : steps;
    CKTparamLogBegin(c, &context_, &iterator);
    for (int k = 0; k < 2; ++k) {
      CKTparamLogStep(c, &context_, &iterator, 42 + k);
      iterator.advance(c, nullptr, true);
    }
    CKTparamLogEnd(c, &context_);
    // A sensitivity run begins the log and never finishes it.
    if (monteCarlo)
      CKTparamLogFinish(c, YString((folder_ / "log.qzmsw").string()));
  }
  bool exists(const char* name) const { return std::filesystem::exists(folder_ / name); }

  std::filesystem::path folder_;
  RunContext context_;
};

// "XML", "ASCII" and "BOTH" in any case choose the forms; another value keeps
// the XML log; a run that is not Monte Carlo keeps no text log whatever it says.
TEST_F(ParamLogFiles, TheFormatChoosesTheForms) {
  const struct {
    const char* format;
    bool monteCarlo, xml, text;
  } cases[] = {{"xml", true, true, false},   {"Ascii", true, false, true}, {"bOTh", true, true, true},
               {"HTML", true, true, false},  {"ASCII", false, false, false}};
  for (const auto& k : cases) {
    CircuitWithDevices c;
    defaults(c, k.format);
    run(c, k.monteCarlo);
    EXPECT_EQ(exists("log.qzmsw"), k.xml) << k.format;
    EXPECT_EQ(exists("mclog.txt"), k.text) << k.format;
    std::filesystem::remove(folder_ / "log.qzmsw");
    std::filesystem::remove(folder_ / "mclog.txt");
  }
}

TEST_F(ParamLogFiles, StepsWithoutVariedParametersAndTheirRuns) {
  CircuitWithDevices c(std::initializer_list<SPICEdev*>{}, "Divider\n");
  defaults(c, "BOTH");
  run(c);
  // Read back through the support library's documents: steps with their
  // seed and run number and no parameter, then the header.
  YRef<YDomDocument> document = sp_CreateXMLDocument();
  ASSERT_TRUE(document->load(YString((folder_ / "log.qzmsw").string())));
  YRef<YDomElement> root = document->root();
  EXPECT_TRUE(sp_TestMswVersion(*root));
  const std::vector<YRef<YDomElement>> parts = root->children();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->tag().str(), "steps");
  const std::vector<YRef<YDomElement>> steps = parts[0]->children();
  ASSERT_EQ(steps.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(steps[k]->attribute("seed").str(), std::to_string(42 + k));
    EXPECT_EQ(steps[k]->attribute("case").str(), std::to_string(1 + k));
    EXPECT_TRUE(steps[k]->children().empty());
  }
  EXPECT_EQ(parts[1]->tag().str(), "header");
  EXPECT_EQ(parts[1]->attribute("title").str(), "Divider"); // without the title's line end
  const std::string text = read("mclog.txt");
  EXPECT_NE(text.find("Quorvane parameter log file"), std::string::npos);
  EXPECT_NE(text.find("Run 1: Seed=42\nRun 2: Seed=43\n"), std::string::npos) << text;
}

// The box is as wide as the option "width", or as the longest heading line
// and 7 more: a title of 100 bytes gives 114.
TEST_F(ParamLogFiles, TheHeadingBoxFitsItsLines) {
  const struct {
    std::string title;
    std::size_t width;
  } cases[] = {{"Short", 80}, {std::string(100, 't'), 114}};
  for (const auto& k : cases) {
    CircuitWithDevices c(std::initializer_list<SPICEdev*>{}, k.title.c_str());
    defaults(c, "ASCII");
    run(c);
    const std::string text = read("mclog.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string(k.width, '*')) << k.title;
  }
}

TEST_F(ParamLogFiles, WhereTheTextLogGoes) {
  CircuitWithDevices c;
  defaults(c, "ASCII");
  const std::string absolute = (folder_ / "elsewhere.txt").string();
  options(c).mcLogFile = absolute.c_str();
  run(c);
  EXPECT_TRUE(exists("elsewhere.txt"));
  // A text log that cannot be opened is left out with a warning naming it
  // and the cause; the XML log is still written.
  options(c).mcLogFile = "no/such/folder/mclog.txt";
  options(c).mclogFormat = "BOTH";
  run(c);
  std::vector<YString> errors, warnings;
  CKTgetErrors(c, &errors);
  CKTgetWarnings(c, &warnings);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].str(), "Cannot write Monte Carlo log file '" + (folder_ / "no/such/folder/mclog.txt").string() +
                                   "': No such file or directory; the run goes on without the text log");
  EXPECT_TRUE(exists("log.qzmsw"));
}

TEST_F(ParamLogFiles, NoMcLogWritesNothing) {
  CircuitWithDevices c;
  defaults(c, "BOTH");
  options(c).noMcLog = 1;
  run(c);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  std::vector<YString> errors;
  CKTgetErrors(c, &errors);
  EXPECT_TRUE(errors.empty());
}

} // namespace param_log_test
