// The maintenance and project commands: their answers and messages, the
// timer listing's destinations, the heap report, the project levels and the
// end of the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/tests/FakeFrontEnd.h"
#include "program/CommandExecution.h"
#include "program/ConfigLocation.h"
#include "program/QtApplication.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/PathNames.h"
#include "platform/support/Timers.h"
#include "platform/commands/ScpRegistry.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace maintenance_commands_test {

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each "ProjectChange" with its file name and the level at the time.
std::vector<std::pair<std::string, int>> projectChanges;
void recordProjectChange(void* argument) {
  projectChanges.emplace_back(static_cast<YString*>(argument)->str(), configLevel());
}

class Commands : public ::testing::Test {
protected:
  void SetUp() override {
    savedLocation = configLocation();
    projectChanges.clear();
  }
  void TearDown() override {
    int error = 0;
    while (configLevel() > 0)
      executeCommand("_SimCloseProject", &error, false, YString());
    setConfigLocation(savedLocation);
    std::remove(projectFile.c_str());
    std::remove(otherProjectFile.c_str());
    std::remove(timerFile.c_str());
  }
  // Runs the command; its success, with the messages it gave in `messages`.
  bool run(const std::string& command) {
    messages.clear();
    int error = -1;
    return executeCommand(command.c_str(), &error, false, YString());
  }

  YString savedLocation;
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture{&messages};
  const AutoFunc projectHook{"ProjectChange", recordProjectChange, "testProjectChange"};
  const std::string base = ::testing::TempDir() + "maint-" + std::to_string(getpid());
  const std::string projectFile = base + "-a.proj";
  const std::string otherProjectFile = base + "-b.proj";
  const std::string timerFile = base + "-timers.txt";
  const std::string missingFolder = base + "-no-such-folder/";
};

TEST_F(Commands, AnswersAndMessages) {
  const std::string bad = "Bad arguments to command. Correct usage:\n";
  struct Case {
    std::string command;
    bool succeeds;
    std::string messages;
  };
  const Case cases[] = {
      {"DisplaySimTimers ?", false, "Usage:\nDisplaySimTimers [/file <filename>]"},
      {"DisplaySimTimers /file", false, bad + "DisplaySimTimers [/file <filename>]"},
      {"DisplaySimTimers /file " + timerFile, true, ""},
      {"ClearSimTimers", true, ""},
      {"CloseSimulator", true, ""},
      {"_SimOpenProject ?", false, "Usage:\n_SimOpenProject <project-file>"},
      {"_SimOpenProject", false, bad + "_SimOpenProject <project-file>"},
      {"_SimOpenProject " + missingFolder + "x.proj", false, ""},
      {"_SimOpenProject " + ::testing::TempDir(), false, ""},
      {"_SimCloseProject", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command), c.succeeds);
    EXPECT_EQ(messages.text(), c.messages);
  }
  // No failed open changed the location or the level.
  EXPECT_EQ(configLocation().str(), savedLocation.str());
  EXPECT_EQ(configLevel(), 0);
  EXPECT_TRUE(projectChanges.empty());
}

// "CloseSimulator" carries the flags of "Pause" and "Abort"; the others 8.
TEST(CommandRegistrations, Flags) {
  const std::pair<const char*, int> cases[] = {{"DisplaySimTimers", 8}, {"ClearSimTimers", 8},
                                               {"CloseSimulator", 9},   {"ShowSimHeapInfo", 8},
                                               {"_SimOpenProject", 8},  {"_SimCloseProject", 8}};
  for (const auto& [name, flags] : cases) {
    const ScpCommandDef* command = scp_FindCommand(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->flags(), flags) << name;
  }
}

