// The run statistics of a circuit: counters and times that the solution
// engine, the transient analysis and the load pass fill, and per device type
// and per load thread accounting.
#pragma once

#include <cstdint>

#include "platform/support/YVector.h"

class CircuitStatistics {
public:
  explicit CircuitStatistics(int numDeviceTypes) : deviceLoadTimes(numDeviceTypes), deviceBytes(numDeviceTypes) {}

  std::int32_t currentPointIterations = 0;
  double diagGminValue = 0.0;
  std::int32_t totalIterations = 0;
  std::int32_t transientIterations = 0;
  std::int32_t firstAttemptIterations = 0;
  std::int32_t diagGminIterations = 0;
  std::int32_t sourceSteppingIterations = 0;
  std::int32_t ptaIterations = 0;
  std::int32_t stepCount = 0;
  std::int32_t transientPoints = 0;
  std::int32_t acceptedPoints = 0;
  std::int32_t rejectedPoints = 0;
  double analysisTime = 0.0;
  double transientTime = 0.0;
  double totalLoadTime = 0.0;
  double factorTime = 0.0;
  double solveTime = 0.0;
  double reorderTime = 0.0;
  double transientFactorTime = 0.0;
  double transientSolveTime = 0.0;
  double unusedTime = 0.0; // reported as 0
  double initialiseTime = 0.0;
  double eventTime = 0.0;
  double dataWriteTime = 0.0;
  double lteTime = 0.0;
  double convTestTime = 0.0;
  double loadClearTime = 0.0;
  double outputOpenTime = 0.0;
  std::int32_t juncGminIterations = 0;
  std::int32_t fillIns = 0;
  std::int32_t initialElements = 0;
  std::int32_t flopCount = 0;
  std::int32_t writeBufferFaults = 0;
  std::int32_t quadSolveIterations = 0;
  std::int32_t quadModeIterations = 0;

  YVector<double> deviceLoadTimes;      // seconds per device type
  YVector<double> partitionLoadTimes;   // seconds per load thread; grown to the thread count
  YVector<std::uint64_t> deviceBytes;   // bytes of instance and model records per device type

  // Adds `bytes` to a device type's record bytes, growing the vector as needed.
  void addDeviceBytes(int typeIndex, std::uint64_t bytes) {
    if (typeIndex < 0)
      return;
    if (deviceBytes.size() <= static_cast<std::size_t>(typeIndex))
      deviceBytes.resize(static_cast<std::size_t>(typeIndex) + 1);
    deviceBytes[typeIndex] += bytes;
  }
};
