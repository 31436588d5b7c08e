// The circuit's simulation event log: the table of event types, the logged
// events, and the one entry through which every producer appends to it.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"
#include "loadservices/SimEventStore.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"

class Circuit;

struct SimEventType {
  std::int32_t code;
  const char* name;
  bool fullReportOnly;
};

inline constexpr int kSimEventTypeCount = 33;
// Row n has code n.
inline constexpr SimEventType SimEventTypeTable[kSimEventTypeCount] = {
    {0, "Singular matrix", false},
    {1, "Floating point error", false},
    {2, "Operating point complete", false},
    {3, "Operating point failed", false},
    {4, "GMIN step started", false},
    {5, "Source step started", false},
    {6, "Pseudo transient started", false},
    {7, "Job started", false},
    {8, "Job complete", false},
    {9, "Job failed", false},
    {10, "Job paused", false},
    {11, "Job resumed", false},
    {12, "Job aborted", false},
    {13, "Node limit exceeded", false},
    {14, "PTA failed", false},
    {15, "Starting new EVT OP", false},
    {16, "Iteration succeeded", true},
    {17, "Iteration failed", true},
    {18, "Load failed", false},
    {19, "LTE reject", true},
    {20, "LTE accept", true},
    {21, "Device Limit", true},
    {22, "Breakpoint hit", true},
    {23, "Cut time step", true},
    {24, "Matrix reordered", true},
    {25, "Iteration limit exceeded", false},
    {26, "LTE limited", true},
    {27, "LTE limited", false},
    {28, "PTA DC Iteration Start", true},
    {29, "PTA DC Iteration End", true},
    {30, "Time step too small", false},
    {31, "LTE limited due to discontinuity", true},
    {32, "Matrix event", true},
};

namespace sim_event_detail {
constexpr bool tableInCodeOrder() {
  for (int i = 0; i < kSimEventTypeCount; ++i)
    if (SimEventTypeTable[i].code != i)
      return false;
  return true;
}
} // namespace sim_event_detail
static_assert(sim_event_detail::tableInCodeOrder());

// Event codes named where a producer outside the log refers to them.
enum SimEventCode : std::int32_t {
  EventSingularMatrix = 0,
  EventFloatingPointError = 1,
  EventJobStarted = 7,
  EventLoadFailed = 18,
  EventCutTimeStep = 23,
  EventMatrixEvent = 32,
};

// One logged event as a reader of the log sees it.
struct SimEvent {
  // Takes the next serial number.
  SimEvent();
  explicit SimEvent(std::int32_t serial) : serial(serial) {}
  YString describe() const;

  std::int32_t serial;
  std::int32_t iterationCount = 0;
  std::int32_t code = 0;
  std::int32_t analysisType = 0;
  std::int32_t opStage = 0;
  double time = 0.0;
  double timeStep = 0.0;
  double elapsed = 0.0;
  YString text;
};

class SimEventList : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "SimEventList";
  explicit SimEventList(Circuit* circuit);

  SimEventStore events; // read newest first
  double jobStartTime;
};

// "none;", "Op;", "Tran;" ... for an analysis type; empty for any other value.
const char* analysisTypeTag(int analysisType);
// "none;", "JI2;", "GMIN;", "Source;", "PTA;"; empty for any other value.
const char* opStageTag(int opStage);

// True when "fullEventReport" is set or "convDiag" is above 0.
bool CKTeventReportEnabled(Circuit* circuit);
void logSimEvent(Circuit* circuit, int code, bool timed, const YString& text);
// One line per event, oldest first; nothing for a null circuit.
void CKTgetSimulatorEvents(Circuit* circuit, YList<YString>& out);
