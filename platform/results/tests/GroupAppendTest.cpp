// Groups opened from data files and appended to other groups by vector name:
// at once, or from the data files linked to a group. A refused append leaves
// the target as it was.
#include "platform/results/GroupAppend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/support/PhysType.h"
#include "platform/results/DataFileReader.h"
#include "platform/results/RawFile.h"
#include "platform/results/RawRowStream.h"
#include "platform/results/ResultStore.h"
#include "platform/results/tests/support/ReadCallCount.h"

namespace group_append_test {

// The tests build small groups from these specs, append a source to a target and compare the
// target's vectors, looked up by name. Values are a flat list, in which a complex vector takes two
// numbers a point, real part first. A source is appended directly, or goes through fileOf, which
// leaves only its data file to be opened or linked. Refusals are checked three ways: the returned
// code, the message, and a target whose values have not changed.
struct VectorSpec {
  const char* name;
  bool isComplex;
  std::vector<double> values;
};

// A group of the vectors, the first the reference of the others.
YString makeGroup(const char* analysis, const std::vector<VectorSpec>& vectors) {
  YString name;
  vec_MakeGroup("appended", analysis, &name, 1, AnalysisInfo());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    int index = -1;
    // The first vector is its own reference and the others refer to index 0, so the x vector has
    // to come first in the list.
    vec_MakeVector(name, vectors[i].name, PT_VOLT, vectors[i].isComplex, i == 0 ? kVecOwnReference : 0, false,
                   &index);
    // Values are added one vector at a time, which lets a spec give its vectors different lengths,
    // as one of the refusal cases does.
    vec_AppendValues(name, index, vectors[i].values.data(), vectors[i].values.size());
  }
  return name;
}

std::vector<double> valuesOf(const YString& group, const char* vector) {
  const ResultGroup& stored = *vec_FindGroup(group);
  // The group must exist. A vector whose values cannot be had makes value() throw, which fails the
  // test rather than comparing an empty list.
  return stored.vectorValues(stored.findVector(std::string_view(vector))).value();
}

class GroupAppendTest : public ::testing::Test {
protected:
  void TearDown() override {
    vec_DestroyAllGroups();
    for (const std::string& file : files)
      std::remove(file.c_str());
  }

  // Writes the group to a data file of its own and lets the group go.
  YString fileOf(const YString& group) {
    // The count is taken before the new name is added, so the first file of a test ends in -0 and
    // the next in -1. Files that a test adds to the list itself count too.
    files.push_back(::testing::TempDir() + "group-append-" + std::to_string(getpid()) + "-" +
                    std::to_string(files.size()) + ".raw");
    EXPECT_TRUE(vec_WriteRawFile(*vec_FindGroup(group), YString(files.back())));
    // With the group gone from the store, whatever is opened later can have its values only from
    // the file.
    vec_DestroyGroup(group, false);
    return YString(files.back());
  }

  std::vector<std::string> files;
  // Texts gather here over a whole test, so a check that a refusal says something must clear them
  // first.
  StringMessageHandler messages;
};

TEST_F(GroupAppendTest, AnOpenedGroupHoldsTheFileAndIsNotMadeCurrent) {
  const YString written = makeGroup("ac", {{"frequency", true, {1, 0, 10, 0}}, {"out", true, {0.5, -0.5, 0.1, -0.3}}});
  const YString file = fileOf(written);
  YString current;
  // Made after the first group was let go, so there is a current group that opening the file could
  // wrongly replace.
  vec_MakeGroup("run", "tran", &current, 1, AnalysisInfo());
  // Starts with a text so that the call is seen to overwrite it; the refused call further down
  // must likewise empty its name.
  YString opened("stale");
  ASSERT_TRUE(vec_OpenGroup(file, &opened, messages)) << messages.text();
  EXPECT_EQ(vec_GetCurrentGroupName(), current);
  const ResultGroup& group = *vec_FindGroup(opened);
  // A data file names the plot, "AC Analysis" for this kind, so opening has to turn that back into
  // the analysis name.
  EXPECT_EQ(group.analysisName.str(), "ac");
  EXPECT_EQ(group.title.str(), "appended");
  ASSERT_EQ(group.vectors.size(), 2u);
  EXPECT_TRUE(group.vectors[1].isComplex);
  EXPECT_EQ(group.referenceVector(), 0);
  EXPECT_EQ(valuesOf(opened, "out"), (std::vector<double>{0.5, -0.5, 0.1, -0.3}));

  // Written again, the opened group gives the same file, up to its date.
  const auto withoutDate = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The two files are written at different moments. Only the text from "Date:" up to the line
    // end is dropped, so every other header byte and all values must agree.
    const std::size_t date = bytes.find("Date:");
    return bytes.erase(date, bytes.find('\n', date) - date);
  };
  const std::string again = file.str() + ".again";
  files.push_back(again);
  ASSERT_TRUE(vec_WriteRawFile(group, YString(again)));
  EXPECT_EQ(withoutDate(again), withoutDate(file.str()));

  YString refused("stale");
  EXPECT_FALSE(vec_OpenGroup(YString(file.str() + ".missing"), &refused, messages));
  EXPECT_TRUE(refused.isEmpty());
  EXPECT_NE(messages.text().find(".missing"), std::string::npos);
}

