// A group's data file written while its points arrive: the file at the path
// is the one the group would have written at the end, byte for byte after
// the dates, whatever the block boundaries, the header's final size, pauses,
// values of digital nodes among the blocks or blocks that break the row
// layout; the group's values stay readable; a run that never ends its group
// leaves no partial file behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/results/RawFile.h"
#include "platform/results/RawRowStream.h"
#include "platform/results/ResultStore.h"
#include "platform/results/tests/support/ReadCallCount.h"

namespace {

// The data file's bytes but the times of its plots' date lines.
std::string body(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string_view kDate = "\nDate: ";
  for (std::size_t date = bytes.find(kDate); date != std::string::npos; date = bytes.find(kDate, date + 1))
    bytes.erase(date + kDate.size(), bytes.find('\n', date + 1) - date - kDate.size());
  return bytes;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.')
        names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

struct Case {
  const char* what;
  std::vector<std::size_t> blocks; // points per block handed to the group
  double xStop;                    // the analysis's x range is [0, xStop]
  int pauseAfter = -1;             // data sent before the end after this block
  int singleValuesAfter = -1;      // values of one vector alone after this block
  bool ends = true;                // the run ends its group
  int aliasAfter = -1;             // an alias vector made after this block
  const char* analysis = "tran";   // a transient's steps vary, a sweep's are even
  std::vector<double> steps = {};  // per block, the x step of its points; 1e-3 when none
  bool digital = false;            // digital nodes' changes come before, between and after the blocks
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class RawStreamingTest : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/results-stream-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    vec_DestroyAllGroups();
    for (const std::string& name : filesIn(folder))
      unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
  }

  // Runs the case into a group whose file is `file`; with `held` the group
  // keeps its values in memory and writes its file at the end.
  void run(const Case& c, const std::string& file, bool held) {
    AnalysisInfo info;
    info.xStop = c.xStop;
    YString group;
    vec_MakeGroup("streamed", c.analysis, &group, 1, info);
    const char* names[] = {"Time", "a", "b"};
    for (int v = 0; v < 3; ++v) {
      int index = -1;
      vec_MakeVector(group, names[v], v == 0 ? 4 : 2, false, v == 0 ? kVecOwnReference : 0, false, &index);
    }
    // Vectors with x values of their own, as digital nodes are: each change
    // comes as values of the x vector alone and of the node alone.
    std::vector<int> nodes; // each node's index, then its x values'
    for (const char* name : {"d", "dn"})
      if (c.digital) {
        int index = -1;
        vec_MakeVector(group, name, 2, false, -1, false, &index);
        nodes.push_back(index);
        nodes.push_back(vec_FindGroup(group)->makeOwnReference(index, "time", 4, false));
      }
    // d changes at every block, dn at every other one.
    const auto change = [&](std::size_t k) {
      for (std::size_t n = 0; n < nodes.size(); n += 2)
        if (n == 0 || k % 2 == 0) {
          const double x = 1e-3 * static_cast<double>(k) + 1e-12;
          const double level = static_cast<double>((k + n / 2) % 2);
          EXPECT_EQ(vec_AppendValues(group, nodes[n + 1], &x, 1), VEC_OK);
          EXPECT_EQ(vec_AppendValues(group, nodes[n], &level, 1), VEC_OK);
        }
    };
    vec_MakeAliasVector(group, "na", "-:a", 2);
    vec_MakeAliasVector(group, "ab", ":a+-:b", 2);
    ASSERT_EQ(vec_InitialiseSimulationGroup(group, file.c_str(), false, held), VEC_OK);
    change(0);
    const PointColumn columns[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}};
    std::size_t point = 0;
    double x = 0.0;
    for (std::size_t k = 0; k < c.blocks.size(); ++k) {
      auto values = std::make_unique<double[]>(c.blocks[k] * 3);
      for (std::size_t p = 0; p < c.blocks[k]; ++p, ++point) {
        values[p * 3] = c.steps.empty() ? 1e-3 * static_cast<double>(point) : x;
        x += c.steps.empty() ? 0.0 : c.steps[k];
        values[p * 3 + 1] = 0.1 * static_cast<double>(point) - 0.3;
        values[p * 3 + 2] = -0.7 * static_cast<double>(point * point);
      }
      ASSERT_EQ(vec_AdoptPoints(group, std::move(values), c.blocks[k], 3, columns, 3), VEC_OK);
      change(k + 1);
      if (static_cast<int>(k) == c.singleValuesAfter) {
        const double lone[] = {5.0, 6.0};
        ASSERT_EQ(vec_AppendValues(group, 1, lone, 2), VEC_OK);
      }
      if (static_cast<int>(k) == c.aliasAfter) {
        ASSERT_EQ(vec_MakeAliasVector(group, "late", ":b+:a", 2), VEC_OK);
      }
      if (static_cast<int>(k) == c.pauseAfter) {
        ASSERT_EQ(vec_DataSent(group, false), VEC_OK);
        paused = body(file);
      }
    }
    if (c.ends) {
      ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
    }
    const ResultGroup& stored = *vec_FindGroup(group);
    values = {stored.vectorValues(1).value(), stored.vectorValues(2).value()};
    for (int node : nodes)
      values.push_back(stored.vectorValues(node).value());
    heldBlocks = 0;
    for (const ValueChunk& chunk : stored.chunks())
      heldBlocks += chunk.layout && chunk.values;
  }

