// Reading and writing a state value of a given precision in the circuit's
// state vectors, where 80-bit and binary128 values take two 8-byte slots.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel/NarrowToDouble.h"

template <class State>
inline constexpr int kStateSlots = sizeof(State) / sizeof(double);

// An 80-bit value in place in the double slots: the x87 unit loads and stores
// its ten bytes there directly, where a 16-byte copy goes through the stack and
// stalls the store forwarding. The six padding bytes are neither read nor written.
typedef long double StateSlotReal80 __attribute__((may_alias, aligned(alignof(double))));

// A double is read and written as the double it is, so that the compiler
// knows a state store changes no value of another type (a copied value could
// change anything, and every pointer and count read after it would be read
// again).
template <class State>
inline State readState(const double* vector, std::int32_t slot) {
  if constexpr (std::is_same_v<State, double>) {
    return vector[slot];
  } else if constexpr (std::is_same_v<State, long double>) {
    return *reinterpret_cast<const StateSlotReal80*>(vector + slot);
  } else {
    State value;
    std::memcpy(&value, vector + slot, sizeof(State));
    return value;
  }
}

// A state value taken to double, an 80-bit one read from its slots by
// narrowStoredToDouble, which rounds values below double's normal range quickly.
template <class State>
inline double readStateAsDouble(const double* vector, std::int32_t slot) {
  if constexpr (std::is_same_v<State, long double>)
    return narrowStoredToDouble(*reinterpret_cast<const StateSlotReal80*>(vector + slot));
  else
    return static_cast<double>(readState<State>(vector, slot));
}

template <class State>
inline void writeState(double* vector, std::int32_t slot, State value) {
  if constexpr (std::is_same_v<State, double>)
    vector[slot] = value;
  else if constexpr (std::is_same_v<State, long double>)
    *reinterpret_cast<StateSlotReal80*>(vector + slot) = value;
  else
    std::memcpy(vector + slot, &value, sizeof(State));
}
