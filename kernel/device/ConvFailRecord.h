// The convergence-test request that the solution engine hands to devices, and
// the per-instance record of convergence failures.
#pragma once

#include <cstdint>

struct ConvTraceEntry;
template <class T>
class YList;

struct ConvTestReport {
  bool recordFailures;
  bool traceEnabled;
  std::int32_t traceIndex; // the node count when tracing is on, else -1
  // The list that devices append their trace entries to while tracing is on
  // (devif_ReportConvDetail).
  YList<ConvTraceEntry>* traceList = nullptr;
};

struct ConvFailRecord {
  std::int32_t count = 0;
  double firstSet[4] = {};
  double secondSet[4] = {};
  std::int32_t analysisType = 0;
  std::int32_t reason = 0;
  std::int32_t opStage = 0;
  std::uint8_t kind = 0;
  std::int32_t baseIndex = -1;
  std::int32_t iterationCount = 0;
};
