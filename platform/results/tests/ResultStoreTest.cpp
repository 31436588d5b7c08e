// The result store: groups and their names, vectors with references and
// segments, alias vectors evaluated from their expressions, and the raw data
// file read back equal to what was stored.
#include "platform/results/ResultStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/results/AliasExpression.h"
#include "platform/results/tests/support/RawFileReader.h"

namespace {

// Fixture for tests of a store that is reached by group name through free functions and outlives a
// single test. Groups therefore have to be torn down after each test, or one test's groups and
// current group would show up in the next.
class ResultStoreTest : public ::testing::Test {
protected:
  void TearDown() override { vec_DestroyAllGroups(); }

  // A transient group with Time (the reference), a voltage and a current.
  YString makeTransient() {
    YString name;
    // The store makes up the group's name and writes it to the third argument. That name, not the
    // title "rc step", is what later calls take. The title comes back as the raw file's title, and
    // "tran" as its plot name.
    vec_MakeGroup("rc step", "tran", &name, 7, AnalysisInfo());
    int index = -1;
    // Vectors are numbered in the order they are made, so Time is 0, out is 1 and R1#n is 2, and
    // the appends below can use those numbers directly. The number after the name sets the
    // variable's type in the raw file: 4 reads back as time, 2 as voltage and 3 as current.
    vec_MakeVector(name, "Time", 4, false, kVecOwnReference, false, &index);
    vec_MakeVector(name, "out", 2, false, 0, false, &index);
    vec_MakeVector(name, "R1#n", 3, false, 0, false, &index);
    const double time[] = {0.0, 1e-3, 2e-3};
    const double out[] = {0.0, 0.632, 0.865};
    const double current[] = {-1e-3, -0.368e-3, -0.135e-3};
    vec_AppendValues(name, 0, time, 3);
    vec_AppendValues(name, 1, out, 3);
    vec_AppendValues(name, 2, current, 3);
    return name;
  }

