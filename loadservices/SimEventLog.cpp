// The circuit's simulation event log.
#include "loadservices/SimEventLog.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "platform/support/EngFormat.h"
#include "platform/support/Seconds.h"


namespace {

// Filters simulation events, stamps them with the circuit's present state and turns them into text
// lines. logSimEvent writes compact records into the circuit's SimEventList, and
// CKTgetSimulatorEvents reads them back as SimEvent objects and describes each one. Serial numbers
// come from one atomic counter shared by all circuits, so events logged on different threads still
// get distinct numbers.
std::atomic<int> nextSerial{0};

// Indexed by the circuit's analysisMode, so the order is fixed; 1 and 4 both read as "Op;".
constexpr const char* kAnalysisTags[] = {"none;", "Op;", "Tran;", "AC;", "Op;", "Sweep;", "Noise;", "TF;",
                                         "Sensitivity;"};
constexpr const char* kOpStageTags[] = {"none;", "JI2;", "GMIN;", "Source;", "PTA;"};

// A value kept in a record's small field: its own within the tag table, -1
// (no tag either) outside it.
template <std::size_t N> std::int8_t taggedOrNone(int value, const char* const (&tags)[N]) {
  // The index must fit a signed byte, with negative values left free for -1. With nine tags, 8 is
  // kept and 9 becomes -1.
  static_assert(N <= 127);
  return value >= 0 && value < static_cast<int>(std::size(tags)) ? static_cast<std::int8_t>(value) : std::int8_t{-1};
}

} // namespace

const char* analysisTypeTag(int analysisType) {
  return analysisType >= 0 && analysisType < static_cast<int>(std::size(kAnalysisTags)) ? kAnalysisTags[analysisType]
                                                                                          : "";
}

const char* opStageTag(int opStage) {
  return opStage >= 0 && opStage < static_cast<int>(std::size(kOpStageTags)) ? kOpStageTags[opStage] : "";
}

SimEvent::SimEvent() : serial(nextSerial++) {}

// Each tag brings its own semicolon, so a value without a tag drops its whole field instead of
// leaving an empty one. Code 32 with analysisType 2 and opStage 0 starts "Matrix
// event;Tran;none;".
YString SimEvent::describe() const {
  assert(code >= 0 && code < kSimEventTypeCount);
  YString line(SimEventTypeTable[code].name);
  line += ";";
  line += analysisTypeTag(analysisType);
  line += opStageTag(opStage);
  line += sp_ConvertRealToJSEng(time, 10, true).view();
  line += ";";
  line += sp_ConvertRealToJSEng(timeStep, 6, true).view();
  line += ";";
  line += sp_ConvertRealToJSEng(elapsed, 6, true).view();
  line += ";";
  // The longest int takes 11 characters, 13 with the semicolon and the terminator.
  char count[16];
  std::snprintf(count, sizeof count, "%d;", iterationCount);
  line += count;
  line += text.view();
  line += ";";
  return line;
}

// Until a job start is logged, elapsed times count from the creation of the list.
SimEventList::SimEventList(Circuit*) : jobStartTime(seconds()) {}

bool CKTeventReportEnabled(Circuit* circuit) {
  const OptionBlock* options = circuit ? circuit->optionBlock : nullptr;
  return options && (options->fullEventReport || options->convDiag > 0);
}

void logSimEvent(Circuit* circuit, int code, bool timed, const YString& text) {
  if (!circuit || code < 0 || code >= kSimEventTypeCount)
    return;
  // Both filters come before the list and the serial number are touched, so a suppressed event
  // leaves no gap in the numbering.
  if (SimEventTypeTable[code].fullReportOnly && !CKTeventReportEnabled(circuit))
    return;
  if (circuit->optionBlock && circuit->optionBlock->noEvents)
    return;
  SimEventList* list = CKTlocalData<SimEventList>(circuit);
  SimEventRecord event{};
  // A job start resets the clock, and its own elapsed time stays 0 even when timed is set.
  if (code == EventJobStarted)
    list->jobStartTime = seconds();
  else if (timed)
    event.elapsed = seconds() - list->jobStartTime;
  event.serial = nextSerial++;
  static_assert(kSimEventTypeCount <= 256, "the record keeps the code in a byte");
  event.code = static_cast<std::uint8_t>(code);
  event.analysisType = taggedOrNone(circuit->analysisMode, kAnalysisTags);
  event.opStage = taggedOrNone(circuit->dcopStrategy, kOpStageTags);
  event.time = circuit->time;
  event.timeStep = circuit->timeStep;
  event.iterationCount = circuit->statistics ? circuit->statistics->totalIterations : 0;
  list->events.add(event, text.view());
}

void CKTgetSimulatorEvents(Circuit* circuit, YList<YString>& out) {
  if (!circuit)
    return;
  // The store yields the newest first, so adding at the head turns 3, 2, 1 into 1, 2, 3.
  for (const SimEvent& event : CKTlocalData<SimEventList>(circuit)->events)
    out.addHead(event.describe());
}
