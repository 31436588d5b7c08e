// Under a front end the user's yes/no question reaches the front end as
// message text, and the run does not wait for an answer: a pause where the
// analysis cannot resume is told and the run goes on, and the front end's
// "Abort" that follows aborts it at its next poll.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program/SendSimStatus.h"
#include "program/tests/FakeFrontEnd.h"

namespace user_question_front_end_test {

using fake_front_end::FakeFrontEnd;

// Answers the program's requests and links until `done` holds, for 20 s at most.
bool waitFor(FakeFrontEnd& frontEnd, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done())
      return true;
    frontEnd.channel->waitForMessage(1);
    frontEnd.answerRequests();
    frontEnd.serviceLinks();
  }
  return false;
}

// Whether a status record has told of the operating-point method.
bool toldDcopMode(const FakeFrontEnd& frontEnd, const char* mode) {
  for (const auto& m : frontEnd.channel->messages) {
    if (UserDataMessage::type(m.data()) != kSendSimStatusId)
      continue;
    BlockReader reader(m.data() + UserDataMessage::kHeaderBytes, m.size() - UserDataMessage::kHeaderBytes);
    SendSimStatus record;
    if (record.readBlock(reader, nullptr) && record.type == kStatusDcopMode && record.text1 == YString(mode))
      return true;
  }
  return false;
}

// A diode ladder whose operating point takes about a second of source
// stepping (its first attempt is held to two iterations), where the analysis
// cannot resume, and then a transient that runs until it is aborted.
std::string writeLadder(const std::string& path) {
  std::ofstream out(path);
  out << "Diode ladder\nV1 in 0 SIN(1 1 1k)\n";
  for (int i = 1; i <= 2000; ++i)
    out << "R" << i << (i == 1 ? " in" : " n" + std::to_string(i - 1)) << " n" << i << " 10\nD" << i << " n" << i
        << " 0 dmod\n";
  out << ".model dmod d is=1e-14\n.options itl1=2\n.tran 1u 100 0 1u\n.end\n";
  return path;
}

TEST(UserQuestionFrontEnd, APauseThatCannotResumeIsToldAndAnAbortThatFollowsEndsTheRun) {
  const std::string netlist =
      writeLadder(::testing::TempDir() + "question-" + fake_front_end::uniqueIdent() + ".cir");
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  const std::size_t from = frontEnd.channel->messages.size();
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("Run /nolist " + netlist, ::testing::TempDir(), "")));
  ASSERT_TRUE(waitFor(frontEnd, [&] { return toldDcopMode(frontEnd, "Source Stepping"); })) << frontEnd.allTexts();
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("Pause", "", "")));
  const std::string question = "Simulation Abort\nThe simulation can only be aborted at this point\n"
                               "You will not be able to resume. Do you wish to abort?\n";
  ASSERT_TRUE(waitFor(frontEnd, [&] { return frontEnd.allTexts().find(question) != std::string::npos; }))
      << frontEnd.allTexts();
  // The pause's answer; the run goes on into its transient.
  EXPECT_EQ(frontEnd.replyStatuses(from, 1), std::vector<int>{1});
  ASSERT_TRUE(waitFor(frontEnd, [&] { return toldDcopMode(frontEnd, "Done"); })) << frontEnd.allTexts();
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("Abort", "", "")));
  // The abort's answer, then the run's: it failed.
  EXPECT_EQ(frontEnd.replyStatuses(from, 3), (std::vector<int>{1, 1, 2})) << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.command("Resume"), 2) << "an aborted run is gone";
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

// A "Run" while a run is paused tells the front end the question and takes
// the answer no: the paused run goes and the new one runs.
TEST(UserQuestionFrontEnd, ARunWhileOneIsPausedIsToldAndRunsInItsPlace) {
  const std::string base = ::testing::TempDir() + "question-" + fake_front_end::uniqueIdent();
  std::ofstream(base + "-first.cir") << "First\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                                        ".tran 20u 2m\n.end\n";
  std::ofstream(base + "-second.cir") << "Second\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.op\n.end\n";
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run /local /nolist /pauseAt 1m " + base + "-first.cir"), 1) << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.allTexts().find("Run in progress"), std::string::npos);
  EXPECT_EQ(frontEnd.command("Run /local /nolist " + base + "-second.cir"), 1) << frontEnd.allTexts();
  EXPECT_NE(frontEnd.allTexts().find("Run in progress\nThere is a run in progress\nDo you wish it to continue?\n"),
            std::string::npos)
      << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  for (const char* file : {"-first.cir", "-second.cir"})
    std::remove((base + file).c_str());
}

} // namespace user_question_front_end_test