  // The process id keeps test processes running side by side from writing to the same file. Within
  // one process every test gets the same path, so a test that writes here must also see to it that
  // the file is gone at its end.
  std::string path = "/tmp/results-test-" + std::to_string(getpid()) + ".raw";
};

TEST_F(ResultStoreTest, GroupsAreNamedAfterTheirAnalysisAndBecomeCurrent) {
  YString first, second;
  vec_MakeGroup("t", "tran", &first, 1, AnalysisInfo());
  vec_MakeGroup("t", "tran", &second, 2, AnalysisInfo());
  // Same title and same analysis still have to give two names, since a name is the only handle a
  // caller holds on its group.
  EXPECT_NE(first, second);
  EXPECT_EQ(vec_GetCurrentGroupName(), second);
  EXPECT_EQ(vec_DestroyGroup(second, true), VEC_OK);
  // Destroying the current group leaves no current group at all: the store does not fall back to
  // the first one, although that still exists, as the last check shows.
  EXPECT_EQ(vec_GetCurrentGroupName(), YString());
  EXPECT_EQ(vec_DestroyGroup(second, true), VEC_NO_GROUP);
  EXPECT_NE(vec_FindGroup(first), nullptr);
}

TEST_F(ResultStoreTest, ExistingVectorsAreAcceptedOnlyWhenAppending) {
  const YString group = makeTransient();
  int index = -1;
  EXPECT_EQ(vec_MakeVector(group, "OUT", 2, false, 0, false, &index), VEC_EXISTS) << "names ignore case";
  // The sixth argument asks for appending. With it an existing name is accepted and the index of
  // the vector already there comes back, here 1 for out; without it the same name is refused, as
  // above.
  EXPECT_EQ(vec_MakeVector(group, "out", 2, false, 0, true, &index), VEC_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(vec_MakeVector(group, "", 2, false, 0, false, &index), VEC_BAD_NAME);
}

TEST_F(ResultStoreTest, VectorsAndItemsShareOneNameSpaceAtAnySize) {
  const YString group = makeTransient();
  int index = -1;
  // Enough names that both indexes grow past their first size.
  for (int k = 0; k < 200; ++k) {
    const std::string n = std::to_string(k);
    // The group already holds three vectors, so v0 gets index 3 and vK gets index 3 + K. The
    // lookup of V117 further down relies on this.
    ASSERT_EQ(vec_MakeVector(group, YString("v" + n), 2, false, 0, false, &index), VEC_OK);
    ASSERT_EQ(vec_MakeAliasVector(group, YString("a" + n), YString("-:v" + n), 2), VEC_OK);
  }
  ResultGroup& stored = *vec_FindGroup(group);
  // Room made once names are held indexes them again, in a larger table.
  stored.reserveVectors(5000, 100000);
  // Expected results per name, looked up without regard to case. OUT and V117 are vectors: a
  // string of that name is refused, but appending finds the vector. A199 is an alias item, so even
  // appending is refused.
  struct Case {
    const char* name;
    int asString; // adding a string item of that name
    int asVector; // adding a vector of that name, appending
  } cases[] = {{"OUT", VEC_EXISTS, VEC_OK},
               {"V117", VEC_EXISTS, VEC_OK},
               {"A199", VEC_EXISTS, VEC_EXISTS},
               {"a200", VEC_OK, VEC_EXISTS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of the three calls matters for a200, which is free at first. The string is
    // accepted and takes the name, so the alias and the vector tried after it must both be
    // refused.
    EXPECT_EQ(vec_MakeString(group, c.name, "text"), c.asString);
    EXPECT_EQ(vec_MakeAliasVector(group, c.name, "-:out", 2), VEC_EXISTS);
    EXPECT_EQ(vec_MakeVector(group, c.name, 2, false, 0, true, &index), c.asVector) << "an item is no vector";
  }
  EXPECT_EQ(stored.findVector(std::string_view("V117")), 3 + 117);
  ASSERT_TRUE(stored.findItem(std::string_view("A42")).has_value());
  // The lookup ignores case, but the expression comes back as it was written, with its small v.
  EXPECT_EQ(stored.findItem(std::string_view("A42"))->text, "-:v42");
  EXPECT_FALSE(stored.findItem(std::string_view("V42")).has_value());
}

TEST_F(ResultStoreTest, VectorNamesReadBackByIndexAsMade) {
  const YString group = makeTransient();
  ResultGroup& stored = *vec_FindGroup(group);
  // Names of many lengths, every third vector with x values of its own
  // named as the group's reference, so that names of both kinds of vector
  // interleave while their list grows.
  std::vector<std::string> made = {"Time", "out", "R1#n"};
  for (int k = 0; k < 300; ++k) {
    // The run of x's grows from 0 to 39 and starts again, giving names from 2 characters (n0) to
    // 43 (k = 239, for example). The number at the end keeps them distinct, so each can be looked
    // up by name below.
    const std::string name = "n" + std::string(static_cast<std::size_t>(k % 40), 'x') + std::to_string(k);
    int index = -1;
    ASSERT_EQ(stored.makeVector(name, 2, false, 0, false, &index), VEC_OK);
    made.push_back(name);
    if (k % 3 == 0) {
      // The x values become a vector of their own, placed right after the one they belong to: n0
      // is at index 3 and its "time" at 4. The list of expected names grows in the same order, and
      // ends at 3 + 300 + 100 = 403 entries.
      stored.makeOwnReference(index, "time", 4, false);
      made.push_back("time");
    }
  }
  ASSERT_EQ(stored.vectors.size(), made.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(made[i]);
    EXPECT_EQ(stored.vectorName(i), made[i]);
    // The same name is also read as a C string, which checks that it ends where it should and does
    // not run on into a neighbouring name.
    EXPECT_STREQ(stored.vectorNameText(i), made[i].c_str());
    std::string upper = made[i];
    // The character is taken as unsigned char because std::toupper is undefined for negative
    // values, which a plain char may hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The x vectors share the name "time", and a lookup of that name gives the group's reference
    // at index 0. Comparing them with their own index would fail, so they are left out here.
    if (!stored.vectors[i].ownReference) {
      EXPECT_EQ(stored.findVector(std::string_view(upper)), static_cast<int>(i));
    }
  }
  EXPECT_EQ(stored.findVector(std::string_view("TIME")), 0) << "x values of one vector are not found by name";
}

TEST_F(ResultStoreTest, AliasExpressionsParse) {
  struct Case {
    const char* text;
    bool valid;
    // Terms are expected in the order they are written, each with its own sign. The quoted Vec
    // form is needed for names that hold an operator: Vec(':a+b') is the single name a+b, while
    // :X1.a+:X1.b is two terms.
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
    // A fresh list for each case, so that terms of an earlier expression cannot be counted with
    // those of this one.
    std::vector<AliasTerm> terms;
    EXPECT_EQ(vec_ParseAliasExpression(c.text, terms), c.valid) << c.text;
    // For a refused expression only the result counts; what the parser may have left in the list
    // is not checked.
    if (!c.valid)
      continue;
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
  // Two aliases that cannot be evaluated: this one names a vector the group does not have, and
  // "loop" below names itself. Both have to end in a plain false, the second without recursing for
  // ever.
  vec_MakeAliasVector(group, "broken", ":nothing", 2);
  vec_MakeAliasVector(group, "twice", "-:R1#p", 3);
  vec_MakeAliasVector(group, "loop", ":loop", 3);
  const ResultGroup& stored = *vec_FindGroup(group);
  std::vector<double> values;
  // Starts as true so that the check for false after the first evaluation proves the flag was
  // written, not just left alone.
  bool complex = true;
  ASSERT_TRUE(vec_EvaluateVector(stored, "R1#p", values, &complex));
  EXPECT_FALSE(complex);
  // Exact comparison is right here because negating a double does not round. The sum below is
  // compared with EXPECT_DOUBLE_EQ, which allows for rounding: at point 1 it is 0.632 + 0.000368 =
  // 0.632368.
  EXPECT_EQ(values, (std::vector<double>{1e-3, 0.368e-3, 0.135e-3}));
  ASSERT_TRUE(vec_EvaluateVector(stored, "sum", values, &complex));
  EXPECT_DOUBLE_EQ(values[1], 0.632 + 0.368e-3);
  ASSERT_TRUE(vec_EvaluateVector(stored, "twice", values, &complex)) << "an alias of an alias";
  // twice negates R1#p, which itself negates R1#n, so the values of R1#n come back unchanged.
  EXPECT_EQ(values, (std::vector<double>{-1e-3, -0.368e-3, -0.135e-3}));
  EXPECT_FALSE(vec_EvaluateVector(stored, "loop", values, &complex));
  EXPECT_FALSE(vec_EvaluateVector(stored, "broken", values, &complex));
  EXPECT_FALSE(vec_EvaluateVector(stored, "absent", values, &complex));
}

TEST_F(ResultStoreTest, RawFileReadsBackAsStored) {
  const YString group = makeTransient();
  vec_MakeAliasVector(group, "R1#p", "-:R1#n", 3);
  vec_MakeString(group, "Analysis", ".tran 1m 2m");
  // The last argument ties the file to the group, so that destroying the group deletes the file. A
  // group takes one data file only: the second call is refused even though it names the same path.
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_OK);
  EXPECT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_FILE_ATTACHED);
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);

  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw.title, "rc step");
  EXPECT_EQ(raw.plotName, "Transient Analysis");
  EXPECT_EQ(raw.flags, "real");
  // Three vectors and the alias R1#p make four variables, the alias after the vectors. The
  // "Analysis" string is an item of the group too, but has no values per point.
  ASSERT_EQ(raw.variables.size(), 4u) << "the string value is no variable";
  EXPECT_EQ(raw.variables[0].name, "Time");
  EXPECT_EQ(raw.variables[0].type, "time");
  EXPECT_EQ(raw.variables[1].type, "voltage");
  EXPECT_EQ(raw.variables[3].name, "R1#p");
  EXPECT_EQ(raw.variables[3].type, "current");
  const ResultGroup& stored = *vec_FindGroup(group);
  for (std::size_t i = 0; i < stored.vectors.size(); ++i)
    EXPECT_EQ(raw[std::string(stored.vectorName(i))], stored.vectorValues(static_cast<int>(i))) << i;
  EXPECT_EQ(raw["R1#p"], (std::vector<double>{1e-3, 0.368e-3, 0.135e-3}));

