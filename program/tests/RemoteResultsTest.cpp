// A run driven by a front end hands its results to the front end: vectors
// declared on a data link of their own, values in shared blocks, equal value
// for value to the data file of the same run on the console.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <fstream>
#include <map>

#include "program/tests/FakeFrontEnd.h"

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
// three values whose steps end every vector's segment, and a large circuit.
const RunCase kRunCases[] = {
    {"sine", "RC sine\nV1 in 0 SIN(0 10 10k)\nR1 in out 1k\nC1 out 0 1u\nR2 out 0 3k\n.tran 0.1u 5m 0 0.1u\n.end\n",
     10000, 0},
    {"stepped",
     "RC steps\n.param rval=1k\nV1 in 0 pulse(0 1 0 1u 1u 1 2)\nR1 in out {rval}\nC1 out 0 100n\n"
     ".tran 5u 400u SWEEP param rval list 1k 2k 4k\n.end\n",
     60, 2},
    {"ladder", kLadder.c_str(), 5, 0},
};

void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }

class RemoteResults : public ::testing::TestWithParam<RunCase> {};

TEST_P(RemoteResults, TheFrontEndReceivesTheValuesOfTheConsoleDataFile) {
  const RunCase& run = GetParam();
  const std::string base = ::testing::TempDir() + "remote-results-" + fake_front_end::uniqueIdent();
  const std::string netlist = writeNetlist(base + ".cir", run.netlist);
  fake_front_end::SimProcess console({netlist, base + ".raw"});
  ASSERT_EQ(console.waitForExit(60000), 0) << console.output();
  const RawData raw = readRaw(base + ".raw");
  ASSERT_GE(raw.names.size(), 3u);
  ASSERT_GT(raw.values[0].size(), run.minPoints);

  FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);
  ASSERT_EQ(frontEnd.command("Run " + netlist), 1) << frontEnd.allTexts();
  ASSERT_EQ(frontEnd.links.size(), 1u);
  const fake_front_end::DataLink& link = *frontEnd.links[0];
  // Every variable of the file is a data vector with the same values, or an
  // alias the front end evaluates itself.
  auto indexIn = [](const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (strcasecmp(names[k].c_str(), name.c_str()) == 0)
        return k;
    return names.size();
  };
  std::size_t dataVectors = 0;
  for (std::size_t i = 0; i < raw.names.size(); ++i) {
    SCOPED_TRACE(raw.names[i]);
    const std::size_t found = indexIn(link.names, raw.names[i]);
    if (found == link.names.size()) {
      EXPECT_LT(indexIn(link.aliases, raw.names[i]), link.aliases.size());
      continue;
    }
    ++dataVectors;
    EXPECT_EQ(link.values[found], raw.values[i]);
  }
  EXPECT_GE(dataVectors, 3u);
  // The registrations of the blocks of points travel in batches, with the
  // segment ends of each step.
  EXPECT_GT(link.batches, 0);
  EXPECT_EQ(link.segmentEnds, run.steps * static_cast<int>(link.names.size()));
  // The pool's blocks were all given back and the pool let go before the run ended.
  EXPECT_EQ(link.pool, nullptr);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
  std::remove((base + ".raw").c_str());
}

INSTANTIATE_TEST_SUITE_P(Runs, RemoteResults, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace remote_results_test
