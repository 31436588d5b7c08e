// A run whose results a viewer watches: the sink is told of probe updates
// while the run goes on, each after the data so far of the probed vectors
// (of every vector at the first update, or with "ProbeFlushOnUpdate"), no
// sooner than "ProbeStartDelay" after the start and "ProbeUpdatePeriod" after
// the last; the group's end comes last.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "runcontrol/LocalSimData.h"
#include "runcontrol/RunCommand.h"
#include "runcontrol/ResultSinkChoice.h"
#include "runcontrol/SimulationRun.h"
#include "analysis/job/AnalysisOutput.h"
#include "runcontrol/SimDataBlockWriter.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "reader/circ/CircuitDescription.h"
#include "platform/support/Seconds.h"
#include "platform/support/UserOptions.h"
#include "platform/commands/ScpParse.h"

namespace probe_updates_test {

// What one sink's viewer saw.
struct ViewerRecord {
  YString analysis;
  std::vector<std::string> names;          // by sink index
  std::vector<std::vector<double>> values; // by sink index, as handed so far
  double startTime = 0.0;
  int starts = 0;
  struct Update {
    double time;
    std::vector<std::vector<double>> values;
  };
  std::vector<Update> updates;
  std::vector<AnalysisInfo> finished;
  AnalysisInfo made;   // the record the group was made with
  int inMemory = -1;   // the data-in-memory flag of the group's initialisation
  // The graphs declared: expression and properties as "name=value".
  std::vector<std::pair<std::string, std::vector<std::string>>> graphs;
};

// The viewer every sink made during a test has.
struct ViewerSetup {
  std::vector<std::string> probes;
  int probeCount = 1;
  int startAnswerDelayMs = 0; // how long the sink takes over the start of the probes
  int initStatus = SIMDATA_OK; // the answer to the group's initialisation
};

ViewerSetup viewerSetup;
std::vector<std::shared_ptr<ViewerRecord>> viewerRecords;

// Keeps the data in this process, as the local sink does, and records what
// a viewer of them would see.
class ViewerSink : public LocalSimData {
public:
  ViewerSink() : record_(viewerRecords.emplace_back(std::make_shared<ViewerRecord>())) {}

  int makeGroup(const YString& title, const YString& analysisName, std::uint32_t runNumber, YString* groupName,
                const AnalysisInfo& info) override {
    record_->analysis = analysisName;
    record_->made = info;
    return LocalSimData::makeGroup(title, analysisName, runNumber, groupName, info);
  }
  int makeVector(const VectorDefinition* definitions, int count, int* statuses) override {
    for (int i = 0; i < count; ++i)
      record_->names.emplace_back(definitions[i].name);
    record_->values.resize(record_->names.size());
    return LocalSimData::makeVector(definitions, count, statuses);
  }
  int addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth, const PointColumn* columns,
                std::size_t columnCount) override {
    for (std::size_t c = 0; c < columnCount; ++c)
      for (std::size_t p = 0; p < pointCount; ++p)
        for (std::uint32_t k = 0; k < columns[c].width; ++k)
          record_->values[static_cast<std::size_t>(columns[c].vectorIndex)].push_back(
              points[p * pointWidth + columns[c].offset + k]);
    return LocalSimData::addPoints(points, pointCount, pointWidth, columns, columnCount);
  }
  int initialiseSimulationGroup(const YString& dataFile, int deleteMode, YString* resultName,
                                bool dataInMemory) override {
    record_->inMemory = dataInMemory;
    if (viewerSetup.initStatus != SIMDATA_OK)
      return viewerSetup.initStatus;
    return LocalSimData::initialiseSimulationGroup(dataFile, deleteMode, resultName, dataInMemory);
  }
  int defineExpressionVector(const YString& expression, const NameValuePair* properties, int count, bool, const YString&,
                             bool) override {
    auto& graph = record_->graphs.emplace_back(expression.str(), std::vector<std::string>());
    for (int i = 0; i < count; ++i)
      graph.second.push_back(properties[i].name.str() + "=" + properties[i].value.str());
    return SIMDATA_OK;
  }
  int getProbedVectors(std::vector<YString>* names, int* probeCount) override {
    names->assign(viewerSetup.probes.begin(), viewerSetup.probes.end());
    *probeCount = viewerSetup.probeCount;
    return SIMDATA_OK;
  }
  int startProbes() override {
    record_->startTime = seconds();
    ++record_->starts;
    std::this_thread::sleep_for(std::chrono::milliseconds(viewerSetup.startAnswerDelayMs));
    return SIMDATA_OK;
  }
  int updateGroup(const AnalysisInfo&) override {
    record_->updates.push_back({seconds(), record_->values});
    return SIMDATA_OK;
  }
  int finishGroup(const AnalysisInfo& info) override {
    record_->finished.push_back(info);
    return SIMDATA_OK;
  }

private:
  std::shared_ptr<ViewerRecord> record_;
};

