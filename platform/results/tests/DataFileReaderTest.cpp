// Data files read back: what the writer wrote comes back name for name and
// value for value, and a file that is cut short, miscounted or misnumbered is
// refused with a reason, never read past its end.
#include "platform/results/DataFileReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/support/PhysType.h"
#include "platform/results/ResultStore.h"
#include "platform/results/RawFile.h"

namespace data_file_reader_test {

// The tests build small groups in the shared result store, write them with vec_WriteRawFile to the
// fixture's one path and compare what vec_ReadDataFile gives back. The refusal tests mostly work
// on bytes in memory through vec_ParseDataFile, so a header can be altered or cut without touching
// the disk. Each of them first shows that the unaltered bytes parse, which ties the later refusals
// to the alteration. TearDown empties the store and removes the file, so a test starts without
// groups from the one before.
std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete before a caller reads it.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class DataFileReaderTest : public ::testing::Test {
protected:
  // Runs for tests that wrote no file as well; removing a missing file merely fails, and the
  // result is ignored.
  void TearDown() override {
    vec_DestroyAllGroups();
    std::remove(path.c_str());
  }

  // Writes the group to the data file and reads the file back.
  DataFileContents roundTrip(const YString& group) {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // stand in a function that returns the contents.
    EXPECT_TRUE(vec_WriteRawFile(*vec_FindGroup(group), YString(path)));
    DataFileContents contents;
    std::string error;
    EXPECT_TRUE(vec_ReadDataFile(YString(path), contents, error)) << error;
    return contents;
  }

  // The process id keeps test processes running at the same time from overwriting each other's
  // file; the tests within one process run in turn and can share the name.
  std::string path = ::testing::TempDir() + "data-file-reader-" + std::to_string(getpid()) + ".raw";
};

// A transient group: Time, a voltage, a current and an alias of the current.
YString makeTransientGroup(const AnalysisInfo& info = AnalysisInfo()) {
  YString name;
  vec_MakeGroup("rc step", "tran", &name, 1, info);
  int index = -1;
  vec_MakeVector(name, "Time", PT_SECOND, false, kVecOwnReference, false, &index);
  vec_MakeVector(name, "v(out)", PT_VOLT, false, 0, false, &index);
  vec_MakeVector(name, "R1#p", PT_AMP, false, 0, false, &index);
  // The alias stores no values: the writer computes its column from R1#p, so three stored vectors
  // give four variables in the file.
  vec_MakeAliasVector(name, "i(R1)", "-:R1#p", PT_AMP);
  const double points[] = {0.0, 0.0, 1e-3, 1e-3, 0.632, 3.68e-4, 2e-3, 0.8646647167633873, 1.3533528323661e-4};
  // Each entry gives a vector's index and then its offset within a row, so the array above is
  // three rows of Time, v(out) and R1#p.
  const PointColumn columns[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}};
  vec_AppendPoints(name, points, 3, 3, columns, 3);
  return name;
}

TEST_F(DataFileReaderTest, ReadsBackTheNamesTypesAndValuesOfARealGroup) {
  const DataFileContents contents = roundTrip(makeTransientGroup());
  EXPECT_EQ(contents.title.str(), "rc step");
  EXPECT_EQ(contents.plotName.str(), "Transient Analysis");
  EXPECT_FALSE(contents.isComplex);
  EXPECT_FALSE(contents.stepped);
  ASSERT_EQ(contents.variables.size(), 4u);
  const char* names[] = {"Time", "v(out)", "R1#p", "i(R1)"};
  const std::int32_t types[] = {PT_SECOND, PT_VOLT, PT_AMP, PT_AMP};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(contents.variables[i].name.str(), names[i]);
    EXPECT_EQ(contents.variables[i].physType, types[i]);
  }
  ASSERT_EQ(contents.pointCount, 3u);
  // The values lie point by point, four to a row, with the alias last: the second point has R1#p
  // 3.68e-4 and therefore i(R1) -3.68e-4. Exact comparison is right because the file holds the
  // doubles in binary.
  EXPECT_EQ(contents.values, (std::vector<double>{0.0, 0.0, 1e-3, -1e-3, 1e-3, 0.632, 3.68e-4, -3.68e-4, 2e-3,
                                                  0.8646647167633873, 1.3533528323661e-4, -1.3533528323661e-4}));
}

