// Rows written block by block through one writer, as each block comes, are
// the rows written from every block at once, whatever layouts the blocks
// have one after another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/results/RawRows.h"
#include "platform/results/ResultStore.h"

namespace {

// The bytes of the file.
std::string contents(std::FILE* file) {
  std::string bytes(static_cast<std::size_t>(::lseek(fileno(file), 0, SEEK_END)), '\0');
  EXPECT_EQ(::pread(fileno(file), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

// A transient group of the vectors "Time" (its reference), "a" and "b".
YString makeTimeAbGroup() {
  YString group;
  vec_MakeGroup("rows", "tran", &group, 1, AnalysisInfo());
  const char* names[] = {"Time", "a", "b"};
  for (int v = 0; v < 3; ++v) {
    int index = -1;
    vec_MakeVector(group, names[v], 2, false, v == 0 ? kVecOwnReference : 0, false, &index);
  }
  return group;
}

TEST(BlockRowWriter, BlockByBlockIsEveryBlockAtOnce) {
  using Columns = std::vector<PointColumn>;
  const Columns inOrder = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}};
  const Columns shuffled = {{2, 0, 1}, {0, 1, 1}, {1, 2, 1}};
  const Columns wider = {{1, 0, 1}, {0, 2, 1}, {2, 3, 1}};
  struct Case {
    const char* what;
    std::vector<Columns> layouts; // one block of two points each
    const char* alias;            // an alias vector's expression, or none
  };
  const Case cases[] = {
      {"one layout, no alias", {inOrder, inOrder, inOrder}, nullptr},
      {"one layout, a negated vector", {inOrder, inOrder}, "-:a"},
      {"layouts that change back and forth", {inOrder, shuffled, inOrder, wider, wider}, "-:b"},
      {"a sum of terms", {shuffled, inOrder, wider}, ":a+-:b"},
  };
  for (const Case& c : cases) {
    const YString group = makeTimeAbGroup();
    if (c.alias)
      vec_MakeAliasVector(group, "alias", c.alias, 2);
    const ResultGroup& stored = *vec_FindGroup(group);
    std::vector<RawFileVariable> variables = collectVariables(stored, stored.referenceVector());
    AliasTable table;
    std::vector<std::uint32_t> aliasNodes;
    ASSERT_TRUE(fromBlocks(stored, variables, table, aliasNodes)) << c.what;
    std::FILE* byBlock = std::tmpfile();
    std::FILE* whole = std::tmpfile();
    ASSERT_TRUE(byBlock && whole);
    BlockRowWriter rows;
    double value = 0.5;
    for (const Columns& columns : c.layouts) {
      std::uint32_t width = 0;
      for (const PointColumn& column : columns)
        width = std::max(width, column.offset + 1);
      std::vector<double> points(2 * width, -99.0);
      for (std::size_t p = 0; p < 2; ++p)
        for (const PointColumn& column : columns)
          points[p * width + column.offset] = value += 1.25;
      ASSERT_EQ(vec_AppendPoints(group, points.data(), 2, width, columns.data(), columns.size()), VEC_OK) << c.what;
      ASSERT_TRUE(rows.write(fileno(byBlock), stored, stored.chunks().size() - 1, variables, table, aliasNodes,
                             false))
          << c.what;
    }
    ASSERT_TRUE(writeFromBlocks(fileno(whole), stored, 0, variables, table, aliasNodes, false)) << c.what;
    const std::string expected = contents(whole);
    EXPECT_EQ(expected.size(), c.layouts.size() * 2 * variables.size() * sizeof(double)) << c.what;
    EXPECT_EQ(contents(byBlock), expected) << c.what;
    std::fclose(byBlock);
    std::fclose(whole);
    vec_DestroyAllGroups();
  }
}

// A vector with x values of its own has its values apart from the points:
// the rows are those of the point blocks alone, whatever blocks of its
// values and x values come between them.
TEST(BlockRowWriter, ValuesOfAVectorWithItsOwnXValuesStayOutOfTheRows) {
  const YString group = makeTimeAbGroup();
  int digital = -1;
  ASSERT_EQ(vec_MakeVector(group, "d", 23, false, -1, false, &digital), VEC_OK);
  ResultGroup& stored = *vec_FindGroup(group);
  const int xs = stored.makeOwnReference(digital, "Time", 4, false);
  const PointColumn columns[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}};
  const double first[] = {0.0, 1.0, 2.0, 1e-9, 3.0, 4.0};
  const double second[] = {2e-9, 5.0, 6.0};
  const double levels[] = {0.0, 0.0, 1.0};
  const double times[] = {0.0, 1.5e-9, 1.501e-9};
  ASSERT_EQ(vec_AppendPoints(group, first, 2, 3, columns, 3), VEC_OK);
  ASSERT_EQ(vec_AppendValues(group, digital, levels, 3), VEC_OK);
  ASSERT_EQ(vec_AppendValues(group, xs, times, 3), VEC_OK);
  ASSERT_EQ(vec_AppendPoints(group, second, 1, 3, columns, 3), VEC_OK);
  std::vector<RawFileVariable> variables = collectVariables(stored, stored.referenceVector());
  ASSERT_EQ(variables.size(), 3u);
  AliasTable table;
  std::vector<std::uint32_t> aliasNodes;
  ASSERT_TRUE(fromBlocks(stored, variables, table, aliasNodes));
  std::FILE* file = std::tmpfile();
  ASSERT_TRUE(file);
  ASSERT_TRUE(writeFromBlocks(fileno(file), stored, 0, variables, table, aliasNodes, false));
  const std::string bytes = contents(file);
  std::fclose(file);
  std::vector<double> rows(bytes.size() / sizeof(double));
  std::memcpy(rows.data(), bytes.data(), bytes.size());
  EXPECT_EQ(rows, (std::vector<double>{0.0, 1.0, 2.0, 1e-9, 3.0, 4.0, 2e-9, 5.0, 6.0}));
  vec_DestroyAllGroups();
}

// The alias columns of the rows are the values the evaluation of the whole
// alias vector gives, bit for bit, signed zeros and infinities too, and NaN
// where it gives NaN (arithmetic leaves a NaN's sign and payload open, and an
// optimiser may turn a + -b into a - b): for a group whose aliases are all
// single terms (written in runs over side-by-side vectors: here of three and
// of two) and for one with a sum among them.
TEST(BlockRowWriter, AliasColumnsAreTheEvaluatedAliases) {
  const double values[] = {0.0, -0.0, 1.5, -2.5, 4.9e-324, -HUGE_VAL, HUGE_VAL, std::nan("")};
  const std::vector<const char*> cases[] = {{"-:Time", "-:a", "-:b", ":a", ":b"}, {"-:a", ":a+-:b", ":b"}};
  const std::size_t count = std::size(values);
  std::vector<double> points;
  for (std::size_t p = 0; p < count * count; ++p)
    points.insert(points.end(), {static_cast<double>(p), values[p / count], values[p % count]});
  const PointColumn columns[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}};
  for (const std::vector<const char*>& aliases : cases) {
    const YString group = makeTimeAbGroup();
    for (std::size_t a = 0; a < aliases.size(); ++a)
      vec_MakeAliasVector(group, ("alias" + std::to_string(a)).c_str(), aliases[a], 2);
    ASSERT_EQ(vec_AppendPoints(group, points.data(), count * count, 3, columns, 3), VEC_OK);
    const ResultGroup& stored = *vec_FindGroup(group);
    std::vector<RawFileVariable> variables = collectVariables(stored, stored.referenceVector());
    AliasTable table;
    std::vector<std::uint32_t> aliasNodes;
    ASSERT_TRUE(fromBlocks(stored, variables, table, aliasNodes));
    ASSERT_EQ(variables.size(), 3 + aliases.size());
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeFromBlocks(fileno(file), stored, 0, variables, table, aliasNodes, false));
    const std::string bytes = contents(file);
    std::fclose(file);
    ASSERT_EQ(bytes.size(), count * count * variables.size() * sizeof(double));
    for (std::size_t a = 0; a < aliases.size(); ++a) {
      std::vector<double> expected;
      bool isComplex = true;
      ASSERT_TRUE(vec_EvaluateVector(stored, ("alias" + std::to_string(a)).c_str(), expected, &isComplex))
          << aliases[a];
      ASSERT_EQ(expected.size(), count * count) << aliases[a];
      for (std::size_t p = 0; p < count * count; ++p) {
        std::uint64_t written = 0, evaluated = 0;
        std::memcpy(&written, bytes.data() + (p * variables.size() + 3 + a) * sizeof(double), sizeof written);
        std::memcpy(&evaluated, &expected[p], sizeof evaluated);
        if (std::isnan(expected[p])) {
          EXPECT_TRUE(std::isnan(std::bit_cast<double>(written))) << aliases[a] << " at a = " << points[3 * p + 1]
                                                                  << ", b = " << points[3 * p + 2];
          continue;
        }
        EXPECT_EQ(written, evaluated) << aliases[a] << " at a = " << points[3 * p + 1]
                                      << ", b = " << points[3 * p + 2];
      }
    }
    vec_DestroyAllGroups();
  }
}