  vec_DestroyGroup(group, true);
  // access returns 0 when the path exists, so any other result here means the file is gone.
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "a file that goes with its group is deleted with it";
}

TEST_F(ResultStoreTest, DataSentBeforeTheEndLeaveACompleteFileOfThePointsSoFar) {
  const YString group = makeTransient();
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_OK);
  // False says that more points will follow: the file is written with the three points there are,
  // and the group stays open for further values.
  ASSERT_EQ(vec_DataSent(group, false), VEC_OK);
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw["Time"], (std::vector<double>{0.0, 1e-3, 2e-3}));
  EXPECT_FALSE(vec_FindGroup(group)->finished);

  const double more[] = {3e-3};
  // Every vector gets the new value, so that all three still have the same number of points when
  // the file is written again.
  for (int index = 0; index < 3; ++index)
    vec_AppendValues(group, index, more, 1);
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  ASSERT_TRUE(readRawFile(path, raw));
  // The second file holds the earlier points as well as the new one, so sending data again gives
  // the complete result and not just what was added.
  EXPECT_EQ(raw["Time"], (std::vector<double>{0.0, 1e-3, 2e-3, 3e-3}));
  EXPECT_TRUE(vec_FindGroup(group)->finished);
  vec_DestroyGroup(group, true);
}

// Setting up the group checks the data file's path without touching it: the
// results of an earlier run stay whole until the new file replaces them.
TEST_F(ResultStoreTest, TheEarlierDataFileStaysUntilTheNewOneReplacesIt) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the group is set up.
  std::ofstream(path) << "earlier results";
  const YString group = makeTransient();
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), false), VEC_OK);
  // Opened after the group took the path and before any data are sent. This is the moment at which
  // a set-up that created or emptied the file would be noticed.
  std::ifstream earlier(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier results");
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw["Time"], (std::vector<double>{0.0, 1e-3, 2e-3}));
  // The file was attached with false and so does not go with its group; the test has to remove it
  // itself.
  std::remove(path.c_str());
}