NewSimData* makeViewerSink() { return new ViewerSink; }
bool viewerAvailable() { return true; }

constexpr const char* kRcLadder = "probed rc\n"
                                  "V1 in 0 PULSE(0 1 0 1u 1u 1 2)\n"
                                  "R1 in out 1k\n"
                                  "C1 out 0 100n\n"
                                  "R2 out far 1k\n"
                                  "C2 far 0 100n\n"
                                  ".tran 2u 200u\n";

class ProbeUpdates : public RunFixture {
protected:
  void SetUp() override {
    viewerRecords.clear();
    viewerSetup = ViewerSetup();
    viewerSetup.probes = {"OUT"}; // names compare without regard to case
  }
  void TearDown() override {
    for (const char* option : {"ProbeStartDelay", "ProbeUpdatePeriod", "ProbeFlushOnUpdate"})
      sp_SetUserOption(option, "");
    currentLinkedRun().reset();
    RunFixture::TearDown();
  }
  // Runs the netlist with its results going to a viewer; the record of the
  // analysis's group.
  const ViewerRecord* runViewed(const std::string& name, const std::string& netlist,
                                const char* analysis = "tran") {
    RunRequest request = requestFor(name, netlist);
    request.local = false;
    const RemoteSinkMakerRegistration viewer(makeViewerSink, viewerAvailable);
    EXPECT_EQ(run(request), RunCompleted) << messages.text();
    for (const auto& record : viewerRecords)
      if (record->analysis.equalsNoCase(analysis))
        return record.get();
    ADD_FAILURE() << "no " << analysis << " group";
    return nullptr;
  }
};

struct TimingCase {
  const char* name;
  const char* startDelay;
  const char* period;
  const char* flushAll;
  int startAnswerDelayMs;
  enum { None, EveryPoint, Some } updates;
};

