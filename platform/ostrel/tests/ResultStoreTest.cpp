// The result store: groups and their names, vectors with references and
// segments, alias vectors evaluated from their expressions, and the raw data
// file read back equal to what was stored.
#include "platform/ostrel/ResultStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ostrel/AliasExpression.h"
#include "platform/ostrel/tests/support/RawFileReader.h"

namespace {

// Drives the result store through its vec_ functions and compares what it returns, or what
// readRawFile reads from disk, with literal numbers. The store is reached through free functions
// and outlives a test, so TearDown clears the groups before the next one starts. Most tests begin
// with makeTransient, which gives three vectors of three points, and then go on to aliases, files
// or divisions. The file tests keep one order: fill the group, attach a file with
// vec_InitialiseSimulationGroup, then call vec_DataSent before reading it back.
class ResultStoreTest : public ::testing::Test {
protected:
  void TearDown() override { vec_DestroyAllGroups(); }

  // A transient group with Time (the reference), a voltage and a current.
  YString makeTransient() {
    YString name;
    vec_MakeGroup("rc step", "tran", &name, 7, AnalysisInfo());
    int index = -1;
    // The numbers 4, 2 and 3 are the vector types that the raw file test expects back as "time",
    // "voltage" and "current".
    vec_MakeVector(name, "Time", 4, false, kVecOwnReference, false, &index);
    vec_MakeVector(name, "out", 2, false, 0, false, &index);
    vec_MakeVector(name, "R1#n", 3, false, 0, false, &index);
    const double time[] = {0.0, 1e-3, 2e-3};
    const double out[] = {0.0, 0.632, 0.865};
    const double current[] = {-1e-3, -0.368e-3, -0.135e-3};
    // The indices 0, 1 and 2 follow the order in which the vectors were made above, so a vector
    // inserted earlier would shift them here and in the tests that append more points.
    vec_AppendValues(name, 0, time, 3);
    vec_AppendValues(name, 1, out, 3);
    vec_AppendValues(name, 2, current, 3);
    return name;
  }