// Paths no data file can be put at are refused, a pipe without being opened:
// a writer would wait for its reader, which would see an empty file.
TEST_F(ResultStoreTest, PathsThatCannotHoldADataFileAreRefused) {
  const std::string pipe = path + ".pipe";
  // Must succeed for the test to mean anything: without the pipe the path would name a new file in
  // a folder that exists, which is no reason to refuse it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A pipe, a folder and a file in a folder that does not exist. Each path is tried on a new
  // group, so that no result depends on what an earlier attempt left in a group.
  for (const std::string& refused : {pipe, std::string("/tmp"), std::string("/no/such/folder/out.raw")})
    EXPECT_EQ(vec_InitialiseSimulationGroup(makeTransient(), refused.c_str(), false), VEC_CANNOT_WRITE) << refused;
  std::remove(pipe.c_str());
}

TEST_F(ResultStoreTest, ComplexAndSteppedGroupsAreMarked) {
  YString group;
  AnalysisInfo info;
  // Shows up in the file as the word "stepped" in its flags, next to "complex", which comes from
  // the vector out.
  info.multiStepKind = "Stepped";
  vec_MakeGroup("ac", "ac", &group, 1, info);
  int index = -1;
  vec_MakeVector(group, "Frequency", 5, false, kVecOwnReference, false, &index);
  vec_MakeVector(group, "out", 2, true, 0, false, &index);
  const double frequency[] = {1.0, 10.0};
  // Complex values are stored as pairs of real and imaginary part: the two points are (1.0, -0.5)
  // and (0.25, -0.75). The count given when appending is that of doubles, hence 4 for two points.
  const double out[] = {1.0, -0.5, 0.25, -0.75};
  vec_AppendValues(group, 0, frequency, 2);
  vec_AppendValues(group, 1, out, 4);
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), false), VEC_OK);
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw.flags, "complex stepped");
  EXPECT_EQ(raw["Frequency"], (std::vector<double>{1.0, 10.0}));
  // One complex vector makes the whole file complex, so the real Frequency is written with
  // imaginary parts too, which are zero. The imaginary lists are indexed by the variable's place
  // in the file.
  EXPECT_EQ(raw.imaginary[0], (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(raw["out"], (std::vector<double>{1.0, 0.25}));
  EXPECT_EQ(raw.imaginary[1], (std::vector<double>{-0.5, -0.75}));
  vec_DestroyGroup(group, true);
  // Attached with false, the file outlives its group, the opposite of what the raw file test
  // checks.
  EXPECT_EQ(access(path.c_str(), F_OK), 0) << "a file the run named stays";
  std::remove(path.c_str());
}

TEST_F(ResultStoreTest, DivisionsRecordWhereTheirStepStarts) {
  const YString group = makeTransient();
  vec_AddGroupDivision(group, DivisionData("temp", 27, 0, "temp=27"));
  // Three points are stored, at 0 to 2, so the new step starts at point 3, the next one to arrive.
  EXPECT_EQ(vec_FindGroup(group)->divisions.back().firstPoint, 3u);
  EXPECT_EQ(vec_ComposeDivisionString("freq", 10000.0, 0), YString("freq=10k"));
}

// The data file's bytes after its date line.
std::string rawFileBody(const std::string& path) {
  // Read in binary mode, so that the comparison sees the bytes as they are in the file. The date
  // line is cut off because two files written at different times may differ there; what comes
  // before it, if anything, goes too.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t date = bytes.find("Date:");
  return date == std::string::npos ? bytes : bytes.substr(bytes.find('\n', date));
}

// Blocks of whole points and the same values handed vector by vector give
// the same data file, byte for byte: written from the blocks as they are,
// gathered from them in another column order, or from whole vectors.
TEST_F(ResultStoreTest, DataFilesFromBlocksOfPointsEqualThoseFromWholeVectors) {
  struct Case {
    const char* what;
    bool complex;    // "a" and "b" complex; "c" stays real
    bool reversed;   // columns in the reverse of the store's order
    bool aliases;
    bool secondLayout; // the second block reverses the columns of the first
    bool mixedAlias;   // an alias of real and complex terms
  } cases[] = {
      {"in store order", false, false, false, false, false},
      {"in store order, aliases", false, false, true, false, false},
      {"reversed, aliases", false, true, true, false, false},
      {"two layouts", false, false, true, true, false},
      {"complex", true, false, true, false, false},
      {"complex, reversed", true, true, true, true, false},
      {"complex, mixed alias", true, false, true, false, true},
  };
  // Enough points that a data file's rows go out in several batches.
  constexpr std::size_t kPoints = 700;
  const char* names[] = {"Time", "a", "b", "c"};
  for (const Case& c : cases) {
    const bool complexOf[] = {false, c.complex, c.complex, false};
    // values[v]: the stored values of vector v, pairs for complex ones.
    std::vector<std::vector<double>> values(4);
    // Values are laid down point by point, so a complex vector ends up as a run of pairs. The real
    // parts differ for every vector and point, and a column or row put in the wrong place shows:
    // for a at point 2 the value is 0.1 * 15 - 0.3 = 1.2.
    for (std::size_t p = 0; p < kPoints; ++p)
      for (std::size_t v = 0; v < 4; ++v) {
        values[v].push_back(v == 0 ? 1e-3 * static_cast<double>(p) : 0.1 * static_cast<double>(p * 7 + v) - 0.3);
        if (complexOf[v])
          values[v].push_back(-0.01 * static_cast<double>(p + v) / 3.0);
      }
    // First the body of the file made from blocks, then that of the file made from whole vectors.
    std::string bodies[2];
    for (int wayIndex = 0; wayIndex < 2; ++wayIndex) {
      const bool blocks = wayIndex == 0;
      YString group;
      vec_MakeGroup(c.what, c.complex ? "ac" : "tran", &group, 1, AnalysisInfo());
      for (int v = 0; v < 4; ++v) {
        int index = -1;
        vec_MakeVector(group, names[v], v == 0 ? 4 : 2, complexOf[v], v == 0 ? kVecOwnReference : 0, false, &index);
      }
      if (c.aliases) {
        vec_MakeAliasVector(group, "na", "-:a", 2);
        // A small chain: abc uses ab, which uses a and b. Aliases thus have to be worked out
        // through other aliases when the file is written from blocks, just as from whole vectors.
        vec_MakeAliasVector(group, "ab", ":a+-:b", 2);
        vec_MakeAliasVector(group, "abc", "-:ab+:b", 2);
        // Cannot be evaluated, and must be left out of the file without spoiling it: the variable
        // count below does not include it.
        vec_MakeAliasVector(group, "broken", ":nothing", 2);
        if (c.mixedAlias)
          vec_MakeAliasVector(group, "ac", ":a+:c", 2);
      }
      if (blocks) {
        // Each entry is first point, number of points and whether the columns are reversed: 3
        // points, then the other 697. Comparing the two flags with != turns the second block round
        // relative to the first, whichever way that one ran.
        for (const auto& [first, count, reversed] :
             {std::tuple<std::size_t, std::size_t, bool>{0, 3, c.reversed},
              {3, kPoints - 3, c.reversed != c.secondLayout}}) {
          std::vector<PointColumn> columns;
          std::uint32_t width = 0;
          for (int k = 0; k < 4; ++k) {
            const int v = reversed ? 3 - k : k;
            // A column is a vector's index, its offset within the point and its width in doubles.
            // With complex and reversed this gives c at 0, b at 1, a at 3 and Time at 5, so a
            // point is 6 doubles wide.
            columns.push_back(PointColumn{v, width, complexOf[v] ? 2u : 1u});
            width += columns.back().width;
          }
          std::vector<double> points;
          for (std::size_t p = first; p < first + count; ++p)
            for (const PointColumn& column : columns)
              for (std::uint32_t w = 0; w < column.width; ++w)
                points.push_back(values[static_cast<std::size_t>(column.vectorIndex)][p * column.width + w]);
          ASSERT_EQ(vec_AppendPoints(group, points.data(), count, width, columns.data(), columns.size()), VEC_OK);
        }
      } else {
        for (int v = 0; v < 4; ++v)
          vec_AppendValues(group, v, values[static_cast<std::size_t>(v)].data(), values[static_cast<std::size_t>(v)].size());
      }
      const ResultGroup& stored = *vec_FindGroup(group);
      // Checked before the file is written, so that a fault in storing the blocks can be told from
      // one in writing them.
      for (int v = 0; v < 4; ++v)
        EXPECT_EQ(stored.vectorValues(v), values[static_cast<std::size_t>(v)]) << c.what << " " << names[v];
      ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_OK);
      ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
      bodies[wayIndex] = rawFileBody(path);
      // Reading back one of the two files is enough, since the comparison of the bodies ties the
      // other to it.
      if (!blocks) {
        RawFileContents raw;
        ASSERT_TRUE(readRawFile(path, raw));
        // Four vectors and the aliases na, ab and abc make 7; the mixed alias adds one more, the
        // bool counting as 1.
        EXPECT_EQ(raw.variables.size(), c.aliases ? 7u + c.mixedAlias : 4u) << c.what;
        // abc = -(a - b) + b, each sum from zero as the evaluation adds it.
        const std::size_t at = c.complex ? 4 : 2;
        if (c.aliases) {
          // The expected value is computed in the same order as the evaluation, starting from 0.0,
          // because another order could round differently and the comparison is exact. With a =
          // 1.2 and b = 1.3 at point 2 it comes to about 1.4. For complex vectors index 4 is the
          // real part of point 2.
          EXPECT_EQ(raw["abc"][2], -(0.0 + values[1][at] + -values[2][at]) + values[2][at]) << c.what;
        }
      }
      // Deletes the file as well, so the next round cannot read a file left by this one.
      vec_DestroyGroup(group, true);
    }
    EXPECT_EQ(bodies[0], bodies[1]) << c.what;
  }
}

