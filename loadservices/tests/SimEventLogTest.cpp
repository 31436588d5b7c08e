// The simulation event log: which events are recorded under "noEvents",
// "fullEventReport" and "convDiag", the event lines and their order, and the
// engineering notation of their numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/tests/EngineTestCircuit.h"

namespace {

// The tests log events into a circuit with logSimEvent and read them back in two ways: as records
// in the circuit's SimEventList, newest first, and as text lines from CKTgetSimulatorEvents,
// oldest first. The circuit's options decide at the moment of logging whether a record is made,
// and the record keeps the analysis, stage, times and iteration count of that moment. Options and
// state must therefore be set before the event is logged. The tests use circuits of their own, so
// a log starts out empty.
std::vector<std::string> eventLines(Circuit* circuit) {
  YList<YString> lines;
  CKTgetSimulatorEvents(circuit, lines);
  std::vector<std::string> out;
  for (const YString& line : lines)
    out.emplace_back(line.view());
  return out;
}

// Counts the records themselves, so the result does not depend on how lines are formatted.
std::size_t eventCount(Circuit* circuit) { return CKTlocalData<SimEventList>(circuit)->events.size(); }

TEST(SimEventLogTest, EveryTypeDescribesItselfByName) {
  EngineTestCircuit circuit;
  // Some types are recorded only under the full report; without it there would be fewer lines than
  // types.
  circuit.options().fullEventReport = 1;
  for (const SimEventType& type : SimEventTypeTable)
    logSimEvent(circuit, type.code, false, YString());
  const std::vector<std::string> lines = eventLines(circuit);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSimEventTypeCount));
  // Line and table index agree only if each entry's code is its position in the table. Searching
  // backwards from position 0 can match only there, which makes rfind a test for a prefix.
  for (int code = 0; code < kSimEventTypeCount; ++code)
    EXPECT_EQ(lines[code].rfind(std::string(SimEventTypeTable[code].name) + ";", 0), 0u) << lines[code];
}

TEST(SimEventLogTest, FullReportOnlyEventsNeedFullEventReportOrConvDiag) {
  struct Case {
    int fullEventReport, convDiag;
    bool fullRecorded;
  };
  // A "convDiag" of -1 counts as off, so being nonzero is not enough to turn the full report on.
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {0, -1, false}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "fullEventReport " << cs.fullEventReport << " convDiag " << cs.convDiag);
    EngineTestCircuit circuit;
    circuit.options().fullEventReport = cs.fullEventReport;
    circuit.options().convDiag = cs.convDiag;
    EXPECT_EQ(CKTeventReportEnabled(circuit), cs.fullRecorded);
    // Code 16 is a type for the full report only, while a singular matrix is recorded in either
    // case. The count thus goes 0, 1 without the report and 1, 2 with it.
    logSimEvent(circuit, 16, false, YString("Iteration succeeded"));
    EXPECT_EQ(eventCount(circuit), cs.fullRecorded ? 1u : 0u);
    logSimEvent(circuit, EventSingularMatrix, true, YString("n1"));
    EXPECT_EQ(eventCount(circuit), cs.fullRecorded ? 2u : 1u);
  }
}

TEST(SimEventLogTest, NoEventsRecordsNothingNotEvenJobStart) {
  EngineTestCircuit circuit;
  // Taken before the job start is logged, because that event would normally set a new start time.
  const double created = CKTlocalData<SimEventList>(circuit)->jobStartTime;
  circuit.options().noEvents = 1;
  // Both options are on to show that "noEvents" wins over the full report.
  circuit.options().fullEventReport = 1;
  logSimEvent(circuit, EventJobStarted, true, YString());
  logSimEvent(circuit, EventSingularMatrix, true, YString());
  EXPECT_EQ(eventCount(circuit), 0u);
  EXPECT_EQ(CKTlocalData<SimEventList>(circuit)->jobStartTime, created);
}