// Every alias term names the vector that the group's name index holds under
// that name, however the writer finds it: terms a step apart, a name in other
// letter case, a broken step, a vector's own reference named like an indexed
// vector just where the step lands (the index does not hold it), a name no
// vector has (no variable then), and an inner alias.
TEST(BlockRowWriter, AliasTermsNameTheIndexedVectors) {
  YString group;
  vec_MakeGroup("terms", "tran", &group, 1, AnalysisInfo());
  const char* names[] = {"Time", "v1", "v2", "v3", "v4", "v5"};
  for (int v = 0; v < 6; ++v) {
    int index = -1;
    ASSERT_EQ(vec_MakeVector(group, names[v], 2, false, v == 0 ? kVecOwnReference : 0, false, &index), VEC_OK);
  }
  ResultGroup& stored = *vec_FindGroup(group);
  ASSERT_EQ(stored.makeOwnReference(5, "v2", 2, false), 6);
  constexpr int kInnerAliasOfV1 = -1, kNoVariable = -2;
  const struct {
    const char* expression;
    int firstTerm; // the stored vector of the first term
  } cases[] = {
      {":v1", 1}, {":v2", 2}, {":v3", 3}, {"-:V4", 4}, {":v5", 5}, {":v2", 2}, {":v5+:v3", 5}, {":v1", 1},
      {":nothing", kNoVariable}, {":alias0", kInnerAliasOfV1}, {"-:Time", 0},
  };
  for (std::size_t a = 0; a < std::size(cases); ++a)
    ASSERT_EQ(vec_MakeAliasVector(group, ("alias" + std::to_string(a)).c_str(), cases[a].expression, 2), VEC_OK);
  std::vector<RawFileVariable> variables = collectVariables(stored, stored.referenceVector());
  AliasTable table;
  std::vector<std::uint32_t> aliasNodes;
  ASSERT_TRUE(fromBlocks(stored, variables, table, aliasNodes));
  std::vector<int> firstTerms(std::size(cases), kNoVariable);
  for (std::size_t k = 0, node = 0; k < variables.size(); ++k) {
    if (!variables[k].alias)
      continue;
    const AliasTable::Term& first = table.terms[table.start[aliasNodes[node++]]];
    const bool inner = first.source < 0 && table.terms[table.start[static_cast<std::uint32_t>(~first.source)]].source == 1;
    firstTerms[static_cast<std::size_t>(variables[k].index)] = inner ? kInnerAliasOfV1 : first.source;
  }
  for (std::size_t a = 0; a < std::size(cases); ++a)
    EXPECT_EQ(firstTerms[a], cases[a].firstTerm) << a << " " << cases[a].expression;
  vec_DestroyAllGroups();
}

} // namespace
