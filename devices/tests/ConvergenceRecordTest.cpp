// Tests of the convergence test pass and of the convergence-failure records
// and trace entries kept on instances and nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "kernel/SimErrorCode.h"
#include "devices/load/ConvFailContext.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ConvergenceTest.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/LoadPassTestCircuit.h"

using namespace load_test;

namespace {

// An instance extension of a circuit, as a device's instance carries it.
struct Recorded {
  // The extension is tied to a circuit, so each test declares the circuit first and it outlives
  // the extension.
  explicit Recorded(Circuit* circuit) : ext(circuit) {}
  DEVinstanceExt ext;
};

} // namespace

TEST(ConvFailRecord, TwoTransientFailuresKeepTheLatest) {
  LoadCircuit circuit;
  Recorded r(circuit);
  circuit->mode = modeTransient;
  circuit->analysisMode = 2;
  circuit->dcopStrategy = 0;
  circuit->time = 1e-6;
  const double first[4] = {9, 1, 2, 3};
  // The first report creates the record; the second one reuses it, raises the count to 2 and
  // overwrites the values.
  devif_ReportConvFail(circuit, &r.ext, first, 1);
  circuit->time = 2e-6;
  circuit->statistics->totalIterations = 17;
  const double second[4] = {9, 4, 5, 6};
  devif_ReportConvFail(circuit, &r.ext, second, 0x101);
  const ConvFailRecord* record = r.ext.rare()->convFailRecord;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->count, 2);
  EXPECT_EQ(record->reason, 2);
  EXPECT_EQ(record->analysisType, 2);
  // Slot 0 holds the time of the latest failure and not the 9 passed in; only entries 1 to 3 come
  // from the caller's array.
  EXPECT_EQ(record->firstSet[0], 2e-6);
  EXPECT_EQ(record->firstSet[1], 4);
  EXPECT_EQ(record->firstSet[3], 6);
  EXPECT_EQ(record->kind, 1); // the low 8 bits of the code
  EXPECT_EQ(record->iterationCount, 17);
  // Reporting a failure leaves the base index at -1; the trace test below sets it by hand.
  EXPECT_EQ(record->baseIndex, -1);
}

TEST(ConvFailRecord, ReasonFollowsTheModeWordInOrder) {
  struct Case {
    std::uint32_t mode;
    int reason;
  };
  // The order of the rows matters, as all share one record. With both the DC and the transient bit
  // set, DC wins, and the extra bit 0x40 changes nothing. The last row, mode 0, expects the 1 left
  // by the row before it.
  const Case cases[] = {{modeDcOp, 1},        {modeTransient, 2},          {modeAc, 3}, {modeTransientOp, 4},
                        {modeDcOp | 0x40, 1}, {modeDcOp | modeTransient, 1}, {0, 1}};
  LoadCircuit circuit;
  Recorded r(circuit);
  for (const Case& k : cases) {
    circuit->mode = k.mode;
    devif_ReportConvFail(circuit, &r.ext, nullptr, 0);
    EXPECT_EQ(r.ext.rare()->convFailRecord->reason, k.reason) << k.mode; // mode 0 keeps the previous reason
  }
}

TEST(ConvFailRecord, SteppingRecordsTheStepNumberNotTheTime) {
  for (int stage : {2, 3}) {
    LoadCircuit circuit;
    Recorded r(circuit);
    circuit->dcopStrategy = stage;
    circuit->time = 0.5;
    // Steps 7 and time 0.5 differ on purpose: under strategies 2 and 3 slot 0 must show 7.
    CKTconvFailContext(circuit)->steppingStep = 7;
    const double values[4] = {0, 1, 2, 3};
    devif_ReportConvFail(circuit, &r.ext, values, 0);
    EXPECT_EQ(r.ext.rare()->convFailRecord->firstSet[0], 7.0) << stage;
    EXPECT_EQ(r.ext.rare()->convFailRecord->opStage, stage);
  }
}

TEST(ConvFailRecord, SecondSetTakesTheValuesWhileFlagged) {
  LoadCircuit circuit;
  Recorded r(circuit);
  circuit->time = 3.0;
  // The flag sends the values to the second set, with the time in its slot 0. The first set must
  // stay untouched at 0.
  CKTconvFailContext(circuit)->secondSet = true;
  const double values[4] = {0, 1, 2, 3};
  devif_ReportConvFail(circuit, &r.ext, values, 0);
  const ConvFailRecord* record = r.ext.rare()->convFailRecord;
  EXPECT_EQ(record->secondSet[0], 3.0);
  EXPECT_EQ(record->secondSet[2], 2.0);
  EXPECT_EQ(record->firstSet[0], 0.0);
}