TEST_F(Commands, TimersAreListedIntoTheFileOrElseOnStandardOutputAndCleared) {
  static QzTimer timer("MaintenanceProbe");
  timer.add(0.5);
  ASSERT_TRUE(run("DisplaySimTimers /file " + timerFile));
  EXPECT_NE(fileText(timerFile).find("MaintenanceProbe"), std::string::npos);

  // A file in a folder that does not exist: the listing goes to standard output.
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(run("DisplaySimTimers /file " + missingFolder + "t.txt"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("MaintenanceProbe"), std::string::npos) << out;

  ASSERT_TRUE(run("ClearSimTimers"));
  EXPECT_EQ(timer.count(), 0);
  EXPECT_EQ(timer.total(), 0.0);
}

TEST_F(Commands, HeapReportHasSevenLinesAndItsTotalIsTheSumOfTheBytes) {
  ASSERT_TRUE(run("ShowSimHeapInfo"));
  const char* titles[] = {"Allocated blocks:", "Free blocks:", "Allocated bytes:", "Free bytes:",
                          "Largest allocated block:", "Largest free block:", "Total bytes in global heap:"};
  std::istringstream lines(messages.text());
  std::vector<long long> values;
  std::string line;
  for (const char* title : titles) {
    ASSERT_TRUE(std::getline(lines, line)) << messages.text();
    ASSERT_EQ(line.rfind(title, 0), 0u) << line;
    // The values start in one column.
    EXPECT_EQ(line.find_first_not_of(' ', std::string(title).size()), 28u) << line;
    values.push_back(std::stoll(line.substr(28)));
  }
  EXPECT_FALSE(std::getline(lines, line));
#ifndef __SANITIZE_ADDRESS__
  // The sanitizer's allocator keeps no statistics of the C library's: zeros.
  EXPECT_GT(values[2], 0);
#endif
  EXPECT_EQ(values[6], values[2] + values[3]);
}

TEST_F(Commands, ProjectsMoveTheConfigurationAndKeepOneLevel) {
  std::ofstream(projectFile) << "[Project]\n";
  std::ofstream(otherProjectFile) << "[Project]\n";
  const std::string first = sp_GetFullPath(YString(projectFile)).str();
  const std::string second = sp_GetFullPath(YString(otherProjectFile)).str();

  // A relative name is made absolute.
  ASSERT_EQ(::testing::TempDir().back(), '/');
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(::testing::TempDir().c_str()), 0);
  const bool opened = run("_SimOpenProject " + projectFile.substr(::testing::TempDir().size()));
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(configLocation().str(), "PATH;" + first);
  EXPECT_EQ(configLevel(), 1);

  // A second project replaces the first at the same level; one close ends it.
  ASSERT_TRUE(run("_SimOpenProject \"" + otherProjectFile + "\""));
  EXPECT_EQ(configLocation().str(), "PATH;" + second);
  EXPECT_EQ(configLevel(), 1);
  ASSERT_TRUE(run("_SimCloseProject"));
  EXPECT_EQ(configLevel(), 0);
  EXPECT_FALSE(run("_SimCloseProject"));
  EXPECT_EQ(messages.text(), "");

  // The hook hears each change; the close before the level drops.
  const std::vector<std::pair<std::string, int>> expected = {{first, 1}, {second, 1}, {"", 1}};
  EXPECT_EQ(projectChanges, expected);
}

TEST(CloseSimulator, EndsTheEventLoop) {
  int argc = 1;
  char name[] = "main_tests";
  char* argv[] = {name, nullptr};
  const QtApplication* application = simloop_Module();
  application->start(argc, argv);
  setRunningQtApplication(application);
  QTimer::singleShot(0, [] {
    int error = -1;
    EXPECT_TRUE(executeCommand("CloseSimulator", &error, false, YString()));
  });
  // Should the command not end the loop, the guard ends it with a failure.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(application->exec(), 0);
  setRunningQtApplication(nullptr);
  application->end();
}

// Under a front end the messages arrive as its texts, and "CloseSimulator"
// ends the program while the front end is still there.
TEST(CloseSimulator, EndsTheProgramUnderAFrontEnd) {
  fake_front_end::FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_TRUE(frontEnd.channel->isConnected());
  EXPECT_EQ(frontEnd.command("DisplaySimTimers ?"), 2);
  EXPECT_EQ(frontEnd.command("ShowSimHeapInfo"), 1);
  const std::vector<std::string> texts = frontEnd.texts();
  ASSERT_EQ(texts.size(), 8u) << frontEnd.allTexts();
  EXPECT_EQ(texts[0], "Usage:\nDisplaySimTimers [/file <filename>]");
  EXPECT_EQ(texts[1].rfind("Allocated blocks:", 0), 0u);
  EXPECT_EQ(texts[7].rfind("Total bytes in global heap:", 0), 0u);
  EXPECT_EQ(frontEnd.command("CloseSimulator"), 1);
  EXPECT_EQ(frontEnd.sim->waitForExit(20000), 0);
}

} // namespace

} // namespace maintenance_commands_test
