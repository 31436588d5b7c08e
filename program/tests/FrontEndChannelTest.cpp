// The program driven by a front end over its channel: the start modes that
// serve a front end, command replies and texts, malformed messages, a peer
// that is not the starting process, and a front end that ends during a run.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <cstdio>
#include <fstream>

#include "program/tests/FakeFrontEnd.h"

namespace front_end_channel_test {

using fake_front_end::FakeFrontEnd;
using fake_front_end::readFile;

TEST(FrontEndChannel, EachFrontEndModeServesCommandsAndEndsWithItsFrontEnd) {
  // /gui 3 without a status channel and a value that is no number serve a front end too.
  const std::vector<std::vector<std::string>> modes = {{"/gui", "0"}, {"/gui", "2"}, {"/gui", "3"}, {"/gui", "x"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode[0] + " " + mode[1]);
    FakeFrontEnd frontEnd(mode);
    ASSERT_TRUE(frontEnd.channel->isConnected());
    EXPECT_EQ(frontEnd.command("_EnterIdle"), 1);
    EXPECT_EQ(frontEnd.closeAndWait(), 0);
  }
}

TEST(FrontEndChannel, CommandsAreAnsweredByModeAndTextsArriveFirst) {
  FakeFrontEnd frontEnd({"/gui", "2"});
  struct Case {
    const char* text;
    const char* mode;
    int reply;
  };
  const Case cases[] = {{"_EnterIdle", "", 1}, {"_ExitIdle", "guiAction", 1}, {"NoSuchCommand 1", "", 2},
                        {"_EnterIdle", "other", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.mode);
    const std::size_t from = frontEnd.channel->messages.size();
    EXPECT_EQ(frontEnd.command(c.text, c.mode), c.reply);
    const int reply = frontEnd.waitForType(2, from);
    ASSERT_GE(reply, 0);
    EXPECT_EQ(frontEnd.channel->messages[reply].size(), 20u);
  }
  // The failed command's error text came before its reply, as n + 21 bytes.
  bool sawError = false;
  for (const auto& m : frontEnd.channel->messages) {
    if (UserDataMessage::type(m.data()) != 1)
      continue;
    const std::string text(reinterpret_cast<const char*>(m.data()) + 12);
    EXPECT_EQ(m.size(), text.size() + 21);
    sawError = sawError || text.find("NoSuchCommand") != std::string::npos;
  }
  EXPECT_TRUE(sawError);

  // An "async" command, in any letter case, gets no reply: the next reply is the next command's.
  const std::size_t from = frontEnd.channel->messages.size();
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("NoSuchCommand 2", "", "ASYNC")));
  EXPECT_EQ(frontEnd.command("_EnterIdle"), 1);
  int replies = 0;
  for (std::size_t i = from; i < frontEnd.channel->messages.size(); ++i)
    replies += UserDataMessage::type(frontEnd.channel->messages[i].data()) == 2;
  EXPECT_EQ(replies, 1);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
}