TEST(ConvFailRecord, NoConvReportRecordsNothingAndTracesNothing) {
  LoadCircuit circuit;
  circuit.options().noConvReport = 1;
  Recorded r(circuit);
  devif_ReportConvFail(circuit, &r.ext, nullptr, 0);
  // Null shows that the record was not even allocated, rather than allocated and left empty.
  EXPECT_EQ(r.ext.rare(), nullptr);
  YList<ConvTraceEntry> trace;
  const double entry[4] = {1, 2, 3, 4};
  EXPECT_EQ(devif_ReportConvDetail(circuit, &r.ext, &trace, entry, 0), 0);
  EXPECT_EQ(trace.size(), 0u);
}

TEST(ConvFailRecord, TraceEntriesGoToTheHeadWithTheirIndex) {
  LoadCircuit circuit;
  Recorded r(circuit);
  devif_ReportConvFail(circuit, &r.ext, nullptr, 0);
  // An entry's index is this base plus the last argument of the call: 10 + 0 = 10 and 10 + 2 = 12.
  // The record has to exist first, hence the failure reported above.
  r.ext.rare()->convFailRecord->baseIndex = 10;
  YList<ConvTraceEntry> trace;
  const double a[4] = {1, 2, 3, 4};
  const double b[4] = {5, 6, 7, 8};
  // The return value is the new length of the list. Unlike in the failure record, slot 0 of the
  // values is kept as passed.
  EXPECT_EQ(devif_ReportConvDetail(circuit, &r.ext, &trace, a, 0), 1);
  EXPECT_EQ(devif_ReportConvDetail(circuit, &r.ext, &trace, b, 2), 2);
  EXPECT_EQ(trace.first().index, 12);
  EXPECT_EQ(trace.first().values[0], 5);
  EXPECT_EQ(trace.last().index, 10);
  EXPECT_EQ(trace.last().values[3], 4);
}

TEST(ConvFailRecord, NodeRecordIsMadeInPlace) {
  LoadCircuit circuit;
  ConvFailRecord* record = nullptr;
  circuit->time = 4.0;
  // A null record pointer is filled with a new record, which the caller then owns and must delete.
  CKTrecordConvFail(circuit, &record, nullptr, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->count, 1);
  EXPECT_EQ(record->firstSet[0], 4.0);
  delete record;
}

TEST(ConvergenceTest, StopsAtTheFirstFailingTypeUnlessDiagnosing) {
  struct Case {
    int advConvReport;
    int convDiag;
    bool secondCalled;
  };
  // Either option keeps the pass going after a failure, but a convDiag of -1 does not count as
  // switched on.
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {0, -1, false}};
  for (const Case& k : cases) {
    LoadCircuit circuit(1);
    // P1 is tested before P0, so its failure decides whether P0 is called at all.
    circuit.add("P1", "a", {1, 0}, 1.0); // a nonzero value fails the test
    circuit.add("P0", "b", {1, 0}, 1.0);
    circuit.options().advConvReport = k.advConvReport;
    circuit.options().convDiag = k.convDiag;
    ConvTestReport report{true, false, -1};
    // The log is shared between the rows, so the calls of the previous row have to go first.
    passLog().clear();
    circuit->nonConvergedCount = 0;
    EXPECT_EQ(CKTconvTest(circuit, &report, LoadMode(1, 1)), 1);
    std::vector<std::string> expected = {"conv:P1"};
    if (k.secondCalled)
      expected.push_back("conv:P0");
    EXPECT_EQ(passLog(), expected) << k.advConvReport << " " << k.convDiag;
    // The pass also sets the circuit's mode word from the LoadMode it is given.
    EXPECT_EQ(circuit->mode, modeDcOp | initFloat);
  }
}

TEST(ConvergenceTest, ConvergedAndDeviceErrors) {
  LoadCircuit circuit(1);
  circuit.add("P1", "a", {1, 0}, 0.0);
  LinInstance& second = fields(circuit.add("P0", "b", {1, 0}, 0.0));
  ConvTestReport report{false, false, -1};
  EXPECT_EQ(CKTconvTest(circuit, &report, LoadMode(2, 1)), 0);

  // A device error is returned even after an earlier type failed to converge.
  circuit.options().convDiag = 1;
  fields(circuit->modelLists[testDevices().database.findDevice("P1")]->instances).value = 1.0;
  second.status = E_BADPARM;
  EXPECT_EQ(CKTconvTest(circuit, &report, LoadMode(2, 1)), E_BADPARM);
}
