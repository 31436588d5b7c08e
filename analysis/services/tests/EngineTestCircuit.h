// A circuit over a private device database with its own eight state vectors,
// for the engine service tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "Ckt/Circuit.h"
#include "Ckt/device/SPICEdev.h"
#include "Ckt/tests/TestDeviceTable.h"

class EngineTestCircuit {
public:
  // The devices are added to the database before the circuit is made, so
  // that the circuit has a model list for each.
  explicit EngineTestCircuit(int stateCount = 64, std::initializer_list<SPICEdev*> devices = {})
      : devicesAdded_(addDevices(database_, devices)), circuit_(&database_) {
    for (int k = 0; k < 8; ++k) {
      storage_[k].assign(static_cast<std::size_t>(stateCount) + 2, 0.0);
      circuit_.circuit()->states[k] = storage_[k].data();
    }
  }
  ~EngineTestCircuit() {
    for (double*& vector : circuit_.circuit()->states)
      vector = nullptr;
  }
  EngineTestCircuit(const EngineTestCircuit&) = delete;
  EngineTestCircuit& operator=(const EngineTestCircuit&) = delete;

  Circuit* operator->() const { return circuit_.circuit(); }
  operator Circuit*() const { return circuit_.circuit(); }
  TestDeviceTable& database() { return database_; }
  OptionBlock& options() { return *circuit_.circuit()->optionValues; }
  int devicesAdded() const { return devicesAdded_; }

private:
  static int addDevices(TestDeviceTable& database, std::initializer_list<SPICEdev*> devices) {
    int added = 0;
    for (SPICEdev* device : devices)
      added += database.addDevice(device) == 0;
    return added;
  }

  TestDeviceTable database_;
  int devicesAdded_;
  ScratchCircuit circuit_;
  std::vector<double> storage_[8];
};
