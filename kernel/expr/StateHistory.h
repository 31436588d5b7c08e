// The state words an expression function keeps in the circuit's state
// vectors: vector 0 holds the point being computed, vector 1 the previous
// time point (the solution engine rotates them).
#pragma once

#include <cstdint>

class Circuit;

struct StateRun {
  double* now = nullptr;            // the run in state vector 0
  const double* previous = nullptr; // the same run in state vector 1
  explicit operator bool() const { return now != nullptr; }
};

// The run of `words` words starting at `index`; empty when the index is
// negative (no words reserved) or the circuit has no such words.
StateRun CKTstateRun(Circuit* circuit, double index, int words);