TEST(SimEventLogTest, ElapsedTimesCountFromJobStartAndOnlyForTimedEvents) {
  EngineTestCircuit circuit;
  // The third argument says whether an event is timed. The start event comes first, since later
  // elapsed times are counted from it.
  logSimEvent(circuit, EventJobStarted, true, YString());
  logSimEvent(circuit, 2, true, YString());
  logSimEvent(circuit, 3, true, YString());
  logSimEvent(circuit, EventLoadFailed, false, YString());
  const auto& events = CKTlocalData<SimEventList>(circuit)->events;
  std::vector<double> elapsed;
  for (const SimEvent& event : events)
    elapsed.push_back(event.elapsed);
  ASSERT_EQ(elapsed.size(), 4u); // newest first
  // The newest event is the failed load, which was logged untimed and so keeps 0.
  EXPECT_EQ(elapsed[0], 0.0);
  // Entry 1 is code 3 and entry 2 is code 2, logged before it. The clock may not advance between
  // two calls, so equal times are allowed.
  EXPECT_GE(elapsed[1], elapsed[2]);
  EXPECT_GE(elapsed[2], 0.0);
  EXPECT_EQ(elapsed[3], 0.0);
}

TEST(SimEventLogTest, LinesCarryTheCircuitStateOldestFirst) {
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  ASSERT_NE(c->statistics, nullptr);
  c->statistics->totalIterations = 17;
  c->analysisMode = 2;
  c->dcopStrategy = 0;
  c->time = 1.5e-9;
  c->timeStep = 1e-12;
  logSimEvent(c, EventSingularMatrix, false, YString("n1"));
  // The state changes between the two events: a line built from the circuit's present state, not
  // from the record, would show these values for the first event too.
  c->analysisMode = 1;
  c->dcopStrategy = 2;
  c->time = 0;
  c->timeStep = 0;
  logSimEvent(c, 25, false, YString("gmin"));
  const std::vector<std::string> lines = eventLines(c);
  ASSERT_EQ(lines.size(), 2u);
  // The fields are name, analysis, stage, time, step, elapsed time, iterations and text, each
  // closed by a semicolon. The elapsed time is 0 because the event is untimed.
  EXPECT_EQ(lines[0], "Singular matrix;Tran;none;1.5e-9;1e-12;0;17;n1;");
  EXPECT_EQ(lines[1], "Iteration limit exceeded;Op;GMIN;0;0;0;17;gmin;");
}

TEST(SimEventLogTest, AnalysisTypesAndStagesOutsideTheirTablesGetNoTag) {
  // The record keeps both in a byte: no value may wrap onto another's tag.
  struct Case {
    int analysisMode, dcopStrategy;
    const char* tags;
  };
  // 8 and 4 are the last valid values and 9 and 5 the first invalid ones. Cut to a byte, 257 and
  // 258 would become 1 and 2 and read "Op;GMIN;", and 1 << 20 would become 0 and read "none;".
  const Case cases[] = {{8, 4, "Sensitivity;PTA;"}, {9, 5, ""},          {257, 258, ""},
                        {-1, -2, ""},               {1 << 20, 3, "Source;"}, {0x7fffffff, 0, "none;"}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "analysis " << cs.analysisMode << " stage " << cs.dcopStrategy);
    EngineTestCircuit circuit;
    Circuit* c = circuit;
    c->analysisMode = cs.analysisMode;
    c->dcopStrategy = cs.dcopStrategy;
    logSimEvent(c, EventSingularMatrix, false, YString());
    const std::vector<std::string> lines = eventLines(c);
    ASSERT_EQ(lines.size(), 1u);
    // The "0;" after the tags is the time. It shows that a missing tag takes its semicolon along
    // and leaves no empty field.
    EXPECT_EQ(lines[0].rfind(std::string("Singular matrix;") + cs.tags + "0;", 0), 0u) << lines[0];
  }
}