  // The process id keeps test runs that go on at the same time from writing to one file.
  std::string path = "/tmp/ostrel-test-" + std::to_string(getpid()) + ".raw";
};

// Both groups get the same title and analysis, so only the store can make their names differ.
// Destroying the current group leaves no current group rather than falling back to the first,
// which must still be found.
TEST_F(ResultStoreTest, GroupsAreNamedAfterTheirAnalysisAndBecomeCurrent) {
  YString first, second;
  vec_MakeGroup("t", "tran", &first, 1, AnalysisInfo());
  vec_MakeGroup("t", "tran", &second, 2, AnalysisInfo());
  EXPECT_NE(first, second);
  EXPECT_EQ(vec_GetCurrentGroupName(), second);
  EXPECT_EQ(vec_DestroyGroup(second, true), VEC_OK);
  EXPECT_EQ(vec_GetCurrentGroupName(), YString());
  EXPECT_EQ(vec_DestroyGroup(second, true), VEC_NO_GROUP);
  EXPECT_NE(vec_FindGroup(first), nullptr);
}

// The sixth argument is the append flag: with it an existing name gives back the index of the
// vector already there, here 1 for "out", and without it the same name is refused.
TEST_F(ResultStoreTest, ExistingVectorsAreAcceptedOnlyWhenAppending) {
  const YString group = makeTransient();
  int index = -1;
  EXPECT_EQ(vec_MakeVector(group, "OUT", 2, false, 0, false, &index), VEC_EXISTS) << "names ignore case";
  EXPECT_EQ(vec_MakeVector(group, "out", 2, false, 0, true, &index), VEC_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(vec_MakeVector(group, "", 2, false, 0, false, &index), VEC_BAD_NAME);
}

// A term is a colon and a name, negated by a leading minus, and terms are joined by plus. The
// Vec('...') form lets a name hold operator characters: "Vec(':a+b') + -:c" gives the two terms
// "a+b" and negated "c", not three. A name without its colon, another operator or an unclosed Vec
// makes the whole text invalid.
TEST_F(ResultStoreTest, AliasExpressionsParse) {
  struct Case {
    const char* text;
    bool valid;
    std::vector<std::pair<std::string, bool>> terms; // name, negated
  } cases[] = {
      {"-:R1#n", true, {{"R1#n", true}}},
      {"-Vec(':R-1#p')", true, {{"R-1#p", true}}},
      {":X1.a+:X1.b", true, {{"X1.a", false}, {"X1.b", false}}},
      {"Vec(':a+b') + -:c", true, {{"a+b", false}, {"c", true}}},
      {":$$zero", true, {{"$$zero", false}}},
      {"R1#n", false, {}},
      {":a*:b", false, {}},
      {"Vec(':a'", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<AliasTerm> terms;
    EXPECT_EQ(vec_ParseAliasExpression(c.text, terms), c.valid) << c.text;
    if (!c.valid)
      continue;
    // This has to stop the test on a mismatch, because the loop below indexes c.terms by the size
    // of terms.
    ASSERT_EQ(terms.size(), c.terms.size()) << c.text;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      EXPECT_EQ(terms[i].name.str(), c.terms[i].first) << c.text;
      EXPECT_EQ(terms[i].negated, c.terms[i].second) << c.text;
    }
  }
}

TEST_F(ResultStoreTest, AliasVectorsAreEvaluatedFromTheirTerms) {
  const YString group = makeTransient();
  vec_MakeAliasVector(group, "R1#p", "-:R1#n", 3);
  vec_MakeAliasVector(group, "sum", ":out+-:R1#n", 2);
  // An alias to a missing vector and one to itself are made here without checking the result; the
  // test expects the failure when they are evaluated. For "loop" that also means the evaluation
  // has to end.
  vec_MakeAliasVector(group, "broken", ":nothing", 2);
  vec_MakeAliasVector(group, "twice", "-:R1#p", 3);
  vec_MakeAliasVector(group, "loop", ":loop", 3);
  const ResultGroup& stored = *vec_FindGroup(group);
  std::vector<double> values;
  // Starts as true so that the false expected below must have been written by the evaluation.
  bool complex = true;
  ASSERT_TRUE(vec_EvaluateVector(stored, "R1#p", values, &complex));
  EXPECT_FALSE(complex);
  // Negation is exact in floating point, so whole vectors can be compared for equality; the sum
  // below may round and is compared with a tolerance.
  EXPECT_EQ(values, (std::vector<double>{1e-3, 0.368e-3, 0.135e-3}));
  ASSERT_TRUE(vec_EvaluateVector(stored, "sum", values, &complex));
  // At point 1 the current is -0.368e-3, and its negated term adds 0.368e-3 to the 0.632 of "out".
  EXPECT_DOUBLE_EQ(values[1], 0.632 + 0.368e-3);
  ASSERT_TRUE(vec_EvaluateVector(stored, "twice", values, &complex)) << "an alias of an alias";
  EXPECT_EQ(values, (std::vector<double>{-1e-3, -0.368e-3, -0.135e-3}));
  EXPECT_FALSE(vec_EvaluateVector(stored, "loop", values, &complex));
  EXPECT_FALSE(vec_EvaluateVector(stored, "broken", values, &complex));
  EXPECT_FALSE(vec_EvaluateVector(stored, "absent", values, &complex));
}

TEST_F(ResultStoreTest, RawFileReadsBackAsStored) {
  const YString group = makeTransient();
  vec_MakeAliasVector(group, "R1#p", "-:R1#n", 3);
  vec_MakeString(group, "Analysis", ".tran 1m 2m");
  // The last argument ties the file to the group, so destroying the group deletes it. A group
  // takes one file only, hence the error from the second call.
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_OK);
  EXPECT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_FILE_ATTACHED);
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);

  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw.title, "rc step");
  EXPECT_EQ(raw.plotName, "Transient Analysis");
  EXPECT_EQ(raw.flags, "real");
  ASSERT_EQ(raw.variables.size(), 4u) << "the string value is no variable";
  EXPECT_EQ(raw.variables[0].name, "Time");
  EXPECT_EQ(raw.variables[0].type, "time");
  EXPECT_EQ(raw.variables[1].type, "voltage");
  EXPECT_EQ(raw.variables[3].name, "R1#p");
  EXPECT_EQ(raw.variables[3].type, "current");
  const ResultGroup& stored = *vec_FindGroup(group);
  for (const StoredVector& vector : stored.vectors)
    EXPECT_EQ(raw[vector.name.str()], vector.values) << vector.name.str();
  // The alias reaches the file as evaluated numbers, so a reader needs no knowledge of its
  // expression.
  EXPECT_EQ(raw["R1#p"], (std::vector<double>{1e-3, 0.368e-3, 0.135e-3}));

  vec_DestroyGroup(group, true);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "a file that goes with its group is deleted with it";
}