// A vector with x values of its own follows the group's points in a plot of
// its own; the group reads back as it would without it.
TEST_F(DataFileReaderTest, ReadsTheGroupsPointsPastTheVectorsWithTheirOwnXValues) {
  const YString name = makeTransientGroup();
  ResultGroup* group = vec_FindGroup(name);
  int index = -1;
  ASSERT_EQ(vec_MakeVector(name, "spectrum", PT_VOLT, false, -1, false, &index), VEC_OK);
  // This adds a second vector called "Time", which holds the x values of "spectrum" alone.
  const int x = group->makeOwnReference(index, "Time", PT_SECOND, false);
  const double xs[] = {5.0, 6.0};
  const double ys[] = {0.25, 0.5};
  vec_AppendValues(name, x, xs, 2);
  vec_AppendValues(name, index, ys, 2);
  // The added "Time" must not displace the group's own: both the reference and the lookup by name
  // stay at vector 0.
  EXPECT_EQ(group->referenceVector(), 0);
  EXPECT_EQ(group->findVector(std::string_view("Time")), 0);

  const DataFileContents contents = roundTrip(name);
  ASSERT_EQ(contents.variables.size(), 4u);
  EXPECT_EQ(contents.variables[3].name.str(), "i(R1)");
  ASSERT_EQ(contents.pointCount, 3u);
  // With four variables to a row, index 4 is Time at the second point; a spectrum column mixed
  // into the rows would shift it.
  EXPECT_EQ(contents.values[4], 1e-3);
  const std::string bytes = readBytes(path);
  // The search starts at 1 to pass over the title at the very start of the file and find that of
  // the second plot.
  const std::size_t own = bytes.find("Title: ", 1);
  ASSERT_NE(own, std::string::npos);
  EXPECT_NE(bytes.find("No. Variables: 2\nNo. Points: 2\nVariables:\n\t0\tTime\ttime\n\t1\tspectrum\tvoltage\n", own),
            std::string::npos);
  // The second plot's rows are pairs of x and y, and they are the last 32 bytes of the file.
  const double ownRows[] = {5.0, 0.25, 6.0, 0.5};
  EXPECT_EQ(bytes.substr(bytes.size() - sizeof ownRows),
            std::string(reinterpret_cast<const char*>(ownRows), sizeof ownRows));
  // Bytes after the points that are no plot are still refused.
  DataFileContents read;
  std::string error;
  // The first plot is whole here, so only the three stray bytes after it can cause the refusal.
  EXPECT_FALSE(vec_ParseDataFile(bytes.substr(0, own) + "Tit", read, error));
}

TEST_F(DataFileReaderTest, ReadsBackComplexAndSteppedGroupsAndOnePointGroups) {
  YString ac;
  vec_MakeGroup("filter", "ac", &ac, 1, AnalysisInfo());
  int index = -1;
  vec_MakeVector(ac, "frequency", PT_HERTZ, true, kVecOwnReference, false, &index);
  vec_MakeVector(ac, "out", PT_VOLT, true, 0, false, &index);
  vec_MakeVector(ac, "gain", PT_NONE, false, 0, false, &index);
  // Complex values are given as real and imaginary parts in turn, so these four numbers are two
  // points, as are the two numbers of the real vector "gain".
  const double frequency[] = {1.0, 0.0, 10.0, 0.0};
  const double out[] = {0.5, -0.5, 0.0099, -0.0995};
  const double gain[] = {0.7, 0.1};
  vec_AppendValues(ac, 0, frequency, 4);
  vec_AppendValues(ac, 1, out, 4);
  vec_AppendValues(ac, 2, gain, 2);
  DataFileContents complex = roundTrip(ac);
  EXPECT_EQ(complex.plotName.str(), "AC Analysis");
  EXPECT_TRUE(complex.isComplex);
  ASSERT_EQ(complex.pointCount, 2u);
  // Three variables of two parts each make six numbers a point; gain 0.7 becomes 0.7, 0.0.
  EXPECT_EQ(complex.values, (std::vector<double>{1.0, 0.0, 0.5, -0.5, 0.7, 0.0, 10.0, 0.0, 0.0099, -0.0995, 0.1, 0.0}))
      << "a real vector of a complex file has zero imaginary parts";
  EXPECT_EQ(complex.variables[2].physType, PT_UNKNOWN) << "a type the file does not name";

  AnalysisInfo steppedInfo;
  steppedInfo.multiStepKind = "Stepped";
  const DataFileContents stepped = roundTrip(makeTransientGroup(steppedInfo));
  EXPECT_TRUE(stepped.stepped);

  YString op;
  vec_MakeGroup("bias", "op", &op, 1, AnalysisInfo());
  // With -1 the vector has no reference, so the file has a single variable and no x column.
  vec_MakeVector(op, "n1", PT_VOLT, false, -1, false, &index);
  const double bias[] = {2.5};
  vec_AppendValues(op, 0, bias, 1);
  const DataFileContents one = roundTrip(op);
  EXPECT_EQ(one.plotName.str(), "Operating Point");
  EXPECT_EQ(one.pointCount, 1u);
  EXPECT_EQ(one.values, (std::vector<double>{2.5}));
}

