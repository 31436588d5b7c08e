// The memory: words written and read back after read_delay, chip select
// against select_value, an unknown address that reads unknown and, when
// written, makes every word unknown, and the refused bus sizes.
#include "eventdriven/tests/StorageBench.h"

using namespace digital_bench;

namespace {

// At namespace scope the array behind the list lives as long as the program, so the list stays
// usable in every test.
const std::initializer_list<const char*> kWatchQ0 = {"q0"};

} // namespace

TEST(RandomAccessMemory, WritesWordsAndReadsThemBack) {
  StorageBench s({"din0", "din1", "a0", "a1", "we", "sel"});
  // The connections below go in the order data in, data out, address, write enable, select.
  s.bench.add(s.bench.model("d_ram", "ram", {{"read_delay", 10 * nsec}}), "aram",
              {{"din0", "din1"}, {"q0", "q1"}, {"a0", "a1"}, {"we"}, {"sel"}});
  ASSERT_TRUE(s.bench.operatingPoint());
  EXPECT_EQ(s.bench.name("q0"), "Uz") << "not selected";
  const std::initializer_list<const char*> w = {"q0", "q1"};
  s.set("din1", STATE_1, 5 * nsec, w);
  // a0 is the low address bit: a0 = 1 with a1 = 0 names word 1, and a1 = 1 with a0 = 0 names word
  // 2.
  s.set("a0", STATE_1, 6 * nsec, w);
  s.set("we", STATE_1, 7 * nsec, w);
  s.set("sel", STATE_1, 10 * nsec, w);  // selected while writing: word 1 gets bits 0, 1 = 0, 1
  s.set("we", STATE_0, 20 * nsec, w);   // reads word 1
  s.set("a0", STATE_0, 40 * nsec, w);   // word 0: never written, unknown
  s.set("din0", STATE_1, 55 * nsec, w); // data is not read while reading
  // Word 2 has not been written yet either, so the outputs stay Us and nothing is logged for this
  // step.
  s.set("a1", STATE_1, 60 * nsec, w);
  s.set("we", STATE_1, 70 * nsec, w);   // word 2 = 11; the outputs let go
  s.set("we", STATE_0, 90 * nsec, w);
  s.set("a1", STATE_0, 110 * nsec, w);
  s.set("a0", STATE_1, 130 * nsec, w);
  // The last step ran only to 130 ns, and its read appears at 140 ns, so the run must go on past
  // it.
  s.bench.runUntil(200 * nsec, w);
  // Each change follows its cause by the read delay of 10 ns: `we` falls at 20 ns and word 1
  // appears at 30 ns as q0 = 0, q1 = 1. A release takes the same delay, 70 to 80 ns.
  const std::vector<Change> expected = {
      {30 * nsec, "q0", "0s"},  {30 * nsec, "q1", "1s"},  {50 * nsec, "q0", "Us"},  {50 * nsec, "q1", "Us"},
      {80 * nsec, "q0", "Uz"},  {80 * nsec, "q1", "Uz"},  {100 * nsec, "q0", "1s"}, {100 * nsec, "q1", "1s"},
      {120 * nsec, "q0", "Us"}, {120 * nsec, "q1", "Us"}, {140 * nsec, "q0", "0s"}, {140 * nsec, "q1", "1s"}};
  EXPECT_EQ(s.bench.log, expected);
}