TEST_F(GroupAppendTest, AppendsByNameWhateverTheOrderAndLetterCase) {
  const YString target =
      makeGroup("tran", {{"Time", false, {0, 1}}, {"a", false, {10, 11}}, {"b", true, {1, 2, 3, 4}}});
  // The target has minus_a as an alias without stored values, while the source below has it as an
  // ordinary vector, the form an alias takes once it went through a data file. The append must
  // accept that vector although the target has nowhere to store it.
  vec_MakeAliasVector(target, "minus_a", "-:a", PT_VOLT);
  const YString source = makeGroup(
      "tran", {{"time", false, {2, 3}}, {"B", false, {5, 6}}, {"A", false, {12, 13}}, {"minus_a", false, {-12, -13}}});
  ASSERT_EQ(vec_AppendGroup(target, source, messages), VEC_OK) << messages.text();
  EXPECT_EQ(valuesOf(target, "Time"), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10, 11, 12, 13}));
  // The target's b holds 1+2i and 3+4i; the source's real 5 and 6 arrive as 5, 0 and 6, 0.
  EXPECT_EQ(valuesOf(target, "b"), (std::vector<double>{1, 2, 3, 4, 5, 0, 6, 0})) << "real values into complex ones";
  std::vector<double> alias;
  bool isComplex = true;
  ASSERT_TRUE(vec_EvaluateVector(*vec_FindGroup(target), "minus_a", alias, &isComplex));
  EXPECT_EQ(alias, (std::vector<double>{-10, -11, -12, -13})) << "the alias follows the appended values";
}

// A vector with x values of its own is no column of the points: neither
// taken from a source nor given any.
TEST_F(GroupAppendTest, VectorsWithTheirOwnXValuesAreLeftAsTheyAre) {
  // Returns the index of the x vector, because a lookup of "Time" by name finds the group's own
  // reference instead.
  const auto addOwnVector = [](const YString& group, double x, double y) {
    int index = -1;
    vec_MakeVector(group, "spectrum", PT_VOLT, false, -1, false, &index);
    const int reference = vec_FindGroup(group)->makeOwnReference(index, "Time", PT_SECOND, false);
    vec_AppendValues(group, reference, &x, 1);
    vec_AppendValues(group, index, &y, 1);
    return reference;
  };
  const YString target = makeGroup("tran", {{"Time", false, {0, 1}}, {"a", false, {10, 11}}});
  const int targetX = addOwnVector(target, 7, 0.5);
  const YString source = makeGroup("tran", {{"Time", false, {2, 3}}, {"a", false, {12, 13}}});
  addOwnVector(source, 9, 0.7);
  ASSERT_EQ(vec_AppendGroup(target, source, messages), VEC_OK) << messages.text();
  YString opened;
  // The same source again, this time by way of a file. It comes after the direct append because
  // fileOf destroys the group.
  ASSERT_TRUE(vec_OpenGroup(fileOf(source), &opened, messages)) << messages.text();
  ASSERT_EQ(vec_AppendGroup(target, opened, messages), VEC_OK) << messages.text();
  // The points 2 and 3 appear twice, once from each append; the 9 from the source's separate x
  // vector appears nowhere.
  EXPECT_EQ(valuesOf(target, "Time"), (std::vector<double>{0, 1, 2, 3, 2, 3}));
  EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10, 11, 12, 13, 12, 13}));
  EXPECT_EQ(valuesOf(target, "spectrum"), (std::vector<double>{0.5}));
  EXPECT_EQ(vec_FindGroup(target)->vectorValues(targetX), (std::vector<double>{7}));
}