// Every proper prefix of a file is refused: a file cut short anywhere,
// within its header or its values.
TEST_F(DataFileReaderTest, RefusesAFileCutShortAnywhere) {
  // Called only for the file it leaves at the path; the contents are not needed.
  roundTrip(makeTransientGroup());
  const std::string bytes = readBytes(path);
  DataFileContents contents;
  std::string error;
  ASSERT_TRUE(vec_ParseDataFile(bytes, contents, error));
  // Runs from the empty file to one that lacks just its last byte.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    // Cleared each time, since a reason left from the previous length would hide a refusal that
    // gives none.
    error.clear();
    EXPECT_FALSE(vec_ParseDataFile(std::string_view(bytes).substr(0, length), contents, error)) << length;
    EXPECT_FALSE(error.empty()) << length;
  }
}

// A header line replaced, or bytes added: miscounted or misnumbered files.
TEST_F(DataFileReaderTest, RefusesWrongCountsAndBadNumbers) {
  const std::string header = "Title: t\nDate: d\nPlotname: Transient Analysis\nFlags: real\nNo. Variables: 2\n"
                             "No. Points: 2\nVariables:\n\t0\tTime\ttime\n\t1\tout\tvoltage\nBinary:\n";
  // Two variables at two points need four doubles, so the header and these bytes agree exactly.
  const std::string values(4 * sizeof(double), '\0');
  DataFileContents contents;
  std::string error;
  ASSERT_TRUE(vec_ParseDataFile(header + values, contents, error)) << error;
  // Each case replaces the first match of `from`. Some counts are chosen for their overflow:
  // 4611686018427387904 is 2^62, and 2^62 variables times 2 points times 8 bytes is 2^66, which
  // wraps to 0 in 64 bits. A size check on the wrapped product would go wrong, so the counts have
  // to be bounded before they are multiplied.
  const struct {
    const char *from, *to;
  } cases[] = {
      {"No. Points: 2", "No. Points: 3"},
      {"No. Points: 2", "No. Points: 1"},
      {"No. Points: 2", "No. Points: 18446744073709551615"},
      {"No. Points: 2", "No. Points: 99999999999999999999999"},
      {"No. Points: 2", "No. Points: -2"},
      {"No. Points: 2", "No. Points: 2x"},
      {"No. Points: 2", "No. Points: "},
      {"No. Points: 2", "No. Points: 0x2"},
      {"No. Points: 2\n", ""},
      {"No. Variables: 2", "No. Variables: 3"},
      {"No. Variables: 2", "No. Variables: 1"},
      {"No. Variables: 2", "No. Variables: 4611686018427387904"},
      {"No. Variables: 2", "No. Variables: two"},
      {"Flags: real", "Flags: real complex"},
      {"Flags: real", "Flags: padded"},
      {"Flags: real", "Flags: "},
      {"Plotname: Transient Analysis\n", ""},
      {"\t1\tout", "\t2\tout"},
      {"\t1\tout", "\tx\tout"},
      {"\t1\tout\tvoltage", "\t1\tout"},
      {"\t1\tout", "\t1\t"},
      {"Binary:", "Values:"},
      {"Variables:\n", "Variables: 2\n"},
      {"Date: d", "Date"},
  };
  for (const auto& c : cases) {
    std::string changed = header;
    // If `from` is not in the header, find gives npos and replace throws, so a mistyped case fails
    // instead of testing an unchanged header.
    changed.replace(changed.find(c.from), std::string(c.from).size(), c.to);
    error.clear();
    EXPECT_FALSE(vec_ParseDataFile(changed + values, contents, error)) << c.to;
    EXPECT_FALSE(error.empty()) << c.to;
  }
  EXPECT_FALSE(vec_ParseDataFile(header + values + '\0', contents, error)) << "bytes beyond the points";
  // No variables times five points is zero bytes, which is just what follows the header, so
  // comparing sizes alone would accept this file.
  const std::string none = "Plotname: p\nFlags: real\nNo. Variables: 0\nNo. Points: 5\nVariables:\nBinary:\n";
  EXPECT_FALSE(vec_ParseDataFile(none, contents, error)) << "points without variables";
}

TEST_F(DataFileReaderTest, NamesTheFileItCannotRead) {
  DataFileContents contents;
  std::string error;
  EXPECT_FALSE(vec_ReadDataFile(YString(path + ".missing"), contents, error));
  EXPECT_NE(error.find(".missing"), std::string::npos) << error;
  // This file can be opened but its header breaks off, so the reason comes from parsing and must
  // still carry the path.
  writeBytes(path, "Title: only a title\n");
  EXPECT_FALSE(vec_ReadDataFile(YString(path), contents, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace data_file_reader_test