// Small delays and periods, each shown by what the viewer saw: an update at
// every point once the delay has passed during the start (its sink is slow
// to answer) and the period is 0; none while the delay or the first period
// has not passed; some, a period apart, once the first is due at the first
// point.
const TimingCase kTimingCases[] = {
    {"EveryPointProbesOnly", "0", "0", "false", 0, TimingCase::EveryPoint},
    {"EveryPointEveryVector", "0", "0", "true", 0, TimingCase::EveryPoint},
    {"DelayPassedAtStart", "1", "0", "false", 1050, TimingCase::EveryPoint},
    {"DelayNotPassed", "1000", "0", "false", 0, TimingCase::None},
    {"PeriodNotPassed", "0", "1000", "false", 0, TimingCase::None},
    {"PeriodApart", "0", "0.05", "false", 60, TimingCase::Some},
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class ProbeTiming : public ProbeUpdates, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(ProbeTiming, UpdatesShowTheDataSoFarAtTheirTimes) {
  const TimingCase& c = GetParam();
  sp_SetUserOption("ProbeStartDelay", c.startDelay);
  sp_SetUserOption("ProbeUpdatePeriod", c.period);
  sp_SetUserOption("ProbeFlushOnUpdate", c.flushAll);
  viewerSetup.startAnswerDelayMs = c.startAnswerDelayMs;
  const ViewerRecord* viewer = runViewed(c.name, kRcLadder);
  ASSERT_NE(viewer, nullptr);
  const RawFileContents raw = rawFile(c.name);
  const std::size_t points = raw["Time"].size();
  ASSERT_GT(points, 50u);
  EXPECT_EQ(viewer->starts, 1);

  switch (c.updates) {
  case TimingCase::None:
    EXPECT_TRUE(viewer->updates.empty());
    break;
  case TimingCase::EveryPoint:
    EXPECT_EQ(viewer->updates.size(), points);
    break;
  case TimingCase::Some:
    EXPECT_GE(viewer->updates.size(), 1u);
    EXPECT_LT(viewer->updates.size(), points / 2);
    break;
  }
  // The clock slack of a sink's own timing against the run's.
  constexpr double kSlack = 0.005;
  const double delay = std::stod(c.startDelay), period = std::stod(c.period);
  const bool flushAll = std::string(c.flushAll) == "true";
  for (std::size_t u = 0; u < viewer->updates.size(); ++u) {
    SCOPED_TRACE("update " + std::to_string(u));
    const ViewerRecord::Update& update = viewer->updates[u];
    EXPECT_GE(update.time - viewer->startTime, delay - kSlack);
    EXPECT_GE(update.time - (u == 0 ? viewer->startTime : viewer->updates[u - 1].time), period - kSlack);
    const std::size_t probed = update.values[0].size();
    EXPECT_GE(probed, u + 1) << "every update brings the probes' newest points";
    for (std::size_t v = 0; v < viewer->names.size(); ++v) {
      const std::string& name = viewer->names[v];
      const std::vector<double>& seen = update.values[v];
      const std::vector<double>& final = raw[name];
      ASSERT_LE(seen.size(), final.size()) << name;
      EXPECT_TRUE(std::equal(seen.begin(), seen.end(), final.begin())) << name << " is the data file's start";
      const bool probe = name == "Time" || name == "out";
      // After the first update only the probes' vectors are kept up to date.
      const std::size_t expected = probe || flushAll ? probed : viewer->updates[0].values[0].size();
      EXPECT_EQ(seen.size(), expected) << name;
    }
  }
  ASSERT_EQ(viewer->finished.size(), 1u) << "the group's end comes last, once";
  EXPECT_STREQ(viewer->finished[0].analysisName.c_str(), "tran");
  EXPECT_STREQ(viewer->finished[0].referenceName.c_str(), "Time");
  EXPECT_STREQ(viewer->finished[0].multiStepKind.c_str(), "None");
  for (std::size_t v = 0; v < viewer->names.size(); ++v)
    EXPECT_EQ(viewer->values[v], raw[viewer->names[v]]) << viewer->names[v] << ": every value once, in order";
}

INSTANTIATE_TEST_SUITE_P(Options, ProbeTiming, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProbeUpdates, AViewerWithoutProbesGetsNoUpdates) {
  sp_SetUserOption("ProbeStartDelay", "0");
  sp_SetUserOption("ProbeUpdatePeriod", "0");
  viewerSetup.probeCount = 0;
  const ViewerRecord* viewer = runViewed("noprobes", kRcLadder);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->updates.empty());
  EXPECT_EQ(viewer->finished.size(), 1u);
}

TEST_F(ProbeUpdates, ASteppedRunEndsWithItsStepKind) {
  sp_SetUserOption("ProbeStartDelay", "0");
  sp_SetUserOption("ProbeUpdatePeriod", "1000");
  const ViewerRecord* viewer = runViewed("stepped", "stepped rc\n.param rval=1k\n"
                                                    "V1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out {rval}\n"
                                                    "C1 out 0 100n\n.tran 5u 100u SWEEP param rval list 1k 2k\n");
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->finished.size(), 1u);
  EXPECT_STREQ(viewer->finished[0].multiStepKind.c_str(), "Stepped");
}