TEST_F(GroupAppendTest, RefusesGroupsThatDoNotMatchAndAppendsNothing) {
  const struct {
    const char* what;
    std::vector<VectorSpec> source;
  } cases[] = {
      {"a vector missing", {{"Time", false, {2}}}},
      {"a vector more", {{"Time", false, {2}}, {"a", false, {12}}, {"c", false, {0}}}},
      {"vectors of different lengths", {{"Time", false, {2, 3}}, {"a", false, {12}}}},
      {"imaginary parts for a real vector", {{"Time", false, {2}}, {"a", true, {12, 0.5}}}},
  };
  // One target serves all the cases, so values let in by any of them would also show in the checks
  // of those after it.
  const YString target = makeGroup("tran", {{"Time", false, {0, 1}}, {"a", false, {10, 11}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    const YString source = makeGroup("tran", c.source);
    EXPECT_EQ(vec_AppendGroup(target, source, messages), VEC_NOT_MATCHING);
    EXPECT_FALSE(messages.text().empty());
    EXPECT_EQ(valuesOf(target, "Time"), (std::vector<double>{0, 1}));
    EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10, 11}));
  }
  // Being complex is no ground for refusal in itself: 12+0i fits a real vector as 12, whereas the
  // 12+0.5i above would lose its imaginary part.
  const YString complexZero = makeGroup("tran", {{"Time", true, {2, 0}}, {"a", true, {12, 0}}});
  EXPECT_EQ(vec_AppendGroup(target, complexZero, messages), VEC_OK) << "complex values without imaginary parts fit";
  EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10, 11, 12}));
  EXPECT_EQ(vec_AppendGroup(target, YString("nosuchgroup"), messages), VEC_NO_GROUP);
}

// A source of blocks of points in layouts of their own, values of single
// vectors between them, and blocks whose rows went to its data file: each
// vector takes its values in the order they came, each block on file is
// read back once.
TEST_F(GroupAppendTest, BlocksOfAnyLayoutAndBlocksOnFileAppendInOrder) {
  const YString target = makeGroup("tran", {{"Time", false, {0}}, {"a", false, {10}}, {"b", true, {1, -1}}});
  YString source;
  AnalysisInfo info;
  info.xStop = 100.0;
  vec_MakeGroup("streamed", "tran", &source, 1, info);
  for (const char* name : {"time", "A", "B"}) {
    int index = -1;
    vec_MakeVector(source, name, PT_VOLT, false, std::string_view(name) == "time" ? kVecOwnReference : 0, false,
                   &index);
  }
  const std::string sourceFile = ::testing::TempDir() + "group-append-streamed-" + std::to_string(getpid()) + ".raw";
  files.push_back(sourceFile);
  // Gives the source a data file, to which its blocks can move once vec_DataSent is called.
  ASSERT_EQ(vec_InitialiseSimulationGroup(source, YString(sourceFile), false), VEC_OK);
  // Points p of the blocks: time p, A 10 + p, B -p.
  const PointColumn inOrder[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}};
  // Here a row is B, time, A, so -5, 5, 15 is point 5.
  const PointColumn shuffled[] = {{2, 0, 1}, {0, 1, 1}, {1, 2, 1}};
  const auto adopt = [&](const PointColumn* columns, std::vector<double> rows) {
    // The store takes over the array, hence a fresh heap block for each call rather than the
    // vector's own memory.
    auto block = std::make_unique<double[]>(rows.size());
    std::copy(rows.begin(), rows.end(), block.get());
    ASSERT_EQ(vec_AdoptPoints(source, std::move(block), rows.size() / 3, 3, columns, 3), VEC_OK);
  };
  adopt(inOrder, {1, 11, -1, 2, 12, -2});
  adopt(inOrder, {3, 13, -3});
  const double single[][1] = {{4}, {14}, {-4}};
  // Point 4 comes as three single values with B ahead of time, so the append must keep order
  // within each vector and cannot count on whole rows.
  for (int v : {2, 0, 1})
    ASSERT_EQ(vec_AppendValues(source, v, single[v], 1), VEC_OK);
  adopt(shuffled, {-5, 5, 15, -6, 6, 16});
  ASSERT_EQ(vec_DataSent(source, true), VEC_OK);
  // A block without values in memory has its rows on file only, which is the state the append has
  // to cope with; the check makes sure the test reaches it.
  ASSERT_EQ(vec_FindGroup(source)->chunks().front().values, nullptr) << "the first blocks went to the file";

  // Reading the count takes reads of its own.
  const std::uint64_t start = readCalls();
  // Two calls in a row differ by what one call itself costs, and that amount is taken off the
  // measurement below.
  const std::uint64_t counting = readCalls() - start;
  const std::uint64_t before = readCalls();
  ASSERT_EQ(vec_AppendGroup(target, source, messages), VEC_OK) << messages.text();
  EXPECT_LE(readCalls() - before - counting, 2u) << "the two blocks on file, read once each";
  EXPECT_EQ(valuesOf(target, "Time"), (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10, 11, 12, 13, 14, 15, 16}));
  // Only the target's first value has an imaginary part; each real value from the source is
  // followed by a 0.
  EXPECT_EQ(valuesOf(target, "b"), (std::vector<double>{1, -1, -1, 0, -2, 0, -3, 0, -4, 0, -5, 0, -6, 0}));

  // The file the blocks went to cut off: the append is refused, the target
  // stays.
  ASSERT_EQ(ftruncate(vec_FindGroup(source)->chunks().front().file->descriptor(), 0), 0);
  messages.clear();
  EXPECT_EQ(vec_AppendGroup(target, source, messages), VEC_CANNOT_READ);
  EXPECT_FALSE(messages.text().empty());
  // Still the seven values of the first append: none of the source's later blocks were added
  // before the failure was noticed.
  EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(GroupAppendTest, LinkedDataFilesAreAppendedInOrderOnceAndTheDataFileFollows) {
  const YString first = fileOf(makeGroup("tran", {{"Time", false, {2, 3}}, {"a", false, {12, 13}}}));
  const YString second = fileOf(makeGroup("tran", {{"Time", false, {4}}, {"a", false, {14}}}));
  const YString target = makeGroup("tran", {{"Time", false, {0, 1}}, {"a", false, {10, 11}}});
  const std::string targetFile = ::testing::TempDir() + "group-append-target-" + std::to_string(getpid()) + ".raw";
  files.push_back(targetFile);
  ASSERT_EQ(vec_InitialiseSimulationGroup(target, YString(targetFile), false), VEC_OK);
  // Completes the target before anything is linked, so the appended points have to reach a data
  // file that was already finished.
  ASSERT_EQ(vec_DataSent(target, true), VEC_OK);

  EXPECT_EQ(vec_LinkDatafile(YString("nosuchgroup"), first), VEC_NO_GROUP);
  // Linking the first file a second time is accepted but has no effect: the target ends with five
  // values, where a repeat would add 12 and 13 again.
  for (const YString& file : {first, second, first})
    EXPECT_EQ(vec_LinkDatafile(target, file), VEC_OK);
  ASSERT_EQ(vec_AppendLinkedDatafiles(target, messages), VEC_OK) << messages.text();
  EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10, 11, 12, 13, 14}));
  DataFileContents written;
  std::string error;
  // Read from disk rather than from the store, to show that the append wrote the file anew.
  ASSERT_TRUE(vec_ReadDataFile(YString(targetFile), written, error)) << error;
  EXPECT_EQ(written.values, (std::vector<double>{0, 10, 1, 11, 2, 12, 3, 13, 4, 14}))
      << "the complete group's data file holds the appended points";
  EXPECT_EQ(vec_AppendLinkedDatafiles(target, messages), VEC_OK);
  EXPECT_EQ(valuesOf(target, "a").size(), 5u) << "appended files are no longer linked";
}