TEST_F(ResultStoreTest, RowsWiderThanTheWriteBufferEqualThoseFromWholeVectors) {
  struct Case {
    const char* what;
    bool complex;  // every data vector but the reference complex
    bool reversed; // columns in the reverse of the store's order: rows are gathered
  } cases[] = {
      {"real, store order", false, false},
      {"real, reversed", false, true},
      {"complex, store order", true, false},
      {"complex, reversed", true, true},
  };
  // More values per row than the writer buffers at once, in data and in
  // aliases (negations, and sums over negations), so that a row goes out in
  // several runs of variables.
  constexpr int kVectors = 6000;
  constexpr std::size_t kPoints = 3;
  for (const Case& c : cases) {
    const std::uint32_t width = c.complex ? 2u : 1u;
    std::string bodies[2];
    for (int wayIndex = 0; wayIndex < 2; ++wayIndex) {
      const bool blocks = wayIndex == 0;
      YString group;
      vec_MakeGroup(c.what, c.complex ? "ac" : "tran", &group, 1, AnalysisInfo());
      int index = -1;
      vec_MakeVector(group, "x", 4, false, kVecOwnReference, false, &index);
      for (int v = 1; v <= kVectors; ++v) {
        vec_MakeVector(group, YString("v" + std::to_string(v)), 2, c.complex, 0, false, &index);
        // One negation for each vector, and for every seventh also a sum that goes through such a
        // negation: s7 is n7 - v6, that is -v7 - v6.
        vec_MakeAliasVector(group, YString("n" + std::to_string(v)), YString("-:v" + std::to_string(v)), 3);
        if (v % 7 == 0)
          vec_MakeAliasVector(group, YString("s" + std::to_string(v)),
                              YString(":n" + std::to_string(v) + "+-:v" + std::to_string(v - 1)), 3);
      }
      // Both ways of filling the group take their values from here, so they cannot drift apart.
      // For the data vectors the values are multiples of 1/8 and small, which a double holds
      // exactly.
      const auto valueOf = [](int v, std::size_t p, std::uint32_t w) {
        return v == 0 ? static_cast<double>(p) : 0.25 * v - 0.5 * static_cast<double>(p) + 0.125 * w;
      };
      if (blocks) {
        std::vector<PointColumn> columns;
        std::uint32_t at = 0;
        for (int k = 0; k <= kVectors; ++k) {
          // Reversed, v6000 comes first and the reference x last. With complex vectors a point is
          // then 1 + 6000 * 2 = 12001 doubles wide, the final value of the offset that is counted
          // up here.
          const int v = c.reversed ? kVectors - k : k;
          columns.push_back(PointColumn{v, at, v == 0 ? 1u : width});
          at += columns.back().width;
        }
        std::vector<double> points;
        for (std::size_t p = 0; p < kPoints; ++p)
          for (const PointColumn& column : columns)
            for (std::uint32_t w = 0; w < column.width; ++w)
              points.push_back(valueOf(column.vectorIndex, p, w));
        ASSERT_EQ(vec_AppendPoints(group, points.data(), kPoints, at, columns.data(), columns.size()), VEC_OK);
      } else {
        for (int v = 0; v <= kVectors; ++v) {
          std::vector<double> values;
          for (std::size_t p = 0; p < kPoints; ++p)
            for (std::uint32_t w = 0; w < (v == 0 ? 1u : width); ++w)
              values.push_back(valueOf(v, p, w));
          vec_AppendValues(group, v, values.data(), values.size());
        }
      }
      ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_OK);
      ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
      bodies[wayIndex] = rawFileBody(path);
      RawFileContents raw;
      ASSERT_TRUE(readRawFile(path, raw)) << c.what;
      // 6000 vectors and 6000 negations, the reference, and 6000 / 7 = 857 sums: 12858 variables.
      EXPECT_EQ(raw.variables.size(), 2u * kVectors + 1 + kVectors / 7) << c.what;
      // s7 = -v7 + -v6 at the last point, each sum from zero.
      EXPECT_EQ(raw["s7"][kPoints - 1], (0.0 + -valueOf(7, kPoints - 1, 0)) + -valueOf(6, kPoints - 1, 0)) << c.what;
      vec_DestroyGroup(group, true);
    }
    EXPECT_EQ(bodies[0], bodies[1]) << c.what;
  }
}

