// A run driven by a front end hands its results to the front end: vectors
// declared on a data link of their own, values in shared blocks, equal value
// for value to the data file of the same run on the console.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "program/RemoteSimData.h"
#include "program/tests/FakeFrontEnd.h"
#include "reader/circ/CircuitDescription.h"

namespace remote_results_test {

using fake_front_end::FakeFrontEnd;
using fake_front_end::RawData;
using fake_front_end::readRaw;

std::string writeNetlist(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

struct RunCase {
  const char* name;
  const char* netlist;
  std::size_t minPoints; // points of the console data file at least
  int steps;             // segment ends per data vector
};

// An RC ladder: a vector declaration longer than a socket buffer takes.
std::string ladder(int sections) {
  std::string text = "RC ladder\nV1 n0 0 PULSE(0 1 0 1n 1n 1 2)\n";
  for (int i = 1; i <= sections; ++i)
    text += "R" + std::to_string(i) + " n" + std::to_string(i - 1) + " n" + std::to_string(i) + " 1\nC" +
            std::to_string(i) + " n" + std::to_string(i) + " 0 1n\n";
  return text + ".tran 1u 5u\n.end\n";
}
const std::string kLadder = ladder(3000);

// A long transient whose values fill many shared blocks, a run stepped over
// three values whose steps end every vector's segment, a large circuit, and
// every other analysis (complex values in AC and noise).
const RunCase kRunCases[] = {
    {"sine", "RC sine\nV1 in 0 SIN(0 10 10k)\nR1 in out 1k\nC1 out 0 1u\nR2 out 0 3k\n.tran 0.1u 5m 0 0.1u\n.end\n",
     10000, 0},
    {"stepped",
     "RC steps\n.param rval=1k\nV1 in 0 pulse(0 1 0 1u 1u 1 2)\nR1 in out {rval}\nC1 out 0 100n\n"
     ".tran 5u 400u SWEEP param rval list 1k 2k 4k\n.end\n",
     60, 2},
    {"ladder", kLadder.c_str(), 5, 0},
    {"op", "Divider\nV1 in 0 5\nR1 in out 1k\nR2 out 0 3k\n.op\n.end\n", 0, 0},
    {"dc", "Diode sweep\nV1 in 0 0\nR1 in out 100\nD1 out 0 dmod\n.model dmod d is=1e-14\n.dc V1 0 2 0.01\n.end\n",
     150, 0},
    {"ac", "RC low-pass\nV1 in 0 DC 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 50 1 100k\n.end\n", 200, 0},
    {"noise", "Divider noise\nV1 in 0 DC 1 AC 1\nR1 in out 1k\nR2 out 0 3k\n.noise v(out) V1 dec 10 10 1k\n.end\n",
     15, 0},
    {"tf", "Divider transfer\nV1 in 0 DC 1\nR1 in out 1k\nR2 out 0 3k\n.tf v(out) V1\n.end\n", 0, 0},
};

void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }

// The position of the name among the names (any case); their count when missing.
std::size_t indexIn(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (strcasecmp(names[k].c_str(), name.c_str()) == 0)
      return k;
  return names.size();
}

class RemoteResults : public ::testing::TestWithParam<RunCase> {};

TEST_P(RemoteResults, TheFrontEndReceivesTheValuesOfTheConsoleDataFile) {
  const RunCase& run = GetParam();
  const std::string base = ::testing::TempDir() + "remote-results-" + fake_front_end::uniqueIdent();
  const std::string netlist = writeNetlist(base + ".cir", run.netlist);
  fake_front_end::SimProcess console({netlist, base + ".raw"});
  ASSERT_EQ(console.waitForExit(60000), 0) << console.output();
  const RawData raw = readRaw(base + ".raw");
  ASSERT_GE(raw.names.size(), 2u);
  ASSERT_GT(raw.values[0].size(), run.minPoints);

  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  // An AC or transfer-function run writes its operating point to a group
  // (and link) of its own; the analysis's group is the one of the file's
  // reference vector.
  const fake_front_end::DataLink* found = nullptr;
  for (const auto& each : frontEnd.links)
    if (indexIn(each->names, raw.names[0]) < each->names.size())
      found = each.get();
  ASSERT_NE(found, nullptr);
  const fake_front_end::DataLink& link = *found;
  // Every variable of the file is a data vector with the same values, or an
  // alias the front end evaluates itself.
  std::size_t dataVectors = 0;
  for (std::size_t i = 0; i < raw.names.size(); ++i) {
    SCOPED_TRACE(raw.names[i]);
    const std::size_t at = indexIn(link.names, raw.names[i]);
    if (at == link.names.size()) {
      EXPECT_LT(indexIn(link.aliases, raw.names[i]), link.aliases.size());
      continue;
    }
    ++dataVectors;
    if (link.complex[at] || !raw.complex) {
      EXPECT_EQ(link.values[at], raw.values[i]);
      continue;
    }
    // A real vector of a complex file: the real parts, no imaginary ones.
    std::vector<double> real, imaginary;
    for (std::size_t k = 0; k < raw.values[i].size(); ++k)
      (k % 2 ? imaginary : real).push_back(raw.values[i][k]);
    EXPECT_EQ(link.values[at], real);
    EXPECT_EQ(imaginary, std::vector<double>(real.size(), 0.0));
  }
  EXPECT_GE(dataVectors, run.minPoints > 0 ? 3u : 2u);
  // The registrations of the blocks travel in batches, with the segment
  // ends of each step.
  EXPECT_GT(link.batches, 0);
  EXPECT_EQ(link.segmentEnds, run.steps * static_cast<int>(link.names.size()));
  // Every vector is told complete once, after its last value.
  const std::map<int32_t, std::size_t> completed(link.completed.begin(), link.completed.end());
  EXPECT_EQ(completed.size(), link.completed.size()) << "once per vector";
  ASSERT_EQ(completed.size(), link.names.size());
  for (const auto& [vector, count] : completed)
    EXPECT_EQ(count, link.values[static_cast<std::size_t>(vector)].size()) << link.names[vector];
  // The pool's blocks were all given back and the pool let go before the run ended.
  EXPECT_EQ(link.pool, nullptr);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
  std::remove((base + ".raw").c_str());
}

INSTANTIATE_TEST_SUITE_P(Runs, RemoteResults, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pool holds the depth of blocks of every vector that
// "WriteDataBufferDepth" asks for (two by default) when that is more than
// its least; processes that share the machine's memory (/sharemem) share
// its bytes, and each fills the first block of every vector to its own part
// before handing it on.
TEST(RemoteResults, ThePoolFollowsTheBufferDepthAndTheSharedMemory) {
  const std::string sine = "RC sine\nV1 in 0 SIN(0 10 10k)\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 2m 0 1u\n";
  const std::string ladder3000 = ladder(3000);
  const std::string ladderBody = ladder3000.substr(0, ladder3000.size() - 5); // without ".end"
  const struct {
    const char* name;
    std::string netlist;
    const char* switches;
    std::size_t depth;      // blocks per vector; 0: the pool's least
    std::int64_t firstBytes; // of every vector's first block; 0: a whole block
  } cases[] = {
      {"default depth", ladderBody, "", 2, 0},
      {"depth 4", ladderBody + ".options WriteDataBufferDepth=4\n", "", 4, 0},
      {"shared memory", sine, "/sharemem 4 1 ", 0, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string netlist =
        writeNetlist(::testing::TempDir() + "remote-pool-" + fake_front_end::uniqueIdent() + ".cir", c.netlist);
    FakeFrontEnd frontEnd({"/gui", "2"});
    ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
    ASSERT_EQ(frontEnd.command(std::string("Run ") + c.switches + netlist), 1) << frontEnd.allTexts();
    ASSERT_EQ(frontEnd.links.size(), 1u);
    const fake_front_end::DataLink& link = *frontEnd.links[0];
    ASSERT_EQ(link.pools.size(), 1u);
    const auto [blocks, blockBytes] = link.pools[0];
    if (c.depth > 0) {
      EXPECT_EQ(blocks, c.depth * link.names.size());
    }
    if (c.firstBytes > 0) {
      // A quarter of the pool's 32 MB in 2048 blocks; the second of four
      // processes fills half of each first block.
      EXPECT_EQ(blockBytes, 4096u);
      ASSERT_EQ(link.blockBytes.size(), link.names.size());
      for (std::size_t v = 0; v < link.names.size(); ++v) {
        SCOPED_TRACE(link.names[v]);
        ASSERT_GE(link.blockBytes[v].size(), 3u);
        EXPECT_EQ(link.blockBytes[v][0], c.firstBytes);
        EXPECT_EQ(link.blockBytes[v][1], static_cast<std::int64_t>(blockBytes));
      }
    }
    EXPECT_EQ(frontEnd.closeAndWait(), 0);
    std::remove(netlist.c_str());
  }
}

void expectSameValues(const std::vector<double>& got, const std::vector<double>& want, std::size_t count) {
  ASSERT_GE(got.size(), count);
  ASSERT_GE(want.size(), count);
  for (std::size_t k = 0; k < count; ++k)
    EXPECT_NEAR(got[k], want[k], 1e-12 * std::max(1.0, std::abs(want[k]))) << k;
}

// A run that pauses tells the front end, which holds every value up to the
// pause; resumed, it tells it again and the data go on to those of a run
// that never paused.
TEST(RemoteResultsPause, ThePausedRunsDataSoFarReachTheFrontEndAndGoOn) {
  const std::string base = ::testing::TempDir() + "remote-pause-" + fake_front_end::uniqueIdent();
  const std::string netlist =
      writeNetlist(base + ".cir", "RC step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                                  ".tran 20u 5m\n.end\n");
  fake_front_end::SimProcess console({netlist, base + ".raw"});
  ASSERT_EQ(console.waitForExit(60000), 0) << console.output();
  const RawData whole = readRaw(base + ".raw");

  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  frontEnd.command("Run /pauseAt 2m " + netlist);
  ASSERT_EQ(frontEnd.links.size(), 1u);
  const fake_front_end::DataLink& link = *frontEnd.links[0];
  using States = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(link.runStates, (States{{0, "tran1"}}));
  const std::size_t time = indexIn(link.names, whole.names[0]);
  ASSERT_LT(time, link.names.size());
  const std::size_t points = link.values[time].size();
  ASSERT_GT(points, 0u);
  EXPECT_GE(link.values[time].back(), 2e-3);
  EXPECT_LT(link.values[time].back(), 2.1e-3);
  // The file's data vectors (the others are aliases), up to the pause.
  std::vector<std::pair<std::size_t, std::size_t>> vectors; // in the link, in the file
  for (std::size_t i = 0; i < whole.names.size(); ++i)
    if (const std::size_t at = indexIn(link.names, whole.names[i]); at < link.names.size())
      vectors.emplace_back(at, i);
  ASSERT_EQ(vectors.size(), link.names.size());
  for (const auto& [at, i] : vectors) {
    SCOPED_TRACE(whole.names[i]);
    EXPECT_EQ(link.values[at].size(), points);
    expectSameValues(link.values[at], whole.values[i], points);
  }

  EXPECT_EQ(frontEnd.command("Resume"), 1) << frontEnd.allTexts();
  EXPECT_EQ(link.runStates, (States{{0, "tran1"}, {1, "tran1"}}));
  for (const auto& [at, i] : vectors) {
    SCOPED_TRACE(whole.names[i]);
    EXPECT_EQ(link.values[at].size(), whole.values[i].size());
    expectSameValues(link.values[at], whole.values[i], whole.values[i].size());
  }
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
  std::remove((base + ".raw").c_str());
}

// A transient that ran to its end and is restarted to a later stop time goes
// on in its group at the front end: the new points follow the old ones in
// the same vectors, as one step response.
TEST(RemoteResultsPause, ARestartedTransientGoesOnInItsGroupAtTheFrontEnd) {
  const std::string netlist =
      writeNetlist(::testing::TempDir() + "remote-restart-" + fake_front_end::uniqueIdent() + ".cir",
                   "RC step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 20u 1m\n.end\n");
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  const fake_front_end::DataLink& link = *frontEnd.links[0];
  const std::size_t vectors = link.names.size();
  const std::size_t time = indexIn(link.names, "time");
  const std::size_t out = indexIn(link.names, "out");
  ASSERT_LT(time, vectors);
  ASSERT_LT(out, vectors);
  const std::vector<double> before = link.values[time];
  ASSERT_FALSE(before.empty());
  EXPECT_NEAR(before.back(), 1e-3, 1e-12);

  EXPECT_EQ(frontEnd.command("RestartTran 2m"), 1) << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.links.size(), 1u);
  EXPECT_EQ(link.names.size(), vectors) << "no vector is made anew";
  const std::vector<double>& times = link.values[time];
  ASSERT_GT(times.size(), before.size() + 10);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), times.begin())) << "the points before the restart stay";
  EXPECT_NEAR(times.back(), 2e-3, 1e-12);
  ASSERT_EQ(link.values[out].size(), times.size());
  for (std::size_t i = 1; i < times.size(); ++i) {
    ASSERT_GT(times[i], times[i - 1]) << "point " << i;
    // V(out) = 1 - exp(-t/RC) with RC = 1 ms.
    EXPECT_NEAR(link.values[out][i], 1.0 - std::exp(-times[i] / 1e-3), 1e-3) << "at " << times[i];
  }
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

// Answers the program's requests and the data links until the first link's
// first vector holds more than `values` values, for 20 s at most; false when
// it does not.
bool waitForValues(FakeFrontEnd& frontEnd, std::size_t values) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    frontEnd.channel->waitForMessage(1);
    frontEnd.answerRequests();
    frontEnd.serviceLinks();
    if (!frontEnd.links.empty() && !frontEnd.links[0]->values.empty() &&
        frontEnd.links[0]->values[0].size() > values)
      return true;
  }
  return false;
}