TEST(FrontEndChannel, MalformedMessagesAreAnsweredAndTheProgramGoesOn) {
  FakeFrontEnd frontEnd({"/gui", "2"});
  auto withLength = [](std::vector<unsigned char> message, uint32_t length) {
    for (int i = 0; i < 4; ++i)
      message[4 + i] = static_cast<unsigned char>(length >> (8 * i));
    return message;
  };
  std::vector<unsigned char> command = fake_front_end::commandMessage("_EnterIdle", "", "");
  std::vector<unsigned char> lyingString = command;
  lyingString[12] = 0xff; // the command text claims more bytes than the block has
  std::vector<unsigned char> cutShort(command.begin(), command.end() - 3);
  cutShort = withLength(cutShort, static_cast<uint32_t>(cutShort.size()));
  struct Case {
    const char* what;
    std::vector<unsigned char> message;
    int answerType; // the reply (2) or empty answer expected, 0 for none
    int32_t answerTag;
  };
  const Case cases[] = {
      {"shorter than a header", std::vector<unsigned char>(5, 0), 0, 0},
      {"length field beyond the message", withLength(command, static_cast<uint32_t>(command.size() + 10)), 2, 0},
      {"length field short of the message", withLength(command, 12), 2, 0},
      {"string longer than the block", lyingString, 2, 0},
      {"mode word cut off", cutShort, 2, 0},
      {"request nobody serves", UserDataMessage::make(9, "abc", 3, 5), 9, -5},
      {"identifier outside the table", UserDataMessage::make(300, nullptr, 0, 6), 300, -6},
      {"request with a wrong length", withLength(UserDataMessage::make(9, "abcd", 4, 7), 100), 9, -7},
      {"one-way record nobody serves", UserDataMessage::make(19, "x", 1, 0), 0, 0},
      {"reply the program does not expect", UserDataMessage::make(2, "\1\0\0\0", 4), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t from = frontEnd.channel->messages.size();
    ASSERT_TRUE(frontEnd.send(c.message));
    if (c.answerType != 0) {
      const int at = frontEnd.waitForType(c.answerType, from);
      ASSERT_GE(at, 0);
      const auto& answer = frontEnd.channel->messages[at];
      EXPECT_EQ(UserDataMessage::tag(answer.data()), c.answerTag);
      if (c.answerType == 2)
        EXPECT_EQ(FakeFrontEnd::replyStatus(answer), 2);
      else
        EXPECT_EQ(answer.size(), 12u);
    }
    EXPECT_EQ(frontEnd.command("_EnterIdle"), 1);
  }
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
}

TEST(FrontEndChannel, OnlyTheStartingProcessMayConnect) {
  FakeFrontEnd frontEnd({"/gui", "2"}, false);
  const std::string ident = frontEnd.ident();
  const pid_t stranger = fork();
  if (stranger == 0) {
    // Another process of the same user: connected or not, it is never answered.
    fake_front_end::Recorder intruder(YString("SIMFE_TRANSCEIVER_FE" + ident), YString("SIMFE_TRANSCEIVER_SIM" + ident));
    if (!intruder.connect(10000))
      _exit(2);
    const auto message = fake_front_end::commandMessage("_EnterIdle", "", "");
    intruder.sendMessage(message.data(), message.size());
    for (int i = 0; i < 100 && !intruder.peerGone; ++i)
      intruder.waitForMessage(20);
    _exit(intruder.messages.empty() && intruder.peerGone ? 0 : 1);
  }
  int status = -1;
  waitpid(stranger, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(frontEnd.channel->connect(10000));
  EXPECT_EQ(frontEnd.command("_EnterIdle"), 1);
  // Once connected the name is gone: nobody else finds the channel.
  fake_front_end::Recorder late(YString("SIMFE_TRANSCEIVER_FE" + ident + "x"), YString("SIMFE_TRANSCEIVER_SIM" + ident));
  EXPECT_FALSE(late.connect(0));
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
}

std::string rcLadderNetlist(const std::string& path, int sections, const char* tran) {
  std::ofstream out(path);
  out << "RC ladder\nV1 n0 0 PULSE(0 1 0 1n 1n 1 2)\n";
  for (int i = 1; i <= sections; ++i)
    out << "R" << i << " n" << i - 1 << " n" << i << " 1k\nC" << i << " n" << i << " 0 1p\n";
  out << ".tran " << tran << "\n.end\n";
  return path;
}

// A data file is either absent or whole: its points fill exactly the bytes after its header.
void expectWholeOrNoDataFile(const std::string& path) {
  const std::string data = readFile(path);
  if (data.empty())
    return;
  const std::size_t body = data.find("Binary:\n");
  ASSERT_NE(body, std::string::npos);
  const auto field = [&](const char* name) {
    const std::size_t at = data.find(name);
    return at == std::string::npos ? -1L : std::stol(data.substr(at + std::strlen(name)));
  };
  const long variables = field("No. Variables: ");
  const long points = field("No. Points: ");
  EXPECT_EQ(static_cast<long>(data.size() - body - 8), variables * points * 8);
}

TEST(FrontEndChannel, AFrontEndThatEndsDuringARunEndsTheProgramCleanly) {
  const std::string base = ::testing::TempDir() + "fe-dies-" + fake_front_end::uniqueIdent();
  const std::string netlist = rcLadderNetlist(base + ".cir", 2000, "1n 100u");
  const std::string dataFile = base + ".raw";
  // The program outlives its front end; this process takes it over to see how it ends.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t frontEndProcess = fork();
  if (frontEndProcess == 0) {
    FakeFrontEnd frontEnd({"/gui", "2"});
    const pid_t simPid = frontEnd.sim->pid();
    if (write(pipeEnds[1], &simPid, sizeof simPid) != sizeof simPid)
      _exit(1);
    frontEnd.command("_OptionsInitialised");
    frontEnd.send(fake_front_end::commandMessage("Run " + netlist + " " + dataFile, "", ""));
    // The run has begun when its first status record arrives.
    frontEnd.waitForType(19, 0, 20000);
    _exit(0);
  }
  pid_t simPid = 0;
  ASSERT_EQ(read(pipeEnds[0], &simPid, sizeof simPid), static_cast<ssize_t>(sizeof simPid));
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  waitpid(frontEndProcess, nullptr, 0);
  int status = 0;
  if (!fake_front_end::waitForOrphanedProgram(simPid, &status, std::chrono::seconds(60)))
    FAIL() << "the program did not end after its front end";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expectWholeOrNoDataFile(dataFile);
  std::remove(netlist.c_str());
  std::remove(dataFile.c_str());
}

} // namespace front_end_channel_test