// A layout made once for a writer's blocks: made only for columns that name
// vectors of the group and lie in the point, and taken only by a group with
// every vector it was made for.
TEST_F(ResultStoreTest, LaidOutBlocksAreCheckedOnceAndOnlyForTheirGroup) {
  YString group, smaller;
  vec_MakeGroup("t", "tran", &group, 1, AnalysisInfo());
  vec_MakeGroup("u", "tran", &smaller, 1, AnalysisInfo());
  int index = -1;
  vec_MakeVector(group, "Time", 4, false, kVecOwnReference, false, &index);
  vec_MakeVector(group, "out", 2, false, 0, false, &index);
  vec_MakeVector(smaller, "Time", 4, false, kVecOwnReference, false, &index);
  struct Refused {
    const char* what;
    const char* group;
    std::vector<PointColumn> columns;
  };
  // The point is two doubles wide in each case. The first layout has a column starting at offset
  // 2, just past the end; the second names vector 2, while the group has only 0 and 1. No layout
  // is returned for any of them.
  const Refused refused[] = {
      {"a column beyond the point", group.c_str(), {{0, 0, 1}, {1, 2, 1}}},
      {"a vector the group does not have", group.c_str(), {{0, 0, 1}, {2, 1, 1}}},
      {"no such group", "none1", {{0, 0, 1}}},
  };
  for (const Refused& r : refused)
    EXPECT_EQ(vec_LayOutPoints(YString(r.group), r.columns.data(), r.columns.size(), 2), nullptr) << r.what;
  // Columns need not follow the order of the vectors: out comes first in each point and Time
  // second, so the block below reads as (10, 0) and (11, 1).
  const PointColumn columns[] = {{1, 0, 1}, {0, 1, 1}};
  const std::shared_ptr<const PointLayout> layout = vec_LayOutPoints(group, columns, 2, 2);
  ASSERT_NE(layout, nullptr);
  const double points[] = {10.0, 0.0, 11.0, 1.0};
  ASSERT_EQ(vec_AppendLaidOutPoints(group, layout, points, 2), VEC_OK);
  // Hands the block over to the store instead of having it copied from the caller's array.
  // make_unique sets the doubles to zero, so this adds one point of zeros, the last value of each
  // vector below.
  ASSERT_EQ(vec_AdoptLaidOutPoints(group, layout, std::make_unique<double[]>(2), 1), VEC_OK);
  EXPECT_EQ(vec_AppendLaidOutPoints(smaller, layout, points, 2), VEC_NO_GROUP) << "a group with fewer vectors";
  EXPECT_EQ(vec_AdoptLaidOutPoints(smaller, layout, std::make_unique<double[]>(4), 2), VEC_NO_GROUP);
  const ResultGroup& stored = *vec_FindGroup(group);
  EXPECT_EQ(stored.vectorValues(1), (std::vector<double>{10.0, 11.0, 0.0}));
  EXPECT_EQ(stored.vectorValues(0), (std::vector<double>{0.0, 1.0, 0.0}));
  // The refused blocks must leave nothing behind, not even the values of Time, which the smaller
  // group does have.
  EXPECT_EQ(vec_FindGroup(smaller)->valueCount(0), 0u);
  vec_DestroyGroup(smaller, false);
  vec_DestroyGroup(group, false);
}

