// A run whose results a front end holds has that front end run its
// post-processing scripts; a run that keeps its results runs them itself.
#include <gtest/gtest.h>

#include <fstream>

#include "program/FrontEndCommandRequest.h"
#include "program/RemoteScript.h"
#include "program/tests/FakeFrontEnd.h"

namespace remote_script_test {

using fake_front_end::FakeFrontEnd;

std::vector<RunScript> scriptsAsked(const FakeFrontEnd& frontEnd) {
  std::vector<RunScript> asked;
  for (const auto& m : frontEnd.channel->messages) {
    if (UserDataMessage::type(m.data()) != kRunScriptRequestId || UserDataMessage::tag(m.data()) <= 0)
      continue;
    BlockReader reader(m.data() + UserDataMessage::kHeaderBytes, m.size() - UserDataMessage::kHeaderBytes);
    RunScript script;
    EXPECT_TRUE(script.readBlock(reader, nullptr));
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(script.getBlockBytes(), static_cast<int>(m.size() - UserDataMessage::kHeaderBytes));
    asked.push_back(script);
  }
  return asked;
}

TEST(RemoteScript, TheFrontEndThatIssuedTheRunRunsItsScripts) {
  const std::string netlist = ::testing::TempDir() + "remote-script-" + fake_front_end::uniqueIdent() + ".cir";
  std::ofstream(netlist) << "RC\nV1 in 0 1\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 1m\n"
                            ".post_process myscript a b\n.end\n";
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  const std::vector<RunScript> asked = scriptsAsked(frontEnd);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].script.str(), "myscript \"'a b'\" /ne");
  EXPECT_TRUE(asked[0].arguments.isEmpty());

  // A local run runs the script itself (here an unknown command) and asks nothing.
  FakeFrontEnd localRun({"/gui", "2"});
  ASSERT_EQ(localRun.command("_OptionsInitialised"), 1);
  localRun.command("Run /local " + netlist);
  EXPECT_TRUE(scriptsAsked(localRun).empty());
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  EXPECT_EQ(localRun.closeAndWait(), 0);
}

// The command the status window has the front end enter: a flag byte and the
// text, read back whole; without a front-end channel nothing is sent.
TEST(RemoteScript, TheFrontEndCommandBlockHoldsItsFlagAndText) {
  const EnterFeCommand sent(true, YString("resume_run"));
  EXPECT_EQ(sent.getBlockBytes(), 10 + 5);
  BlockWriter writer;
  sent.writeBlock(writer);
  const std::vector<unsigned char>& block = writer.bytes();
  ASSERT_EQ(block.size(), 15u);
  BlockReader reader(block.data(), block.size());
  EnterFeCommand read;
  ASSERT_TRUE(read.readBlock(reader, nullptr));
  EXPECT_TRUE(read.flag);
  EXPECT_EQ(read.command.str(), "resume_run");
  EXPECT_EQ(reader.remaining(), 0u);
  BlockReader truncated(block.data(), 8);
  EXPECT_FALSE(EnterFeCommand().readBlock(truncated, nullptr));
  enterFrontEndCommand(YString("resume_run"), true);
}

} // namespace remote_script_test
