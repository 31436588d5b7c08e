// A front end's viewer sees a transient's data while the run goes on: the
// program asks which vectors it probes, sends probe updates after the data
// so far and the group's end last; a run that keeps its data here sends
// none; and a front end that ends while an update waits for its answer
// leaves the program to end cleanly.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/prctl.h>

#include <cstdio>
#include <fstream>

#include "program/tests/FakeFrontEnd.h"

namespace live_probes_test {

using fake_front_end::DataLink;
using fake_front_end::FakeFrontEnd;

// About a hundred points, far fewer than a block holds.
constexpr const char* kProbedRc = "probed rc\n"
                                  "V1 in 0 PULSE(0 1 0 1u 1u 1 2)\n"
                                  "R1 in out 1k\n"
                                  "C1 out 0 100n\n"
                                  "R2 out far 1k\n"
                                  "C2 far 0 100n\n"
                                  ".tran 2u 200u\n"
                                  ".end\n";

std::string writeProbedNetlist(const std::string& base) {
  std::ofstream(base + ".cir") << kProbedRc;
  return base + ".cir";
}

// The viewer probes "out". It answers the start of the probes only after the
// default start delay (1 s) and period (0.5 s) have passed, and the first
// two updates only after another period: so the first three points each
// bring an update, however fast the run.
void probeOut(DataLink& link) {
  link.probeNames = {"OUT"};
  link.probeCount = 1;
  link.startAnswerDelayMs = 1100;
  link.slowUpdateAnswers = 2;
  link.updateAnswerDelayMs = 550;
}

bool isProbed(const std::string& name) {
  return strcasecmp(name.c_str(), "time") == 0 || strcasecmp(name.c_str(), "out") == 0;
}

TEST(LiveProbes, TheViewerSeesTheDataSoFarWhileTheRunGoesOn) {
  const std::string base = ::testing::TempDir() + "live-probes-" + fake_front_end::uniqueIdent();
  const std::string netlist = writeProbedNetlist(base);
  fake_front_end::SimProcess console({netlist, base + ".raw"});
  ASSERT_EQ(console.waitForExit(60000), 0) << console.output();
  const fake_front_end::RawData raw = fake_front_end::readRaw(base + ".raw");

  FakeFrontEnd frontEnd({"/gui", "2"});
  frontEnd.prepareLink = probeOut;
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  const DataLink& link = *frontEnd.links[0];
  EXPECT_EQ(link.probeStarts, 1);
  ASSERT_GE(link.updates.size(), 3u);
  for (std::size_t u = 0; u < link.updates.size(); ++u) {
    SCOPED_TRACE("update " + std::to_string(u));
    EXPECT_EQ(link.updated[u].analysis, "tran");
    EXPECT_EQ(link.updated[u].reference, "Time");
    const auto& seen = link.updates[u];
    for (std::size_t v = 0; v < link.names.size(); ++v) {
      const std::string& name = link.names[v];
      const std::vector<double> final = fake_front_end::valuesOf(raw, name);
      ASSERT_LE(seen[v].size(), final.size()) << name;
      EXPECT_TRUE(std::equal(seen[v].begin(), seen[v].end(), final.begin())) << name << " is the data file's start";
      // The first update shows every vector; later ones bring the probes' new points.
      if (u < 3) {
        EXPECT_EQ(seen[v].size(), isProbed(name) ? u + 1 : 1u) << name;
      }
    }
  }
  // The group's end comes once, after the last update; by then every vector
  // holds the values of the console run's data file.
  ASSERT_EQ(link.finished.size(), 1u);
  EXPECT_EQ(link.finished[0].analysis, "tran");
  EXPECT_EQ(link.finished[0].stepKind, "None");
  int lastUpdate = -1, end = -1;
  for (std::size_t i = 0; i < link.end.messages.size(); ++i) {
    const int16_t type = UserDataMessage::type(link.end.messages[i].data());
    lastUpdate = type == 15 ? static_cast<int>(i) : lastUpdate;
    end = type == 14 ? static_cast<int>(i) : end;
  }
  EXPECT_GT(end, lastUpdate);
  std::size_t probed = 0;
  for (std::size_t v = 0; v < link.names.size(); ++v) {
    EXPECT_EQ(link.values[v], fake_front_end::valuesOf(raw, link.names[v])) << link.names[v];
    probed += isProbed(link.names[v]);
  }
  EXPECT_EQ(probed, 2u);
  EXPECT_GT(link.names.size(), probed);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
  std::remove((base + ".raw").c_str());
}

TEST(LiveProbes, ARunThatKeepsItsDataHereSendsNoProbes) {
  const std::string base = ::testing::TempDir() + "live-probes-" + fake_front_end::uniqueIdent();
  const std::string netlist = writeProbedNetlist(base);
  FakeFrontEnd frontEnd({"/gui", "2"});
  frontEnd.prepareLink = probeOut;
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run /local " + netlist + " " + base + ".raw"), 1) << frontEnd.allTexts();
  EXPECT_TRUE(frontEnd.links.empty()) << "no data link, so no probe messages";
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
  std::remove((base + ".raw").c_str());
}

TEST(LiveProbes, AFrontEndThatEndsAtAnUpdateLeavesTheProgramToEndCleanly) {
  const std::string base = ::testing::TempDir() + "live-probes-" + fake_front_end::uniqueIdent();
  const std::string netlist = writeProbedNetlist(base);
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
    frontEnd.prepareLink = [](DataLink& link) {
      probeOut(link);
      link.exitAtUpdate = true;
    };
    frontEnd.command("_OptionsInitialised");
    frontEnd.command("Run " + netlist);
    _exit(2); // the run ended without an update
  }
  pid_t simPid = 0;
  ASSERT_EQ(read(pipeEnds[0], &simPid, sizeof simPid), static_cast<ssize_t>(sizeof simPid));
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  int frontEndStatus = 0;
  waitpid(frontEndProcess, &frontEndStatus, 0);
  EXPECT_TRUE(WIFEXITED(frontEndStatus) && WEXITSTATUS(frontEndStatus) == 0) << "the front end ended at an update";
  // Well within the time an answer is waited for: the program does not wait
  // on a front end that is gone.
  int status = 0;
  if (!fake_front_end::waitForOrphanedProgram(simPid, &status, std::chrono::seconds(20)))
    FAIL() << "the program did not end after its front end";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::remove(netlist.c_str());
}

} // namespace live_probes_test