TEST(SimEventLogTest, ManyEventsStayInOrderWithTheirTextsAndClearEmptiesTheLog) {
  // As many events as a fine sweep logs: the store grows many times over.
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  // Long texts on each third event, with empty ones between, would show a text lost or attached to
  // another record when the store grows.
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) {
    // The iteration count serves as the event's number, which makes each line and record traceable
    // to its loop pass.
    c->statistics->totalIterations = i;
    const bool withText = i % 3 == 0;
    logSimEvent(c, withText ? EventSingularMatrix : 2, true,
                withText ? YString("a node name longer than fifteen characters " + std::to_string(i)) : YString());
  }
  const std::vector<std::string> lines = eventLines(c);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    const bool withText = i % 3 == 0;
    // For i = 3 the line ends in ";3;", the text with its number and ";", for i = 4 in ";4;;"
    // because the text is empty.
    const std::string tail = ";" + std::to_string(i) + ";" +
                             (withText ? "a node name longer than fifteen characters " + std::to_string(i) : "") + ";";
    ASSERT_EQ(lines[i].rfind(withText ? "Singular matrix;" : "Operating point complete;", 0), 0u) << lines[i];
    ASSERT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail) << lines[i];
  }
  // Lowered before each comparison, so the first record must be 4999 and the last 0.
  int newer = kCount;
  for (const SimEvent& event : CKTlocalData<SimEventList>(c)->events)
    ASSERT_EQ(event.iterationCount, --newer); // newest first
  CKTlocalData<SimEventList>(c)->events.clear();
  EXPECT_EQ(eventCount(c), 0u);
  // Logging once more shows that a cleared store is usable and brings no old records back.
  logSimEvent(c, EventSingularMatrix, false, YString("after"));
  ASSERT_EQ(eventLines(c).size(), 1u);
  EXPECT_EQ(eventLines(c)[0].substr(eventLines(c)[0].size() - 7), ";after;");
}

TEST(SimEventLogTest, PastItsBoundTheLogKeepsTheNewestEvents) {
  // A sweep of billions of points would otherwise fill the memory.
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  constexpr int kBeyond = 1000;
  // One thousand events more than the store holds, so the first thousand have to give way.
  const int total = static_cast<int>(SimEventStore::kMaxRecords) + kBeyond;
  for (int i = 0; i < total; ++i) {
    c->statistics->totalIterations = i;
    logSimEvent(c, 2, false, YString());
  }
  const SimEventStore& events = CKTlocalData<SimEventList>(c)->events;
  ASSERT_EQ(events.size(), SimEventStore::kMaxRecords);
  int newer = total;
  for (const SimEvent& event : events)
    ASSERT_EQ(event.iterationCount, --newer); // newest first, down to the oldest kept
  // Numbers 0 to 999 were dropped, so the walk ends at 1000, the oldest record kept.
  EXPECT_EQ(newer, kBeyond);
  // Clearing is repeated here on a store that has already dropped records, a state the shorter
  // test does not reach.
  CKTlocalData<SimEventList>(c)->events.clear();
  logSimEvent(c, EventSingularMatrix, false, YString("after"));
  ASSERT_EQ(eventLines(c).size(), 1u);
  EXPECT_EQ(eventLines(c)[0].substr(eventLines(c)[0].size() - 7), ";after;");
}

TEST(SimEventLogTest, SerialNumbersGrowWithEveryEvent) {
  const SimEvent first;
  const SimEvent second;
  // Numbers are given out on construction, even to events that are never logged. Only the
  // difference is checked, because the start value depends on the events made earlier in the
  // process.
  EXPECT_EQ(second.serial, first.serial + 1);
}

TEST(SimEventLogTest, TagsCoverTheirRangesAndNothingElse) {
  // Codes 1 and 4 share the tag "Op;", so a tag does not lead back to a single code.
  const char* analysis[] = {"none;", "Op;", "Tran;", "AC;", "Op;", "Sweep;", "Noise;", "TF;", "Sensitivity;"};
  for (int i = 0; i < 9; ++i)
    EXPECT_STREQ(analysisTypeTag(i), analysis[i]);
  EXPECT_STREQ(analysisTypeTag(9), "");
  EXPECT_STREQ(analysisTypeTag(-1), "");
  const char* stages[] = {"none;", "JI2;", "GMIN;", "Source;", "PTA;"};
  for (int i = 0; i < 5; ++i)
    EXPECT_STREQ(opStageTag(i), stages[i]);
  EXPECT_STREQ(opStageTag(5), "");
}

TEST(SimEventLogTest, NullCircuitAndUnknownCodesRecordNothing) {
  YList<YString> lines;
  // Without a circuit the output list must stay as it was, and the call must not touch the null
  // pointer.
  CKTgetSimulatorEvents(nullptr, lines);
  EXPECT_TRUE(lines.isEmpty());
  logSimEvent(nullptr, EventSingularMatrix, false, YString());
  EngineTestCircuit circuit;
  // The count is the first code past the table and -1 the one before it; neither may be used as an
  // index.
  logSimEvent(circuit, kSimEventTypeCount, false, YString());
  logSimEvent(circuit, -1, false, YString());
  EXPECT_EQ(eventCount(circuit), 0u);
}


} // namespace
