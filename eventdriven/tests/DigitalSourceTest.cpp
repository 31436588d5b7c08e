// The digital source in the engine: the operating point from rows at time
// 0, each later row taken one time resolution early with that resolution
// as delay, a first time within the resolution, the drive check, and the
// file's faults as errors of the run.
#include <fstream>

#include "eventdriven/tests/DigitalBench.h"
#include "kernel/CktErrorList.h"

using namespace digital_bench;

namespace digital_source {

// Writes small vector files to the test directory, hands them to a d_source instance and checks
// when and to what its output nodes change. A row at time 0 shows up in the operating point, and
// later rows show up in bench.log once runUntil has passed their times. The file must be written
// before the source is added with its path, and the fault cases read the circuit's error list
// instead of the log.
constexpr double us = 1e-6, ns = 1e-9;

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned. A file of the same name is overwritten.
std::string writeFile(const char* name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

// The output names go in as one inner list, so they form a single vector connection whose order
// follows the value columns of the file.
MIFinstance* addSource(DigitalBench& bench, const std::string& file, std::vector<std::string> outputs,
                       double resolution = 1e-9) {
  DEVmodel* m = bench.model("d_source", "src", {{"time_res", resolution}, {"out_res", 0}});
  IFparamValue v;
  v.setString(file.c_str());
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns the instance.
  EXPECT_EQ(devif_SetModelParam(bench.circuit(), &bench.circuit().database(), "input_file", m, &v, -1), OK);
  return bench.add(m, "asrc", {std::move(outputs)});
}

// Nodes are compared as well as times, because one row can change several nodes at once; the order
// of entries within that time counts too, a before b at 5 us. No intrinsic delay is added to the
// expected times.
void expectLog(const std::vector<Change>& log, const std::vector<Change>& expected) {
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t k = 0; k < log.size(); ++k) {
    EXPECT_NEAR(log[k].time, expected[k].time, 1e-15) << k;
    EXPECT_EQ(log[k].node, expected[k].node) << k;
    EXPECT_EQ(log[k].value, expected[k].value) << k;
  }
}

TEST(DigitalSource, RowsLandAtTheFilesTimes) {
  DigitalBench bench;
  // A bare 0, 1 or x is strong, so the last row gives Us on a, while Uz keeps its own strength on
  // b.
  addSource(bench, writeFile("vectors.in", "* t  a  b\n0  1  0\n5u  0  1z\n7u  x  Uz\n"), {"a", "b"});
  ASSERT_TRUE(bench.operatingPoint());
  EXPECT_EQ(bench.name("a"), "1s");
  EXPECT_EQ(bench.name("b"), "0s");
  // The call for the row at 5 us comes one resolution early.
  EXPECT_DOUBLE_EQ(evtNextEventTime(bench.data()), 5 * us - 1 * ns);
  bench.runUntil(10 * us, {"a", "b"});
  expectLog(bench.log, {{5 * us, "a", "0s"}, {5 * us, "b", "1z"}, {7 * us, "a", "Us"}, {7 * us, "b", "Uz"}});
}

TEST(DigitalSource, AFirstTimeAfterZeroLeavesTheOperatingPoint) {
  DigitalBench bench;
  addSource(bench, writeFile("late.in", "2u 1\n"), {"a"});
  ASSERT_TRUE(bench.operatingPoint());
  // The first row is at 2 us, so nothing from the file applies at time 0 and the node reads 0u.
  EXPECT_EQ(bench.name("a"), "0u");
  bench.runUntil(10 * us, {"a"});
  expectLog(bench.log, {{2 * us, "a", "1s"}});
}

TEST(DigitalSource, TimesWithinTheResolutionStillLandOnTime) {
  // The first row lies within the resolution of the start, the second
  // within the resolution of the first.
  DigitalBench bench;
  // One resolution before 0.5 ns would be -0.5 ns, ahead of the start; one before 1.2 ns is 0.2
  // ns, ahead of the first row. Both changes must still land at their own times.
  addSource(bench, writeFile("close.in", "0.5n 1\n1.2n 0\n"), {"a"}, 1 * ns);
  ASSERT_TRUE(bench.operatingPoint());
  bench.runUntil(10 * ns, {"a"});
  expectLog(bench.log, {{0.5 * ns, "a", "1s"}, {1.2 * ns, "a", "0s"}});
}

TEST(DigitalSource, AOneOnANodeThatDrawsTooMuchSourceCurrentIsUnknown) {
  DigitalBench bench;
  addSource(bench, writeFile("loaded.in", "0 0\n1u 1\n2u 0\n"), {"a"});
  bench.add(bench.model("d_buffer", "hungry", {{"source_current", 2e-3}, {"input_load", 0}}), "aload",
            {{"a"}, {"y"}});
  ASSERT_TRUE(bench.operatingPoint());
  bench.runUntil(10 * us, {"a"});
  // Only the 1 is affected by the load: the 0 at 2 us still arrives as 0s.
  expectLog(bench.log, {{1 * us, "a", "Us"}, {2 * us, "a", "0s"}});
}

TEST(DigitalSource, FileFaultsAreErrorsOfTheRun) {
  const std::string dir = testing::TempDir();
  struct Case {
    std::string file;
    std::string error;
  } cases[] = {
      {writeFile("same_time.in", "0 1\n* c\n1u 0\n1u 1\n"),
       "Bad format for digital source input file '" + dir + "same_time.in'\nNon monotonic time value at line "
                                                             "number 4"},
      {writeFile("too_many.in", "0 1 0\n"),
       "Bad format for digital source input file '" + dir + "too_many.in'\nWrong number of output values in line "
                                                            "number 1"},
      {dir + "absent.in", "Cannot open file '" + dir + "absent.in' for digital source 'asrc': No such file or directory"},
  };
  for (const Case& c : cases) {
    // A new circuit for each case keeps the error lists apart, so comparing with a one-element
    // vector also shows that no second error was added.
    DigitalBench bench;
    addSource(bench, c.file, {"a"});
    bench.operatingPoint();
    std::vector<std::string> texts;
    for (const YString& t : CKTgetErrorList(bench.circuit())->errors.texts)
      texts.emplace_back(t.str());
    EXPECT_EQ(texts, std::vector<std::string>{c.error});
    EXPECT_EQ(evtNextEventTime(bench.data()), 1e30) << "the source stays idle";
  }
  DigitalBench bench;
  // With input_file never set, the message differs from the one for a named file that cannot be
  // opened.
  bench.add(bench.model("d_source", "nofile"), "asrc", {{"a"}});
  bench.operatingPoint();
  ASSERT_EQ(CKTgetErrorList(bench.circuit())->errors.texts.size(), 1u);
  EXPECT_EQ(CKTgetErrorList(bench.circuit())->errors.texts[0].str(), "No file name specified for digital source 'asrc'");
}

} // namespace digital_source