  std::string folder;
  std::string paused;
  std::vector<std::vector<double>> values;
  std::size_t heldBlocks = 0; // blocks of points whose values the group keeps
};

TEST_P(RawStreamingTest, TheFileIsTheOneWrittenAtTheEnd) {
  const Case& c = GetParam();
  const std::string heldFile = folder + "/held.raw";
  const std::string streamedFile = folder + "/streamed.raw";
  run(c, heldFile, true);
  const std::string heldPaused = paused;
  const std::vector<std::vector<double>> heldValues = values;
  run(c, streamedFile, false);
  // Values of a vector of the rows alone stop the stream: the blocks after
  // them stay with the group.
  const std::size_t kept = c.singleValuesAfter < 0 ? 0 : c.blocks.size() - 1 - c.singleValuesAfter;
  EXPECT_EQ(heldBlocks, kept) << "the blocks went to the file";
  EXPECT_EQ(values, heldValues) << "the values are read back where they went to the file";
  EXPECT_EQ(paused, heldPaused) << "data sent before the end";
  EXPECT_EQ(body(streamedFile), body(heldFile));
  // A run that never ends its group and sent no data puts no file at the
  // path: the group's start only checks it.
  const bool written = c.ends || c.pauseAfter >= 0;
  EXPECT_EQ(filesIn(folder).size(), written ? 2u : 0u) << "no partial file is left beside the path";
}

