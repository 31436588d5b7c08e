// The run statistics as the flat record that leaves the simulator (the list
// file's statistics and "GetSimulatorStats"), and the other circuit queries
// of the script functions: device and instance load accounting, thread load
// times and node names.
#pragma once

#include <cstdint>

#include "platform/support/YList.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class Circuit;

// The 39 values in their fixed order.
struct RunStatistics {
  static constexpr int kCount = 39;
  double values[kCount] = {};
};

// Indices of RunStatistics::values.
enum RunStatisticIndex : int {
  StatEventOutputs = 0,
  StatEventPorts = 1,
  StatEventInstances = 2,
  StatEventNodes = 3,
  StatEquations = 4,
  StatTotalIterations = 5,
  StatTransientIterations = 6,
  StatFirstAttemptIterations = 7,
  StatDiagGminIterations = 8,
  StatSourceSteppingIterations = 9,
  StatPtaIterations = 10,
  StatTransientPoints = 11,
  StatAcceptedPoints = 12,
  StatAnalysisTime = 13,
  StatTransientTime = 14,
  StatLoadTime = 15,
  StatReorderTime = 16,
  StatFactorTime = 17,
  StatSolveTime = 18,
  StatStateVectorSize = 19,
  StatReserved = 20,
  StatTransientFactorTime = 21,
  StatTransientSolveTime = 22,
  StatTemperature = 23,
  StatNominalTemperature = 24,
  StatFillIns = 25,
  StatInitialiseTime = 26,
  StatJuncGminIterations = 27,
  StatEventTime = 28,
  StatDataWriteTime = 29,
  StatInitialElements = 30,
  StatWriteBufferFaults = 31,
  StatLteTime = 32,
  StatConvTestTime = 33,
  StatLoadClearTime = 34,
  StatOutputOpenTime = 35,
  StatFlopCount = 36,
  StatQuadModeIterations = 37,
  StatQuadSolveIterations = 38,
};

struct DeviceLoadStat {
  YString deviceName;
  double loadTime = 0.0;
  int instanceCount = 0;
  std::uint64_t byteCount = 0;
};

struct ParamExpressionInfo {
  YString name;
  YString expression;
  int line = -1;
};

struct InstanceLoadTime {
  double loadTime = 0.0;
  YString instanceName;
  YString deviceName;
  int thread = 0;
  double weight = 0.0;
};

// Fills the record; the event-driven entries 0 to 3 keep the caller's values
// unless a co-simulator answers. Nothing for a null circuit.
void CKTgetRunStatistics(Circuit* circuit, RunStatistics& out);
// out[0] total Newton iterations, out[1] the equation count.
void CKTgetIterationsAndEquations(Circuit* circuit, int out[2]);
// One entry per device type with instances, added at the front.
void CKTgetDeviceStats(Circuit* circuit, YList<DeviceLoadStat>& out);
// One entry per instance that is loaded on its own.
void CKTgetInstanceLoadTimes(Circuit* circuit, YVector<InstanceLoadTime>& out);
void CKTgetThreadTimes(Circuit* circuit, YVector<double>& out);
// Entry k is the name of the node with equation number k.
void CKTgetNodeNames(Circuit* circuit, YVector<YString>& out);
// Every expression-valued parameter: the global parameters as "$param.<name>",
// then per device type the model parameters "<model>.<keyword>" each followed
// by those of the model's instances "<model>.<instance>.<keyword>".
void CKTgetParameterExpressions(Circuit* circuit, YVector<ParamExpressionInfo>& out);