// "Pause", "Resume" and "Abort" sent while a long transient runs act at its
// next poll and are answered: the pause ends the run's command with the data
// so far at the front end, the resumed run goes on from there, and the
// abort ends it long before its stop time.
TEST(RemoteResultsPause, PauseResumeAndAbortSentDuringTheRunActAndAreAnswered) {
  const std::string netlist = writeNetlist(
      ::testing::TempDir() + "remote-interrupt-" + fake_front_end::uniqueIdent() + ".cir",
      "Long RC\nV1 in 0 SIN(0 1 1k)\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 100 0 1u\n.end\n");
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  std::size_t from = frontEnd.channel->messages.size();
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("Run " + netlist, ::testing::TempDir(), "")));
  ASSERT_TRUE(waitForValues(frontEnd, 100)) << frontEnd.allTexts();
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("Pause", "", "")));
  // The pause's answer, then the run's: it ended paused.
  EXPECT_EQ(frontEnd.replyStatuses(from, 2), (std::vector<int>{1, 1})) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  fake_front_end::DataLink& link = *frontEnd.links[0];
  using States = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(link.runStates, (States{{0, "tran1"}}));
  const std::size_t time = indexIn(link.names, "time");
  ASSERT_LT(time, link.names.size());
  const std::vector<double> paused = link.values[time];
  ASSERT_GT(paused.size(), 100u);
  for (const std::vector<double>& vector : link.values)
    EXPECT_EQ(vector.size(), paused.size()) << "every vector holds the data up to the pause";
  EXPECT_LT(paused.back(), 50.0);

  from = frontEnd.channel->messages.size();
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("Resume", "", "")));
  ASSERT_TRUE(waitForValues(frontEnd, paused.size() + 100));
  ASSERT_TRUE(frontEnd.send(fake_front_end::commandMessage("Abort", "", "")));
  // The abort's answer, then the resumed run's: it failed.
  EXPECT_EQ(frontEnd.replyStatuses(from, 2), (std::vector<int>{1, 2})) << frontEnd.allTexts();
  EXPECT_EQ(link.runStates, (States{{0, "tran1"}, {1, "tran1"}}));
  const std::vector<double>& times = link.values[time];
  ASSERT_GT(times.size(), paused.size() + 100);
  EXPECT_TRUE(std::equal(paused.begin(), paused.end(), times.begin())) << "the data before the pause stay";
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end(), std::less_equal<double>()))
      << "the run goes on from the pause";
  EXPECT_LT(times.back(), 100.0);
  EXPECT_EQ(frontEnd.command("Resume"), 2) << "an aborted run is gone";
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