// Vectors asked for together after their blocks went to the file: every
// block is read back once for all of them, and each gets its own values.
TEST(RawStreamingReadBack, ManyVectorsReadEachBlockOnce) {
  char pattern[] = "/tmp/results-readback-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/many.raw";
  constexpr int kVectors = 40;
  const std::size_t blocks[] = {6, 6, 5};
  AnalysisInfo info;
  info.xStop = 16.0;
  YString group;
  vec_MakeGroup("many", "tran", &group, 1, info);
  std::vector<PointColumn> columns;
  for (int v = 0; v < kVectors; ++v) {
    int index = -1;
    vec_MakeVector(group, ("v" + std::to_string(v)).c_str(), v == 0 ? 4 : 2, false,
                   v == 0 ? kVecOwnReference : 0, false, &index);
    columns.push_back({v, static_cast<std::uint32_t>(v), 1});
  }
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, file.c_str(), false), VEC_OK);
  const auto value = [](int v, std::size_t p) { return v == 0 ? double(p) : 100.0 * v + 0.5 * double(p); };
  std::size_t point = 0;
  for (std::size_t count : blocks) {
    auto values = std::make_unique<double[]>(count * kVectors);
    for (std::size_t p = 0; p < count; ++p, ++point)
      for (int v = 0; v < kVectors; ++v)
        values[p * kVectors + static_cast<std::size_t>(v)] = value(v, point);
    ASSERT_EQ(vec_AdoptPoints(group, std::move(values), count, kVectors, columns.data(), columns.size()), VEC_OK);
  }
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  const ResultGroup& stored = *vec_FindGroup(group);
  ASSERT_EQ(stored.chunks().front().values, nullptr) << "the blocks went to the file";

  std::vector<int> all(kVectors);
  for (int v = 0; v < kVectors; ++v)
    all[static_cast<std::size_t>(v)] = v;
  struct Request {
    const char* what;
    std::vector<int> indexes;
  };
  const Request requests[] = {
      {"every vector", all},
      {"some, out of order", {17, 3, 39, 0}},
      {"one asked for twice", {5, 8, 5}},
      {"none", {}},
  };
  // Reading the count takes reads of its own.
  const std::uint64_t start = readCalls();
  const std::uint64_t counting = readCalls() - start;
  for (const Request& r : requests) {
    const std::uint64_t before = readCalls();
    const std::vector<std::vector<double>> got = stored.vectorValues(r.indexes).value();
    const std::uint64_t reads = readCalls() - before - counting;
    EXPECT_LE(reads, r.indexes.empty() ? 0u : std::size(blocks)) << r.what;
    ASSERT_EQ(got.size(), r.indexes.size()) << r.what;
    for (std::size_t k = 0; k < r.indexes.size(); ++k) {
      std::vector<double> expected;
      for (std::size_t p = 0; p < point; ++p)
        expected.push_back(value(r.indexes[k], p));
      EXPECT_EQ(got[k], expected) << r.what << " " << r.indexes[k];
    }
  }
  vec_DestroyAllGroups();
  unlink(file.c_str());
  rmdir(pattern);
}