TEST(RandomAccessMemory, ChipSelectReleasesTheOutputsWhileReadingOnly) {
  StorageBench s({"din0", "a0", "we", "sel"});
  // The initial value makes every word a known 0, so the first read gives 0s and not Us.
  s.bench.add(s.bench.model("d_ram", "ram", {{"read_delay", 10 * nsec}, {"ic", 0, true}}), "aram",
              {{"din0"}, {"q0"}, {"a0"}, {"we"}, {"sel"}});
  ASSERT_TRUE(s.bench.operatingPoint());
  s.set("sel", STATE_1, 10 * nsec, kWatchQ0);   // reads the initial 0
  s.set("sel", STATE_0, 30 * nsec, kWatchQ0);   // released after read_delay
  s.set("din0", STATE_1, 45 * nsec, kWatchQ0);
  s.set("we", STATE_1, 50 * nsec, kWatchQ0);    // not selected: nothing
  s.set("sel", STATE_1, 60 * nsec, kWatchQ0);   // selected while writing: stores 1
  s.set("sel", STATE_0, 80 * nsec, kWatchQ0);   // deselected while writing: nothing
  s.set("we", STATE_0, 90 * nsec, kWatchQ0);
  s.set("sel", STATE_1, 100 * nsec, kWatchQ0);  // reads the 1 back
  s.bench.runUntil(200 * nsec, kWatchQ0);
  // A released output keeps its last state and loses only its strength, hence 0z at 40 ns. The
  // steps from 45 to 90 ns leave no entry; the store at 60 ns shows only through the 1 read back
  // at 110 ns.
  const std::vector<Change> expected = {{20 * nsec, "q0", "0s"}, {40 * nsec, "q0", "0z"}, {110 * nsec, "q0", "1s"}};
  EXPECT_EQ(s.bench.log, expected);
}

TEST(RandomAccessMemory, UnknownAddressReadsUnknownAndWritingPoisonsEveryWord) {
  StorageBench s({"din0", "a0", "we", "sel"});
  s.bench.add(s.bench.model("d_ram", "ram", {{"read_delay", 10 * nsec}, {"ic", 0, true}}), "aram",
              {{"din0"}, {"q0"}, {"a0"}, {"we"}, {"sel"}});
  ASSERT_TRUE(s.bench.operatingPoint());
  s.set("sel", STATE_1, 10 * nsec, kWatchQ0);
  s.set("a0", STATE_U, 30 * nsec, kWatchQ0);   // reads unknown
  s.set("a0", STATE_0, 50 * nsec, kWatchQ0);   // the memory was not touched
  s.set("din0", STATE_1, 65 * nsec, kWatchQ0);
  s.set("we", STATE_1, 70 * nsec, kWatchQ0);   // word 0 = 1
  s.set("a0", STATE_U, 90 * nsec, kWatchQ0);   // writes unknown into both words
  // The address is still unknown when reading resumes, so the output turns to Us at 120 ns.
  s.set("we", STATE_0, 110 * nsec, kWatchQ0);
  s.set("a0", STATE_1, 130 * nsec, kWatchQ0);  // word 1, initially 0, is unknown now
  s.bench.runUntil(200 * nsec, kWatchQ0);
  const std::vector<Change> expected = {
      {20 * nsec, "q0", "0s"}, {40 * nsec, "q0", "Us"}, {60 * nsec, "q0", "0s"}, {80 * nsec, "q0", "0z"},
      {120 * nsec, "q0", "Us"}};
  EXPECT_EQ(s.bench.log, expected);
  // The log cannot show the read of word 1, because Us after Us is no change. Had word 1 kept its
  // initial 0, the output would have gone to 0s at 140 ns, which this line and the log would both
  // catch.
  EXPECT_EQ(s.bench.name("q0"), "Us");
}