TEST_F(ResultStoreTest, VectorsTakeTheirValuesFromBlocksAndSingleValuesInOrder) {
  YString group;
  vec_MakeGroup("t", "tran", &group, 1, AnalysisInfo());
  int index = -1;
  vec_MakeVector(group, "Time", 4, false, kVecOwnReference, false, &index);
  vec_MakeVector(group, "out", 2, false, 0, false, &index);
  const PointColumn columns[] = {{1, 0, 1}, {0, 1, 1}};
  const double points[] = {10.0, 0.0, 11.0, 1.0};
  ASSERT_EQ(vec_AppendPoints(group, points, 2, 2, columns, 2), VEC_OK);
  const double late[] = {12.0};
  vec_AppendValues(group, 1, late, 1);
  // Only the first point of the array is taken this time, so out gets 10.0 again and Time 0.0.
  ASSERT_EQ(vec_AppendPoints(group, points, 1, 2, columns, 2), VEC_OK);
  const ResultGroup& stored = *vec_FindGroup(group);
  // The single value 12.0 stands between the values of the two blocks: a vector's values keep the
  // order in which they arrived, whichever call brought them.
  EXPECT_EQ(stored.vectorValues(1), (std::vector<double>{10.0, 11.0, 12.0, 10.0}));
  EXPECT_EQ(stored.vectorValues(0), (std::vector<double>{0.0, 1.0, 0.0}));
  EXPECT_EQ(stored.pointCount(1), 4u);
  const PointColumn outside[] = {{1, 2, 1}};
  EXPECT_EQ(vec_AppendPoints(group, points, 1, 2, outside, 1), VEC_NO_GROUP) << "a column beyond the point";

  // The file pads the shorter vector with zeros (written from whole vectors).
  ASSERT_EQ(vec_InitialiseSimulationGroup(group, path.c_str(), true), VEC_OK);
  ASSERT_EQ(vec_DataSent(group, true), VEC_OK);
  RawFileContents raw;
  ASSERT_TRUE(readRawFile(path, raw));
  EXPECT_EQ(raw["Time"], (std::vector<double>{0.0, 1.0, 0.0}));
  // The file has three points, as many as Time holds, so the fourth value of out does not appear
  // in it.
  EXPECT_EQ(raw["out"], (std::vector<double>{10.0, 11.0, 12.0}));
  vec_DestroyGroup(group, true);
}