// The group, its updates and its end carry the analysis's x range and scale.
TEST_F(ProbeUpdates, TheGroupCarriesItsAnalysisRange) {
  sp_SetUserOption("ProbeStartDelay", "0");
  sp_SetUserOption("ProbeUpdatePeriod", "0");
  const struct {
    const char *analysis, *line;
    double start, stop;
    bool log;
  } cases[] = {
      {"tran", ".tran 2u 200u 50u", 50e-6, 200e-6, false},
      {"ac", ".ac dec 10 1 1meg", 1.0, 1e6, true},
      {"ac", ".ac lin 11 10 110", 10.0, 110.0, false},
      {"dc", ".dc V1 -1 2 0.5", -1.0, 2.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    viewerRecords.clear();
    const ViewerRecord* viewer =
        runViewed(c.analysis, std::string("range\nV1 in 0 DC 0 AC 1\nR1 in out 1k\nC1 out 0 100n\n") + c.line + "\n",
                  c.analysis);
    ASSERT_NE(viewer, nullptr);
    ASSERT_FALSE(viewer->finished.empty());
    std::vector<AnalysisInfo> infos{viewer->made, viewer->finished.back()};
    for (const AnalysisInfo& info : infos) {
      EXPECT_DOUBLE_EQ(info.xStart, c.start);
      EXPECT_DOUBLE_EQ(info.xStop, c.stop);
      EXPECT_EQ(info.logScale, c.log);
    }
  }
}

// The group's initialisation says whether the data are to stay in memory;
// the netlist's graphs are declared with the items of the run's name that
// they do not set themselves.
TEST_F(ProbeUpdates, TheSinkHearsOfMemoryDataAndGraphs) {
  const std::string body = "V1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 100n\n";
  const ViewerRecord* plain = runViewed("plain", "plain\n" + body + ".tran 2u 20u\n");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->inMemory, 0);
  EXPECT_TRUE(plain->graphs.empty());
  viewerRecords.clear();
  const ViewerRecord* viewer = runViewed(
      "graphs", "graphs\n" + body + ".options dataInMemory\n.graph out color red WIDTH 2\n.graph in\n"
                ".tran 2u 20u 0 2u runname=width\n");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->inMemory, 1);
  ASSERT_EQ(viewer->graphs.size(), 2u);
  EXPECT_EQ(viewer->graphs[0].first, "out");
  EXPECT_EQ(viewer->graphs[0].second, (std::vector<std::string>{"color=red", "WIDTH=2"}));
  EXPECT_EQ(viewer->graphs[1].first, "in");
  EXPECT_EQ(viewer->graphs[1].second, (std::vector<std::string>{"width="}));
}

// A group the sink could not prepare ends the run with the reason.
TEST_F(ProbeUpdates, AFailedInitialisationIsReported) {
  const struct {
    int status;
    const char* message;
  } cases[] = {
      {SIMDATA_NO_REPLY, "Error initialising simulator output: No response from front end."},
      {SIMDATA_CANNOT_OPEN, "Error initialising simulator output: could not open DFS file '"},
      {SIMDATA_OTHER, "Error initialising simulator output: unknown error code."},
      {99, "Unexpected error initialising simulator output: bad error code 99."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    viewerSetup.initStatus = c.status;
    const std::string name = "failed" + std::to_string(c.status);
    RunRequest request = requestFor(name, kRcLadder);
    request.local = false;
    const RemoteSinkMakerRegistration viewer(makeViewerSink, viewerAvailable);
    EXPECT_NE(run(request), RunCompleted);
    const std::string listing = listFile(name);
    EXPECT_NE(listing.find(c.message), std::string::npos) << listing;
  }
}

// An analysis that stops to pause updates its viewer at once, whatever the timing.
TEST_F(ProbeUpdates, AForcedUpdateIgnoresTheTiming) {
  sp_SetUserOption("ProbeStartDelay", "1000");
  sp_SetUserOption("ProbeUpdatePeriod", "1000");
  const ViewerRecord* viewer = runViewed("forced", kRcLadder);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->updates.empty());
  Simulation* simulation = getCurrentSimulation();
  outputUpdateProbes(simulation->runDesc(), simulation->getCircuit());
  EXPECT_EQ(viewer->updates.size(), 1u);
}

// A paused run's group has not ended: its end comes after the resumed run.
TEST_F(ProbeUpdates, APausedGroupEndsAfterTheResumedRun) {
  sp_SetUserOption("ProbeStartDelay", "1000");
  const RemoteSinkMakerRegistration viewer(makeViewerSink, viewerAvailable);
  RunRequest request = requestFor("paused", kRcLadder);
  request.local = false;
  Simulation* simulation = createCurrentSimulation(request);
  simulation->pauseAt = 100e-6;
  ASSERT_EQ(runSimulation(simulation, false, false, messages), RunPaused) << messages.text();
  ASSERT_EQ(viewerRecords.size(), 1u);
  const ViewerRecord& record = *viewerRecords[0];
  EXPECT_TRUE(record.finished.empty());
  ASSERT_EQ(simulation->resume(messages), RunCompleted) << messages.text();
  EXPECT_EQ(record.finished.size(), 1u);
  EXPECT_TRUE(record.updates.empty());
}