TEST(RandomAccessMemory, SelectValueAgainstTheSelectLinesAtTheOperatingPoint) {
  // select_value 5 is active for lines (0, 1, 2) = 1, 0, 1; an unknown line deselects.
  const std::pair<std::vector<int>, const char*> cases[] = {
      {{STATE_1, STATE_0, STATE_1}, "1s"}, {{STATE_1, STATE_U, STATE_1}, "Uz"}, {{STATE_0, STATE_0, STATE_1}, "Uz"}};
  // Line k carries weight 2 to the k: the first case gives 1 + 4 = 5 and selects, the third gives
  // only 4.
  for (const auto& [lines, expected] : cases) {
    DigitalBench bench;
    std::vector<std::string> select;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string node = "s" + std::to_string(k);
      // The state goes in as the number of the `ic` parameter, so the line has its value at the
      // operating point without any event.
      bench.add(bench.model("d_init", ("i" + node).c_str(), {{"ic", double(lines[k]), true}}), ("a" + node).c_str(),
                {{node}});
      select.push_back(node);
    }
    // Write enable is held low so that a selected memory reads, and the initial 1 reaches q0.
    bench.add(bench.model("d_init", "iwe", {{"ic", 0, true}}), "awe", {{"we"}});
    bench.add(bench.model("d_ram", "ram", {{"select_value", 5, true}, {"ic", 1, true}}), "aram",
              {{"din0"}, {"q0"}, {"a0"}, {"we"}, select});
    ASSERT_TRUE(bench.operatingPoint());
    EXPECT_EQ(bench.name("q0"), expected) << lines[0] << lines[1] << lines[2];
  }
}

TEST(RandomAccessMemory, NarrowOutputsOrAnAddressSpaceBeyondTheWordAreRefused) {
  struct Case {
    std::vector<std::vector<std::string>> connections;
    const char* message;
  };
  const std::vector<std::string> wide(31, "a");
  // The cell count is the number of words times the data bits. 31 lines with 1 bit and 30 lines
  // with 2 bits both give 2147483648, one above the limit. All address lines may share node "a",
  // since only their number matters.
  const Case cases[] = {
      {{{"d0", "d1"}, {"q0"}, {"a"}, {"we"}, {"sel"}},
       "Instance 'aram': data_out has 1 line(s), data_in 2; the two must be equally wide\n"},
      {{{"d0"}, {"q0"}, wide, {"we"}, {"sel"}},
       "Instance 'aram': 31 address lines with 1 data bit(s) need more than 2147483647 memory cells\n"},
      {{{"d0", "d1"}, {"q0", "q1"}, std::vector<std::string>(30, "a"), {"we"}, {"sel"}},
       "Instance 'aram': 30 address lines with 2 data bit(s) need more than 2147483647 memory cells\n"}};
  for (const Case& c : cases) {
    StorageBench s({"sel"});
    s.bench.add(s.bench.model("d_ram", "ram"), "aram", c.connections);
    s.bench.operatingPoint();
    // The whole text is compared, so a second message would fail the case too.
    EXPECT_EQ(s.errors(), c.message);
  }
}

TEST(RandomAccessMemory, UnknownWriteEnableReadsWhileSelectedAndWritesWhenSelectionBegins) {
  StorageBench s({"din0", "a0", "we", "sel"});
  s.bench.add(s.bench.model("d_ram", "ram", {{"read_delay", 10 * nsec}, {"ic", 0, true}}), "aram",
              {{"din0"}, {"q0"}, {"a0"}, {"we"}, {"sel"}});
  ASSERT_TRUE(s.bench.operatingPoint());
  s.set("sel", STATE_1, 10 * nsec, kWatchQ0);
  s.set("we", STATE_U, 30 * nsec, kWatchQ0);    // still reads the 0
  s.set("din0", STATE_1, 35 * nsec, kWatchQ0);
  s.set("sel", STATE_0, 40 * nsec, kWatchQ0);   // not reading: the outputs stay driven
  s.set("sel", STATE_1, 50 * nsec, kWatchQ0);   // selection begins: writes the 1
  s.set("we", STATE_0, 70 * nsec, kWatchQ0);
  s.bench.runUntil(200 * nsec, kWatchQ0);
  // There is no entry at 50 ns, since deselecting at 40 ns with `we` unknown releases nothing. The
  // release at 60 ns comes from the write that begins with selection at 50 ns, and `we` falling at
  // 70 ns brings the stored 1 out at 80 ns.
  const std::vector<Change> expected = {{20 * nsec, "q0", "0s"}, {60 * nsec, "q0", "0z"}, {80 * nsec, "q0", "1s"}};
  EXPECT_EQ(s.bench.log, expected);
}