// A vector's count, its segment ends and a division's first point agree
// with the values stored, step by step, while blocks of points of several
// layouts, single values and new vectors come in any order: the blocks of
// one layout in a row are counted together.
TEST_F(ResultStoreTest, CountsFollowTheBlocksAcrossLayoutChanges) {
  YString group;
  vec_MakeGroup("t", "tran", &group, 1, AnalysisInfo());
  int index = -1;
  vec_MakeVector(group, "Time", 4, false, kVecOwnReference, false, &index);
  vec_MakeVector(group, "re", 2, false, 0, false, &index);
  vec_MakeVector(group, "cx", 2, true, 0, false, &index);
  // Every vector, the complex one two values wide; vector order (column k is
  // vector k); "re" in two columns, the values of its first one stored.
  const std::vector<PointColumn> all = {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}};
  const std::vector<PointColumn> inOrder = {{0, 0, 1}, {1, 1, 1}};
  const std::vector<PointColumn> twice = {{1, 0, 1}, {0, 1, 1}, {1, 2, 1}};
  // Builds a step to be run later. The values are copied into it, but the columns are held by
  // reference, so the layouts above must live until the steps have run.
  const auto points = [&](const std::vector<PointColumn>& columns, std::size_t width, std::size_t count) {
    const std::vector<double> values(count * width, 1.0);
    return [&columns, width, count, values, &group] {
      ASSERT_EQ(vec_AppendPoints(group, values.data(), count, width, columns.data(), columns.size()), VEC_OK);
    };
  };
  // The count is one of doubles, not of points: four values for the complex vector are two points.
  const auto loose = [&group](int vector, std::size_t count) {
    return [&group, vector, count] {
      const std::vector<double> values(count, 2.0);
      ASSERT_EQ(vec_AppendValues(group, vector, values.data(), count), VEC_OK);
    };
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    // Totals after the step, not what it adds. The complex vector grows by two for each point, so
    // two points of every vector give 2, 2, 4. The list gets a fourth entry once "late" exists.
    std::vector<std::size_t> counts; // per vector, values stored
  };
  const Step steps[] = {
      {"two points of every vector", points(all, 4, 2), {2, 2, 4}},
      {"one more of the same layout", points(all, 4, 1), {3, 3, 6}},
      {"points in vector order, without the complex one", points(inOrder, 2, 2), {5, 5, 6}},
      {"single values between blocks", loose(2, 4), {5, 5, 10}},
      {"a vector made while a layout's points are pending",
       [&group, &index] { ASSERT_EQ(vec_MakeVector(group, "late", 2, false, 0, false, &index), VEC_OK); },
       {5, 5, 10, 0}},
      {"a vector in two columns counts once", points(twice, 3, 3), {8, 8, 10, 0}},
      {"the first layout again", points(all, 4, 1), {9, 9, 12, 0}},
      {"values of the new vector", loose(3, 2), {9, 9, 12, 2}},
  };
  const ResultGroup& stored = *vec_FindGroup(group);
  for (const Step& step : steps) {
    step.act();
    // Stops the test if the number of vectors is off, since the loop below uses it to index both
    // sides.
    ASSERT_EQ(stored.vectors.size(), step.counts.size()) << step.what;
    for (std::size_t v = 0; v < step.counts.size(); ++v) {
      EXPECT_EQ(stored.valueCount(v), step.counts[v]) << step.what << ", vector " << v;
      // The count is kept apart from the values, so it is compared with the length of the values
      // actually gathered as well.
      EXPECT_EQ(stored.vectorValues(static_cast<int>(v))->size(), step.counts[v]) << step.what << ", vector " << v;
      ASSERT_EQ(vec_EndSegment(group, static_cast<int>(v)), VEC_OK);
      // A segment is ended for every vector at each step, so the list of ends grows, and its last
      // entry must be the count at this moment, points of pending blocks included.
      EXPECT_EQ(stored.segmentEnds.at(static_cast<int>(v)).back(), step.counts[v]) << step.what << ", vector " << v;
    }
    EXPECT_EQ(stored.pointCount(2), step.counts[2] / 2) << step.what;
    ASSERT_EQ(vec_AddGroupDivision(group, DivisionData("temp", 27, 0, "temp=27")), VEC_OK);
    EXPECT_EQ(stored.divisions.back().firstPoint, step.counts[0]) << step.what;
  }
  vec_DestroyGroup(group, false);
}

} // namespace