// The serial number of the next "tran" group.
int nextTransientSerial() {
  YString probe;
  vec_MakeGroup("probe", "tran", &probe, 1, AnalysisInfo(), false);
  vec_DestroyGroup(probe, false);
  // Drops the four letters of "tran" and reads the number: a probe named tran7 gives 8. The probe
  // is already destroyed, but its serial number stays used.
  return std::stoi(probe.str().substr(4)) + 1;
}

TEST_F(GroupAppendTest, OneFailingLinkedFileAppendsNothingAndKeepsTheLinks) {
  const YString good = fileOf(makeGroup("tran", {{"Time", false, {2}}, {"a", false, {12}}}));
  // Opens without trouble but has b where the target has a, so it fails at matching; the other bad
  // file fails at opening.
  const YString other = fileOf(makeGroup("tran", {{"Time", false, {2}}, {"b", false, {12}}}));
  const YString target = makeGroup("tran", {{"Time", false, {0}}, {"a", false, {10}}});
  const int firstOpened = nextTransientSerial();
  for (const YString& bad : {other, YString(good.str() + ".missing")}) {
    SCOPED_TRACE(bad.str());
    // A failed append keeps its links, so those of the previous round have to be removed by hand.
    vec_FindGroup(target)->linkedDataFiles.clear();
    // The good file is linked first, so appending file by file would already have added its 12 by
    // the time the bad one is met.
    vec_LinkDatafile(target, good);
    vec_LinkDatafile(target, bad);
    EXPECT_NE(vec_AppendLinkedDatafiles(target, messages), VEC_OK);
    EXPECT_EQ(valuesOf(target, "a"), (std::vector<double>{10}));
    EXPECT_EQ(vec_FindGroup(target)->linkedDataFiles.size(), 2u);
  }
  // Less one, this is the serial of the second probe itself. If firstOpened is 8 and three copies
  // were opened, the probe is tran11 and the loop checks 8, 9 and 10.
  const int lastOpened = nextTransientSerial() - 1;
  // At least one copy must have been opened in between, or the loop would check nothing.
  EXPECT_GT(lastOpened, firstOpened);
  for (int serial = firstOpened; serial < lastOpened; ++serial)
    EXPECT_EQ(vec_FindGroup(YString("tran" + std::to_string(serial))), nullptr) << "the opened copies are gone";
}

} // namespace group_append_test
