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

struct RawData {
  std::vector<std::string> names;
  std::vector<std::vector<double>> values;
};

// The variables and values of a real binary data file.
RawData readRaw(const std::string& path) {
  const std::string data = fake_front_end::readFile(path);
  RawData raw;
  const std::size_t variablesAt = data.find("Variables:\n");
  const std::size_t binaryAt = data.find("Binary:\n");
  if (variablesAt == std::string::npos || binaryAt == std::string::npos)
    return raw;
  std::istringstream lines(data.substr(variablesAt + 11, binaryAt - variablesAt - 11));
  std::string index, name, type;
  while (lines >> index >> name >> type)
    raw.names.push_back(name);
  raw.values.resize(raw.names.size());
  const std::size_t count = raw.names.size();
  const std::size_t doubles = (data.size() - binaryAt - 8) / 8;
  for (std::size_t i = 0; count && i < doubles; ++i) {
    double value;
    std::memcpy(&value, data.data() + binaryAt + 8 + 8 * i, 8);
    raw.values[i % count].push_back(value);
  }
  return raw;
}

std::string writeNetlist(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

TEST(RemoteResults, TheFrontEndReceivesTheValuesOfTheConsoleDataFile) {
  const std::string base = ::testing::TempDir() + "remote-results-" + fake_front_end::uniqueIdent();
  // Enough points that the values fill many shared blocks.
  const std::string netlist = writeNetlist(base + ".cir", "RC sine\nV1 in 0 SIN(0 10 10k)\nR1 in out 1k\n"
                                                          "C1 out 0 1u\nR2 out 0 3k\n.tran 0.1u 5m 0 0.1u\n.end\n");
  fake_front_end::SimProcess console({netlist, base + ".raw"});
  ASSERT_EQ(console.waitForExit(60000), 0) << console.output();
  const RawData raw = readRaw(base + ".raw");
  ASSERT_GE(raw.names.size(), 3u);
  ASSERT_GT(raw.values[0].size(), 10000u);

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
  // The pool's blocks were all given back and the pool let go before the run ended.
  EXPECT_EQ(link.pool, nullptr);
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
  std::remove(netlist.c_str());
  std::remove((base + ".raw").c_str());
}

} // namespace remote_results_test