// The front end is told which groups' data are to stay in memory, and
// which graphs to show with their properties.
TEST(RemoteResults, GraphsAndTheMemoryFlagReachTheFrontEnd) {
  const std::string netlist = writeNetlist(::testing::TempDir() + "remote-graphs-" + fake_front_end::uniqueIdent() +
                                               ".cir",
                                           "RC\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1n\n"
                                           ".options dataInMemory\n.graph out color red width 2\n.tran 1u 20u\n.end\n");
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  const fake_front_end::DataLink& link = *frontEnd.links[0];
  EXPECT_EQ(link.dataInMemory, std::vector<unsigned char>{1});
  ASSERT_EQ(link.graphs.size(), 1u);
  const fake_front_end::DataLink::Graph& graph = link.graphs[0];
  EXPECT_EQ(graph.expression, "out");
  using Properties = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(graph.properties, (Properties{{"color", "red"}, {"width", "2"}}));
  EXPECT_FALSE(graph.isExpression);
  EXPECT_TRUE(graph.fromGraphLine);
  EXPECT_EQ(graph.context, "");
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

// Every message of the data link is laid out as: type (16 bits), two zero
// bytes, the total length (the payload plus 8) and the payload from byte 8;
// the program reads the front end's answers laid out alike (the group name
// it answers is the one the later messages carry).
TEST(RemoteResultsProtocol, LinkMessagesCarryTheirPayloadFromByteEight) {
  const std::string netlist = writeNetlist(::testing::TempDir() + "remote-layout-" + fake_front_end::uniqueIdent() +
                                               ".cir",
                                           "Layout\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1n\n"
                                           ".tran 1u 20u\n.end\n");
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  const auto& messages = frontEnd.links[0]->end.messages;
  ASSERT_GE(messages.size(), 3u);
  using Bytes = std::vector<unsigned char>;
  const auto little32 = [](const Bytes& m, std::size_t at) {
    return static_cast<uint32_t>(m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24);
  };
  for (const Bytes& m : messages) {
    ASSERT_GE(m.size(), 8u);
    EXPECT_EQ(m[2], 0);
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(little32(m, 4), m.size());
  }
  // The group's making: the title's string block at byte 8.
  const Bytes& make = messages[0];
  ASSERT_EQ(make[0], 1);
  ASSERT_EQ(make[1], 0);
  ASSERT_GE(make.size(), 18u);
  EXPECT_EQ(little32(make, 8), 6u);
  EXPECT_EQ(std::string(make.begin() + 12, make.begin() + 18), "Layout");
  // The messages that name the group carry the front end's name for it.
  const Bytes group{5, 0, 0, 0, 't', 'r', 'a', 'n', '1'};
  int naming = 0;
  for (const Bytes& m : messages)
    if (const int16_t type = UserDataMessage::type(m.data()); type == 14 || type == 19 || type == 21) {
      ++naming;
      ASSERT_GE(m.size(), 8 + group.size());
      EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 8 + static_cast<std::ptrdiff_t>(group.size())), group) << type;
    }
  EXPECT_GT(naming, 0);
  // The end of the data, when the run goes: a header alone.
  ASSERT_EQ(frontEnd.command("Reset"), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (UserDataMessage::type(messages.back().data()) != 24 && std::chrono::steady_clock::now() < deadline) {
    frontEnd.channel->waitForMessage(10);
    frontEnd.serviceLinks();
  }
  EXPECT_EQ(messages.back(), (Bytes{24, 0, 0, 0, 8, 0, 0, 0}));
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

// A sink whose front end never connected answers "no reply" where it waits
// for an answer, and never blocks; its link can still be handed over once.
TEST(RemoteResultsProtocol, ASinkWithoutFrontEndAnswersNoReply) {
  RemoteSimData sink;
  EXPECT_FALSE(sink.linkConnected());
  std::int64_t sizes[2] = {7, 8};
  EXPECT_EQ(sink.getBufferSizes(sizes), SIMDATA_NO_REPLY);
  EXPECT_EQ(sizes[0], 7);
  EXPECT_EQ(sizes[1], 8);
  const NameValuePair property{YString("color"), YString("red")};
  EXPECT_EQ(sink.defineExpressionVector("out", &property, 1, false, "", true), SIMDATA_NO_REPLY);
  EXPECT_EQ(sink.addPostProcess("Show out"), SIMDATA_OK) << "nothing waits for its answer";
  YString resultName("kept");
  EXPECT_EQ(sink.initialiseSimulationGroup("/tmp/never.raw", 1, &resultName, true), SIMDATA_NO_REPLY);
  EXPECT_EQ(resultName.str(), "");
  std::unique_ptr<DataMessageTranceiver> link(sink.takeTransceiver());
  EXPECT_NE(link, nullptr);
  EXPECT_EQ(sink.takeTransceiver(), nullptr);
  EXPECT_EQ(sink.getBufferSizes(sizes), SIMDATA_NO_REPLY) << "a sink without its link";
}

// The operations on data files wait for the front end's answer like the
// others; the reserved operation answers 0 without a message.
TEST(RemoteResultsProtocol, DataFileOperationsWithoutFrontEndAnswerNoReply) {
  RemoteSimData sink;
  EXPECT_EQ(sink.appendGroup("/tmp/other.raw"), SIMDATA_NO_REPLY);
  EXPECT_EQ(sink.linkDataFile("/tmp/other.raw"), SIMDATA_NO_REPLY);
  EXPECT_EQ(sink.appendLinkedDataFiles(), SIMDATA_NO_REPLY);
  EXPECT_EQ(sink.reservedOperation(), SIMDATA_OK);
}

// Each run of a linked series asks the front end, after its analysis, to
// append the data files linked to its group; a refusal is reported.
TEST(RemoteResults, LinkedRunsAskTheFrontEndToAppendTheLinkedDataFiles) {
  const std::string netlist =
      writeNetlist(::testing::TempDir() + "remote-linked-" + fake_front_end::uniqueIdent() + ".cir",
                   "Divider\nV1 in 0 5\nR1 in out 1k\nR2 out 0 3k\n.op\n.end\n");
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  EXPECT_TRUE(frontEnd.links[0]->dataFileMessages.empty()) << "a run outside a series";

  ASSERT_EQ(frontEnd.command("OpenLinkedRun"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 2u);
  using Messages = std::vector<std::pair<int16_t, std::string>>;
  EXPECT_EQ(frontEnd.links[1]->dataFileMessages, (Messages{{26, ""}}));
  EXPECT_EQ(frontEnd.allTexts().find("Cannot append the linked data files"), std::string::npos);

  frontEnd.prepareLink = [](fake_front_end::DataLink& link) { link.dataFileStatus = SIMDATA_LINK_FAILED; };
  frontEnd.command("Run " + netlist);
  ASSERT_EQ(frontEnd.links.size(), 3u);
  EXPECT_EQ(frontEnd.links[2]->dataFileMessages, (Messages{{26, ""}}));
  EXPECT_NE(frontEnd.allTexts().find("Cannot append the linked data files to group"), std::string::npos)
      << frontEnd.allTexts();
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

// Answers on the data link that are cut short or hold the wrong number of
// codes end the exchange at once: the run ends, no wait for an answer that
// never comes, and the program ends cleanly with its front end.
TEST(RemoteResultsProtocol, AnswersCutShortOrOfTheWrongSizeEndCleanly) {
  struct Case {
    const char* name;
    std::map<int16_t, std::size_t> cut;
    int32_t extraCodes;
    bool valuesArrive; // the run still hands over every value
  };
  const Case cases[] = {
      {"status answers cut short", {{30, 2}}, 0, false},
      {"empty status answers", {{30, 0}}, 0, false},
      {"group answer cut short", {{3, 7}}, 0, false},
      {"vector codes cut short", {{7, 6}}, 0, false},
      {"more codes than vectors", {}, 1, true},
  };
  const std::string netlist = writeNetlist(::testing::TempDir() + "remote-protocol-" +
                                               fake_front_end::uniqueIdent() + ".cir",
                                           "RC\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1n\n"
                                           ".tran 1u 50u\n.end\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrontEnd frontEnd({"/gui", "2"});
    frontEnd.cutLinkAnswers = c.cut;
    frontEnd.extraLinkCodes = c.extraCodes;
    ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
    const auto started = std::chrono::steady_clock::now();
    const int status = frontEnd.command("Run " + netlist);
    EXPECT_NE(status, -1) << "no reply to the run";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_EQ(frontEnd.links.size(), 1u);
    if (c.valuesArrive) {
      EXPECT_EQ(status, 1);
      ASSERT_FALSE(frontEnd.links[0]->values.empty());
      EXPECT_GT(frontEnd.links[0]->values[0].size(), 50u);
    }
    EXPECT_EQ(frontEnd.closeAndWait(), 0);
  }
  std::remove(netlist.c_str());
}

// A digital node reaches the front end as a vector of the digital type with
// x values of its own: its value at the start and each change as a step.
TEST(RemoteResults, DigitalNodesReachTheFrontEndWithTheirOwnXValues) {
  const std::string netlist =
      writeNetlist(::testing::TempDir() + "remote-digital-" + fake_front_end::uniqueIdent() + ".cir",
                   "pulse into an inverter\nV1 in 0 PULSE(0 5 1u 1n 1n 2u 10u)\nR1 in 0 1k\nA1 in d adc\n"
                   "A2 d dn inv\n.model adc adc_bridge in_low=2.5 in_high=2.5 rise_delay=10n fall_delay=20n\n"
                   ".model inv d_inverter rise_delay=3n fall_delay=4n out_res=0\n.tran 10n 5u\n.end\n");
  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  const fake_front_end::DataLink* found = nullptr;
  for (const auto& each : frontEnd.links)
    if (indexIn(each->names, "dn") < each->names.size())
      found = each.get();
  ASSERT_NE(found, nullptr);
  const fake_front_end::DataLink& link = *found;
  const std::size_t dn = indexIn(link.names, "dn");
  EXPECT_EQ(link.physTypes[dn], 23);
  const int32_t x = link.references[dn];
  ASSERT_GE(x, 0);
  EXPECT_TRUE(link.ownReferences[static_cast<std::size_t>(x)]);
  EXPECT_EQ(link.values[dn], (std::vector<double>{1, 1, 0, 0, 1, 1}));
  const std::vector<double>& times = link.values[static_cast<std::size_t>(x)];
  ASSERT_EQ(times.size(), 6u);
  EXPECT_EQ(times[0], 0.0);
  EXPECT_NEAR(times[1], 1.0005e-6 + 14e-9, 0.2e-9);
  EXPECT_NEAR(times[5], 5e-6, 1e-15);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
}

} // namespace remote_results_test
