// The charge and current of a batched capacitor in its state block: charge
// first, then current, each in the state precision's number of 8-byte slots.
#pragma once

#include "loadservices/StateSlots.h"

template <class State>
State capacitorCharge(const double* vector, int stateOffset) {
  return readState<State>(vector, stateOffset);
}

template <class State>
State capacitorCurrent(const double* vector, int stateOffset) {
  return readState<State>(vector, stateOffset + kStateSlots<State>);
}
