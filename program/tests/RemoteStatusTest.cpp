// Status records: their block, the throttle of progress and stepping values,
// and the records a run sends to a front end over each kind of channel.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <fstream>
#include <set>

#include "program/RemoteStatus.h"
#include "program/tests/FakeFrontEnd.h"

namespace remote_status_test {

using fake_front_end::FakeFrontEnd;

struct RecordingStatus : SimulatorStatusRemoteBase {
  void post(const SendSimStatus& record, CopyDataMessageId id) override {
    EXPECT_EQ(id, kSendSimStatusId);
    records.push_back(record);
  }
  std::vector<SendSimStatus> records;
};

std::vector<unsigned char> blockOf(const SendSimStatus& record) {
  BlockWriter writer;
  record.writeBlock(writer);
  return writer.bytes();
}

TEST(RemoteStatus, RecordBlockIsPackedAndReadsBack) {
  const SendSimStatus activity("Simulating", kStatusActivity);
  const std::vector<unsigned char> block = blockOf(activity);
  ASSERT_EQ(block.size(), 46u);
  EXPECT_EQ(activity.getBlockBytes(), 46);
  EXPECT_EQ(std::vector<unsigned char>(block.begin(), block.begin() + 24), std::vector<unsigned char>(24, 0));
  EXPECT_EQ(block[24], 10);
  EXPECT_EQ(std::string(block.begin() + 28, block.begin() + 38), "Simulating");
  EXPECT_EQ(block[42], 13);

  const SendSimStatus full("tran", "Time", 2.5e-3, kStatusBeginAnalysisTimed);
  const std::vector<unsigned char> fullBlock = blockOf(full);
  EXPECT_EQ(static_cast<int>(fullBlock.size()), full.getBlockBytes());
  SendSimStatus read;
  BlockReader reader(fullBlock.data(), fullBlock.size());
  ASSERT_TRUE(read.readBlock(reader, nullptr));
  EXPECT_EQ(read.text1, "tran");
  EXPECT_EQ(read.text2, "Time");
  EXPECT_EQ(read.number3, 2.5e-3);
  EXPECT_EQ(read.type, kStatusBeginAnalysisTimed);
  EXPECT_EQ(read.row, -1);
  // Every cut of the block fails to read instead of reading past it.
  for (std::size_t cut = 0; cut < fullBlock.size(); ++cut) {
    BlockReader shortReader(fullBlock.data(), cut);
    SendSimStatus partial;
    EXPECT_FALSE(partial.readBlock(shortReader, nullptr)) << cut;
  }
}

TEST(RemoteStatus, ProgressAndSteppingValuesShareOneThrottle) {
  RecordingStatus status;
  status.setProgress(1.0, 0.1, 10.0); // first: the clock is far past the last update
  status.setProgress(2.0, 0.2, 10.0); // within the period: kept, not sent
  status.setDcopValue(3.0);           // the progress record also holds this back
  ASSERT_EQ(status.records.size(), 1u);
  status.groupEnded();                // the held-back progress goes out before the group's end
  ASSERT_EQ(status.records.size(), 3u);
  EXPECT_EQ(status.records[1].type, kStatusProgress);
  EXPECT_EQ(status.records[1].number1, 2.0);
  EXPECT_EQ(status.records[1].number2, 0.2);
  EXPECT_EQ(status.records[1].number3, 0.0);
  EXPECT_EQ(status.records[2].type, kStatusGroupEnded);
  status.lastUpdateTime = 0.0;
  status.setDcopValue(4.0);
  ASSERT_EQ(status.records.size(), 4u);
  EXPECT_EQ(status.records[3].type, kStatusDcopValue);
  EXPECT_EQ(status.records[3].number3, 4.0);
  status.start(0.1);
  EXPECT_EQ(status.records.back().type, kStatusStart);
  EXPECT_EQ(status.records.back().number1, 1.0);
  status.setGroupLabelKind(true);
  EXPECT_EQ(status.records.back().text1, "StepTitle");
  status.setGroupLabelKind(false);
  EXPECT_EQ(status.records.back().text1, "GroupName");
}

std::string writeNetlist(const std::string& path, const char* text) {
  std::ofstream(path) << text;
  return path;
}

constexpr const char* kRcStep = "RC step\nV1 in 0 PULSE(0 10 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                                ".tran 0.1m 2m\n.end\n";

// A divider's transfer curve repeated 3000 times: a few status records at each step.
constexpr const char* kManySteps = "Many steps\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n"
                                   ".dc V1 0 1 1 SWEEP repeat 3000\n.end\n";

std::vector<SendSimStatus> recordsOf(const std::vector<std::vector<unsigned char>>& messages) {
  std::vector<SendSimStatus> records;
  for (const auto& m : messages) {
    if (UserDataMessage::type(m.data()) != kSendSimStatusId)
      continue;
    EXPECT_EQ(UserDataMessage::tag(m.data()), 0);
    BlockReader reader(m.data() + UserDataMessage::kHeaderBytes, m.size() - UserDataMessage::kHeaderBytes);
    SendSimStatus record;
    EXPECT_TRUE(record.readBlock(reader, nullptr));
    EXPECT_EQ(reader.remaining(), 0u);
    records.push_back(record);
  }
  return records;
}

std::set<int> typesOf(const std::vector<SendSimStatus>& records) {
  std::set<int> types;
  for (const SendSimStatus& r : records)
    types.insert(r.type);
  return types;
}

TEST(RemoteStatus, ARunDrivenByTheFrontEndSendsItsRecordsOnTheChannel) {
  const std::string netlist = writeNetlist(::testing::TempDir() + "remote-status-" + fake_front_end::uniqueIdent() + ".cir", kRcStep);
  FakeFrontEnd frontEnd({"/gui", "2"});
  // A front end ends the start-up itself, which loads the devices.
  EXPECT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  EXPECT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  const std::vector<SendSimStatus> records = recordsOf(frontEnd.channel->messages);
  const std::set<int> types = typesOf(records);
  EXPECT_TRUE(types.count(kStatusNetlistName));
  EXPECT_TRUE(types.count(kStatusBeginAnalysisTimed));
  EXPECT_TRUE(types.count(kStatusProgress));
  for (const SendSimStatus& r : records) {
    if (r.type == kStatusBeginAnalysisTimed) {
      EXPECT_EQ(r.number3, 2e-3);
    }
  }
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

// The peer of start mode /gui 3: it listens for the status thread's channel
// and for the status command channel before it starts the program.
struct StatusPeer {
  StatusPeer()
      : name("S" + fake_front_end::uniqueIdent()),
        records(YString(name + "FE"), YString(name)),
        commands(YString(name + "_parent"), YString(name + "_child")) {
    records.listen();
    commands.listen();
  }
  void acceptFrom(pid_t pid) {
    records.setAcceptedPeer(pid);
    commands.setAcceptedPeer(pid);
  }
  std::string name;
  fake_front_end::Recorder records;
  fake_front_end::Recorder commands;
};

TEST(RemoteStatus, TheStatusThreadSendsARunsRecordsAndHearsAbort) {
  const std::string base = ::testing::TempDir() + "stat-thread-" + fake_front_end::uniqueIdent();
  const std::string shortRun = writeNetlist(base + "-short.cir", kRcStep);
  {
    StatusPeer peer;
    fake_front_end::SimProcess sim({"/gui", "3", "/stattxrx", peer.name, "/msgfile", base + ".msg", shortRun});
    peer.acceptFrom(sim.pid());
    for (int i = 0; i < 2000 && sim.waitForExit(0) == fake_front_end::SimProcess::kRunning; ++i) {
      peer.records.waitForMessage(5);
      peer.commands.waitForMessage(0);
    }
    EXPECT_EQ(sim.waitForExit(20000), 0) << sim.output();
    while (!peer.records.peerGone)
      peer.records.waitForMessage(100);
    const std::vector<SendSimStatus> records = recordsOf(peer.records.messages);
    const std::set<int> types = typesOf(records);
    EXPECT_TRUE(types.count(kStatusBeginAnalysisTimed));
    EXPECT_TRUE(types.count(kStatusRunFinished));
    // The messages went to the message file, not to standard output.
    EXPECT_EQ(sim.output().find("Complete"), std::string::npos);
  }
  {
    // A long run stopped by "ABORT" on the status channel ends as a failed run.
    std::string ladder = "RC ladder\nV1 n0 0 PULSE(0 1 0 1n 1n 1 2)\n";
    for (int i = 1; i <= 2000; ++i)
      ladder += "R" + std::to_string(i) + " n" + std::to_string(i - 1) + " n" + std::to_string(i) + " 1k\nC" +
                std::to_string(i) + " n" + std::to_string(i) + " 0 1p\n";
    ladder += ".tran 1n 100u\n.end\n";
    const std::string longRun = writeNetlist(base + "-long.cir", ladder.c_str());
    StatusPeer peer;
    fake_front_end::SimProcess sim({"/gui", "3", "/stattxrx", peer.name, "/msgfile", base + ".msg", longRun});
    peer.acceptFrom(sim.pid());
    bool sent = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sim.waitForExit(0) == fake_front_end::SimProcess::kRunning && std::chrono::steady_clock::now() < deadline) {
      peer.records.waitForMessage(5);
      peer.commands.waitForMessage(0);
      if (!sent && typesOf(recordsOf(peer.records.messages)).count(kStatusProgress)) {
        BlockWriter text;
        text.writeString(YString("ABORT"));
        const auto abort = UserDataMessage::make(0, text.bytes().data(), text.bytes().size());
        sent = peer.records.sendMessage(abort.data(), abort.size());
      }
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(sim.waitForExit(1000), 1);
    std::remove(longRun.c_str());
  }
  std::remove(shortRun.c_str());
  std::remove((base + ".msg").c_str());
}

// A status peer that takes the channel but never reads: the queue keeps its
// newest records, says once that it drops the oldest, and the program ends
// after its run, saying how many records were not sent.
TEST(RemoteStatus, APeerThatNeverReadsLosesTheOldestRecordsAndTheProgramEnds) {
  const std::string base = ::testing::TempDir() + "stat-unread-" + fake_front_end::uniqueIdent();
  const std::string netlist = writeNetlist(base + ".cir", kManySteps);
  StatusPeer peer;
  fake_front_end::SimProcess sim({"/gui", "3", "/stattxrx", peer.name, "/msgfile", base + ".msg", netlist});
  peer.acceptFrom(sim.pid());
  // The records' channel is taken and never read; the program's asking for
  // the peer's variables on the command channel is answered, with none.
  std::size_t scanned = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (sim.waitForExit(0) == fake_front_end::SimProcess::kRunning && std::chrono::steady_clock::now() < deadline) {
    if (!peer.records.isConnected())
      peer.records.waitForMessage(0);
    peer.commands.waitForMessage(5);
    for (; scanned < peer.commands.messages.size(); ++scanned) {
      const auto& m = peer.commands.messages[scanned];
      if (UserDataMessage::tag(m.data()) <= 0)
        continue;
      const unsigned char none[4] = {};
      const auto answer = UserDataMessage::make(UserDataMessage::type(m.data()), none, sizeof none,
                                                -UserDataMessage::tag(m.data()));
      peer.commands.sendMessage(answer.data(), answer.size());
    }
  }
  EXPECT_TRUE(peer.records.isConnected());
  EXPECT_EQ(sim.waitForExit(0), 0) << sim.output();
  const std::string messages = fake_front_end::readFile(base + ".msg");
  EXPECT_NE(messages.find("does not read its records: the oldest are dropped"), std::string::npos) << messages;
  EXPECT_NE(messages.find("status records were not sent"), std::string::npos) << messages;
  std::remove(netlist.c_str());
  std::remove((base + ".msg").c_str());
}

} // namespace remote_status_test
