// A circuit over a device table of its own with eight state vectors of its
// own, for the analysis service tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "testsupport/CircuitWithDevices.h"

class EngineTestCircuit : public CircuitWithDevices {
public:
  explicit EngineTestCircuit(int stateCount = 64, std::initializer_list<SPICEdev*> devices = {})
      : CircuitWithDevices(devices) {
    for (int k = 0; k < 8; ++k) {
      storage_[k].assign(static_cast<std::size_t>(stateCount) + 2, 0.0);
      circuit()->states[k] = storage_[k].data();
    }
  }
  // The vectors are the fixture's, not the circuit's state allocator's.
  ~EngineTestCircuit() {
    for (double*& vector : circuit()->states)
      vector = nullptr;
  }

private:
  std::vector<double> storage_[8];
};