// Each run of a linked series ends with an update of the series' group; the
// group's end comes when the series closes.
TEST_F(ProbeUpdates, ALinkedSeriesEndsWhenItCloses) {
  sp_SetUserOption("ProbeStartDelay", "1000");
  const RemoteSinkMakerRegistration viewer(makeViewerSink, viewerAvailable);
  const std::string netlist = files.write("linked.cir", kRcLadder);
  const std::string data = files.path("linked.raw");
  const auto command = [this](const std::string& line) {
    std::istringstream text(line);
    ScpParseContext context{&messages, YString("<console>")};
    return scp_Parse(text, messages, context);
  };
  const auto count = [](auto member) {
    std::size_t total = 0;
    for (const auto& record : viewerRecords)
      total += ((*record).*member).size();
    return total;
  };
  ASSERT_EQ(command("OpenLinkedRun"), 0);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(command("Run /nolist " + netlist + " " + data), 0) << messages.text();
    EXPECT_EQ(count(&ViewerRecord::updates), static_cast<std::size_t>(run));
    EXPECT_EQ(count(&ViewerRecord::finished), 0u);
  }
  ASSERT_EQ(command("CloseLinkedRun"), 0);
  EXPECT_EQ(count(&ViewerRecord::updates), 2u);
  EXPECT_EQ(count(&ViewerRecord::finished), 1u);
}

// Appends each column's values to its vector, as a viewer's store does.
class ColumnSink : public LocalSimData {
public:
  int addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth, const PointColumn* columns,
                std::size_t columnCount) override {
    ++calls;
    for (std::size_t c = 0; c < columnCount; ++c)
      for (std::size_t p = 0; p < pointCount; ++p)
        for (std::uint32_t k = 0; k < columns[c].width; ++k)
          values[columns[c].vectorIndex].push_back(points[p * pointWidth + columns[c].offset + k]);
    return SIMDATA_OK;
  }
  std::map<int, std::vector<double>> values;
  int calls = 0;
};

TEST(BlockWriterColumns, SomeColumnsGoAheadAndEveryValueArrivesOnceInOrder) {
  YRef<ColumnSink> sink(new ColumnSink);
  // A real, a complex and a real vector; four points a block.
  SimDataBlockWriter writer(sink, {{0, 0, 1}, {4, 1, 2}, {7, 3, 1}}, 16);
  const auto write = [&writer](double v) {
    writer.point()[0] = v;
    writer.point()[1] = 10 * v;
    writer.point()[2] = -10 * v;
    writer.point()[3] = 100 * v;
    writer.commitPoint();
  };
  write(1);
  write(2);
  writer.flushColumns({0, 2});
  EXPECT_EQ(sink->values[0], (std::vector<double>{1, 2}));
  EXPECT_EQ(sink->values[7], (std::vector<double>{100, 200}));
  EXPECT_TRUE(sink->values[4].empty()) << "the other columns wait";
  writer.flushColumns({0, 2});
  EXPECT_EQ(sink->values[0].size(), 2u) << "nothing handed twice";
  write(3);
  writer.flushColumns({2});
  write(4); // the block is full: each column's rest goes
  write(5);
  writer.flush();
  EXPECT_EQ(sink->values[0], (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(sink->values[4], (std::vector<double>{10, -10, 20, -20, 30, -30, 40, -40, 50, -50}));
  EXPECT_EQ(sink->values[7], (std::vector<double>{100, 200, 300, 400, 500}));
  const int calls = sink->calls;
  write(6);
  writer.flush();
  EXPECT_EQ(sink->calls, calls + 1) << "a block not flushed in part goes in one call";
  EXPECT_EQ(sink->values[4].size(), 12u);
}

} // namespace probe_updates_test
