// State runs of expression functions, checked against the circuit's vectors.
#include "kernel/expr/StateHistory.h"

#include "kernel/Circuit.h"

StateRun CKTstateRun(Circuit* circuit, double index, int words) {
  if (!circuit || !(index >= 0) || !circuit->states[0] || !circuit->states[1])
    return {};
  const double limit = static_cast<double>(circuit->numStates) - words;
  if (index > limit)
    return {};
  const auto first = static_cast<std::int64_t>(index); // truncated, as the call's number is
  return {circuit->states[0] + first, circuit->states[1] + first};
}
