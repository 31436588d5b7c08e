// Reading and writing a state value of a given precision in the circuit's
// state vectors, where 80-bit and binary128 values take two 8-byte slots.
#pragma once

#include <cstdint>
#include <cstring>

template <class State>
inline constexpr int kStateSlots = sizeof(State) / sizeof(double);

template <class State>
inline State readState(const double* vector, std::int32_t slot) {
  State value;
  std::memcpy(&value, vector + slot, sizeof(State));
  return value;
}

template <class State>
inline void writeState(double* vector, std::int32_t slot, State value) {
  std::memcpy(vector + slot, &value, sizeof(State));
}
