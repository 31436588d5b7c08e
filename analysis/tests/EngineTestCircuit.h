// A circuit over a private device database with its own eight state vectors,
// for the engine service tests.
#pragma once

#include <vector>

#include "Ckt/Circuit.h"
#include "devices/DeviceDatabase.h"

// Lends the circuit zeroed state vectors owned by this object and takes the pointers back before
// any member is destroyed.
class EngineTestCircuit {
public:
  explicit EngineTestCircuit(int stateCount = 64) : circuit_(&database_) {
    for (int k = 0; k < 8; ++k) {
      // Two entries beyond the count: the default 64 gives 66, and 0 still gives a valid pointer.
      storage_[k].assign(static_cast<std::size_t>(stateCount) + 2, 0.0);
      circuit_.circuit()->states[k] = storage_[k].data();
    }
  }
  ~EngineTestCircuit() {
    // storage_ is destroyed before circuit_, so pointers left here would dangle during the
    // circuit's teardown.
    for (double*& vector : circuit_.circuit()->states)
      vector = nullptr;
  }
  EngineTestCircuit(const EngineTestCircuit&) = delete;
  EngineTestCircuit& operator=(const EngineTestCircuit&) = delete;

  Circuit* operator->() const { return circuit_.circuit(); }
  operator Circuit*() const { return circuit_.circuit(); }
  DeviceDatabaseImp& database() { return database_; }
  OptionBlock& options() { return *circuit_.circuit()->optionValues; }

private:
  // Must stay declared before circuit_, which takes its address and is destroyed first.
  DeviceDatabaseImp database_;
  ScratchCircuit circuit_;
  std::vector<double> storage_[8];
};