// A group whose blocks went to its data file, and the file then cut off:
// every reader of its values reports that they cannot be had, none hands
// back a part of them.
TEST(RawStreamingReadBack, ValuesCutOffFromTheFileAreReportedMissing) {
  char pattern[] = "/tmp/results-cutoff-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/cut.raw";
  AnalysisInfo info;
  info.xStart = 0.0;
  info.xStop = 1.0;
  YString group;
  ASSERT_EQ(vec_MakeGroup("cut", "tran", &group, 0, info), VEC_OK);
  int index = -1;
  ASSERT_EQ(vec_MakeVector(group, "time", 4, false, kVecOwnReference, false, &index), VEC_OK);
  ASSERT_EQ(vec_MakeVector(group, "a", 2, false, 0, false, &index), VEC_OK);
  ASSERT_EQ(vec_MakeAliasVector(group, "twice", ":a+:a", 2), VEC_OK);
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, file.c_str(), false), VEC_OK);
  const PointColumn columns[] = {{0, 0, 1}, {1, 1, 1}};
  for (int block = 0; block < 2; ++block) {
    auto values = std::make_unique<double[]>(4);
    for (int p = 0; p < 2; ++p) {
      values[static_cast<std::size_t>(2 * p)] = 0.1 * (2 * block + p);
      values[static_cast<std::size_t>(2 * p + 1)] = 10.0 + (2 * block + p);
    }
    ASSERT_EQ(vec_AdoptPoints(group, std::move(values), 2, 2, columns, 2), VEC_OK);
  }
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  const ResultGroup& stored = *vec_FindGroup(group);
  ASSERT_EQ(stored.chunks().front().values, nullptr) << "the blocks went to the file";
  ASSERT_EQ(stored.vectorValues(1), (std::vector<double>{10, 11, 12, 13}));
  ASSERT_EQ(ftruncate(stored.chunks().front().file->descriptor(), 0), 0);

  const std::string copy = std::string(pattern) + "/copy.raw";
  const int both[] = {0, 1};
  struct Reader {
    const char* what;
    std::function<bool()> reads; // whether the reader says it has the values
  };
  const Reader readers[] = {
      {"one vector", [&] { return stored.vectorValues(1).has_value(); }},
      {"vectors in one pass", [&] { return stored.vectorValues(both).has_value(); }},
      {"a data vector by name",
       [&] {
         std::vector<double> values;
         bool complex = false;
         return vec_EvaluateVector(stored, "a", values, &complex);
       }},
      {"an alias", [&] {
         std::vector<double> values;
         bool complex = false;
         return vec_EvaluateVector(stored, "twice", values, &complex);
       }},
      {"the values through a cache", [&] {
         VectorValueCache cache(stored);
         cache.gather(both);
         return cache.values(1) != nullptr || cache.take(0).has_value();
       }},
      {"a data file written from the group", [&] { return vec_WriteRawFile(stored, copy.c_str()); }},
  };
  for (const Reader& r : readers)
    EXPECT_FALSE(r.reads()) << r.what;
  vec_DestroyAllGroups();
  unlink(copy.c_str());
  unlink(file.c_str());
  rmdir(pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RawStreamingTest,
    ::testing::Values(Case{"one block", {7}, 1e-3 * 7},
                      Case{"block boundaries, count as expected", {4, 4, 1, 3}, 1e-3 * 11},
                      Case{"more points than expected", {3, 9, 120}, 1e-3 * 4},
                      Case{"fewer points than expected", {40, 20, 2}, 1.0},
                      Case{"paused", {5, 5, 5}, 1e-3 * 14, 1},
                      Case{"values of one vector between blocks", {5, 5, 5}, 1e-3 * 14, -1, 0},
                      Case{"never ended", {5, 5}, 1e-3 * 9, -1, -1, false},
                      Case{"an alias made while the run goes on", {5, 5, 5}, 1e-3 * 14, -1, -1, true, 1},
                      Case{"the count outgrows its room again and again", {4, 8, 95, 900}, 1e-3 * 4},
                      Case{"outgrown after a pause", {5, 4, 3, 90}, 1e-3 * 9, 1},
                      Case{"a sweep, count as extrapolated", {4, 4, 4}, 1e-3 * 11, -1, -1, true, -1, "dc"},
                      Case{"a sweep that stops short", {40, 20, 2}, 1.0, -1, -1, true, -1, "dc"},
                      Case{"a sweep that goes on past its stop", {6, 6, 95}, 1e-3 * 11, -1, -1, true, -1, "dc"},
                      // The room is fitted every 256 KB of points (10922 of these): the
                      // rows of the first block go to another file from then on.
                      Case{"outgrown by the refit", {50000, 350000, 10000}, 1e-3 * 9999},
                      // At each block the count guessed from the pace so far has six
                      // digits, five, six again (the rows go back to that file) and
                      // five, the count's length at the end.
                      Case{"the count's length guessed again",
                           {10922, 10922, 10922, 10922},
                           1.0,
                           -1,
                           -1,
                           true,
                           -1,
                           "tran",
                           {8e-6, 1.7e-5, 1e-6, 1e-4}},
                      Case{.what = "digital nodes", .blocks = {4, 4, 1, 3}, .xStop = 1e-3 * 11, .digital = true},
                      Case{.what = "digital nodes, paused",
                           .blocks = {5, 5, 5},
                           .xStop = 1e-3 * 14,
                           .pauseAfter = 1,
                           .digital = true},
                      Case{.what = "digital nodes, the count outgrows its room",
                           .blocks = {4, 8, 95, 900},
                           .xStop = 1e-3 * 4,
                           .digital = true},
                      Case{.what = "digital nodes and values of one vector between blocks",
                           .blocks = {5, 5, 5},
                           .xStop = 1e-3 * 14,
                           .singleValuesAfter = 1,
                           .digital = true},
                      Case{.what = "digital nodes, never ended",
                           .blocks = {5, 5},
                           .xStop = 1e-3 * 9,
                           .ends = false,
                           .digital = true}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

} // namespace
