// The analyses' stop poll between points: abort and pause requests, the pause
// time, and a pause where the analysis cannot resume, which asks the console
// user whether to abort instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "kernel/SimErrorCode.h"
#include "runcontrol/ConsoleAbort.h"
#include "runcontrol/UserQuestions.h"
#include "runcontrol/Simulation.h"
#include "analysis/job/AnalysisOutput.h"

namespace {

class StopPoll : public ::testing::Test {
protected:
  void TearDown() override { destroyCurrentSimulation(false); }
  // A poll after the interval of the full check has passed.
  int fullPoll(int canResume, double x) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    return stopPoll(nullptr, &simulation, canResume, x);
  }
  int quickPoll(int canResume, double x) { return stopPoll(nullptr, &simulation, canResume, x); }
  // The console's next answer: standard input reads the text.
  void answerOnConsole(const std::string& text) {
    // A file of this test's own: the tests of this file run at once.
    const std::string path = ::testing::TempDir() + "stop-poll-answer-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                             std::to_string(::getpid()) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  }

  Simulation& simulation = *createCurrentSimulation(RunRequest());
};

TEST_F(StopPoll, AnswersOfTheFullCheck) {
  EXPECT_EQ(fullPoll(1, 0.0), OK);
  simulation.pauseAt = 1e-3;
  EXPECT_EQ(fullPoll(1, 0.9e-3), OK);
  EXPECT_EQ(fullPoll(1, 1e-3), 1) << "x at the pause time pauses";
  simulation.pauseAt = 0.0;
  answerOnConsole("no\n");
  simulation.requestPause();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fullPoll(0, 0.0), OK) << "a pause the analysis cannot resume from, not turned into an abort";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n" + std::string(kAbortOnlyQuestion) + "\n[yes/no] :");
  EXPECT_FALSE(simulation.pauseRequested) << "the full check takes the request";
  EXPECT_FALSE(simulation.abortRequested);
  simulation.requestPause();
  EXPECT_EQ(fullPoll(1, 0.0), 1);
  EXPECT_FALSE(simulation.pauseRequested);
  simulation.requestAbort();
  EXPECT_EQ(fullPoll(0, 0.0), E_USERABORT);
}

// Where the analysis cannot resume, the console user's yes turns the pause
// into an abort.
TEST_F(StopPoll, APauseWhereTheAnalysisCannotResumeAsksForAnAbort) {
  fullPoll(1, 0.0);
  answerOnConsole("yes\n");
  simulation.requestPause();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fullPoll(0, 0.0), E_USERABORT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n" + std::string(kAbortOnlyQuestion) + "\n[yes/no] :");
  EXPECT_TRUE(simulation.abortRequested);
  EXPECT_FALSE(simulation.pauseRequested);
}

TEST_F(StopPoll, QuickAnswersNeverPauseWhereTheAnalysisCannotResume) {
  fullPoll(1, 0.0);
  simulation.requestPause();
  EXPECT_EQ(quickPoll(0, 0.0), OK);
  EXPECT_TRUE(simulation.pauseRequested) << "left for the full check";
  EXPECT_EQ(quickPoll(1, 0.0), 1);
  simulation.requestAbort();
  EXPECT_EQ(quickPoll(0, 0.0), E_USERABORT);
}

TEST_F(StopPoll, NoSimulationGoesOn) { EXPECT_EQ(stopPoll(nullptr, nullptr, 1, 0.0), OK); }

} // namespace

namespace {

TEST(ConsoleAbort, OnlyYesStops) {
  const struct {
    const char* input;
    bool stop;
  } cases[] = {{"yes\n", true}, {"  Y\n", true}, {"YES", true}, {"no\n", false}, {" ", false},
               {"yesterday\n", false}, {"maybe yes\n", false}};
  for (const auto& c : cases) {
    std::string text = c.input;
    std::FILE* in = fmemopen(text.data(), text.size(), "r"); // the text without its terminator
    char prompt[128] = "";
    std::FILE* out = fmemopen(prompt, sizeof prompt, "w");
    EXPECT_EQ(confirmAbort(in, out), c.stop) << '"' << c.input << '"';
    std::fclose(out);
    std::fclose(in);
    EXPECT_STREQ(prompt, "\n\nDo you wish to abort?\n[yes/no] :");
  }
}

} // namespace