// A call with false must leave a file that can be read while the run goes on, and must not close
// the group to further points.
TEST_F(ResultStoreTest, DataSentBeforeTheEndLeaveACompleteFileOfThePointsSoFar) {
  const YString group = makeTransient();
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_OK);
  ASSERT_EQ(vec_DataSent(group, false), VEC_OK);
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw["Time"], (std::vector<double>{0.0, 1e-3, 2e-3}));
  EXPECT_FALSE(vec_FindGroup(group)->finished);

  const double more[] = {3e-3};
  // Each of the three vectors gets the new point, so that they stay equally long at four points.
  for (int index = 0; index < 3; ++index)
    vec_AppendValues(group, index, more, 1);
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw["Time"], (std::vector<double>{0.0, 1e-3, 2e-3, 3e-3}));
  EXPECT_TRUE(vec_FindGroup(group)->finished);
  vec_DestroyGroup(group, true);
}

TEST_F(ResultStoreTest, ComplexAndSteppedGroupsAreMarked) {
  YString group;
  AnalysisInfo info;
  info.multiStepKind = "Stepped";
  vec_MakeGroup("ac", "ac", &group, 1, info);
  int index = -1;
  vec_MakeVector(group, "Frequency", 5, false, kVecOwnReference, false, &index);
  vec_MakeVector(group, "out", 2, true, 0, false, &index);
  const double frequency[] = {1.0, 10.0};
  // A complex vector takes its values as real and imaginary pairs: these four numbers are two
  // points, 1.0-0.5i and 0.25-0.75i, matching the two frequencies.
  const double out[] = {1.0, -0.5, 0.25, -0.75};
  vec_AppendValues(group, 0, frequency, 2);
  vec_AppendValues(group, 1, out, 4);
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), false), VEC_OK);
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw.flags, "complex stepped");
  EXPECT_EQ(raw["Frequency"], (std::vector<double>{1.0, 10.0}));
  // Frequency was stored as real, but in a complex file it reads back with an imaginary part of
  // zero at each point.
  EXPECT_EQ(raw.imaginary[0], (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(raw["out"], (std::vector<double>{1.0, 0.25}));
  EXPECT_EQ(raw.imaginary[1], (std::vector<double>{-0.5, -0.75}));
  vec_DestroyGroup(group, true);
  EXPECT_EQ(access(path.c_str(), F_OK), 0) << "a file the run named stays";
  // The file was attached with false and outlives its group, so the test has to remove it itself.
  std::remove(path.c_str());
}

TEST_F(ResultStoreTest, DivisionsRecordWhereTheirStepStarts) {
  const YString group = makeTransient();
  vec_AddGroupDivision(group, DivisionData("temp", 27, 0, "temp=27"));
  // The group already holds points 0 to 2, so a step that starts now has 3 as its first point.
  EXPECT_EQ(vec_FindGroup(group)->divisions.back().firstPoint, 3u);
  EXPECT_EQ(vec_ComposeDivisionString("freq", 10000.0, 0), YString("freq=10k"));
}

} // namespace
