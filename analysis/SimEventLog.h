// The circuit's simulation event log: the table of event types, the logged
// events, and the one entry through which every producer appends to it.
#pragma once

#include <cstdint>

#include "Ckt/CktLocalData.h"
#include "platform/kelvar/YList.h"
#include "platform/kelvar/YString.h"

class Circuit;

struct SimEventType {
  std::int32_t code;
  const char* name;
  bool fullReportOnly;
};

inline constexpr int kSimEventTypeCount = 33;
// Row n has code n.
extern const SimEventType SimEventTypeTable[kSimEventTypeCount];

// Event codes named where a producer outside the log refers to them.
enum SimEventCode : std::int32_t {
  EventSingularMatrix = 0,
  EventFloatingPointError = 1,
  EventJobStarted = 7,
  EventLoadFailed = 18,
  EventCutTimeStep = 23,
  EventMatrixEvent = 32,
};

struct SimEvent {
  SimEvent();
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

  YList<SimEvent> events; // newest first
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
