// A circuit's data reference per registered co-simulator, and the bridge
// requests of all of them gathered for the deck reader.
#pragma once

#include <vector>

#include "kernel/CktLocalData.h"
#include "kernel/ExtSimRegistry.h"

class SimulatorInstances : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "SimulatorInstances";
  explicit SimulatorInstances(Circuit*) {}

  void* data[kMaxExtSimulators] = {};
  std::vector<ExtSimBridgeRequest*> bridgeRequests;
};
