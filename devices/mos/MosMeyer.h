// The Meyer gate-charge operations of the MOS models: each voltage-dependent
// gate capacitance keeps a triple of states (capacitance, voltage, charge)
// from which its charge is advanced by the voltage step times the mean of the
// present and the last accepted capacitance, and the two quantities the
// charge's Jacobian terms need. k is the triple's first state slot; an 80-bit
// or binary128 entry takes two slots.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/Precision.h"
#include "loadservices/StateSlots.h"
#include "devices/load/ModeWord.h"

namespace mos_meyer_detail {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

template <class T> struct Triple {
  int c, v, q;
  explicit Triple(int k) : c(k), v(k + kStateSlots<T>), q(k + 2 * kStateSlots<T>) {}
};

// The predictor's ratio of the present to the previous step (1 when that is
// 0): in double for the double and binary128 forms, in 80-bit for the 80-bit.
template <class T> T stepRatio(const Circuit* circuit) {
  using R = std::conditional_t<std::is_same_v<T, Real80>, Real80, double>;
  const double previous = circuit->previousSteps[1];
  const R x = previous != 0 ? static_cast<R>(circuit->timeStep) / static_cast<R>(previous) : R(1);
  return static_cast<T>(x);
}

} // namespace mos_meyer_detail

// The voltage step since the last accepted point, halved; at the first
// transient point v itself in double and v / 2 in the wider precisions.
template <class T> inline T MOShalfVoltageStep(const Circuit* circuit, std::uint32_t mode, T v, int k) {
  if (mode & initTransient)
    return std::is_same_v<T, double> ? v : v / T(2);
  return (v - readState<T>(circuit->states[1], mos_meyer_detail::Triple<T>(k).v)) / T(2);
}

// The mean of the present and the last accepted capacitance; C at the first
// transient point.
template <class T> inline T MOSmeanCapacitance(const Circuit* circuit, std::uint32_t mode, T c, int k) {
  if (mode & initTransient)
    return c;
  return (c + readState<T>(circuit->states[1], mos_meyer_detail::Triple<T>(k).c)) / T(2);
}

// The charge of the present evaluation, stored with C and v in state 0 (and
// the whole triple in state 1 at the first transient point, where q = C v);
// extrapolated at a predictor step; 0 without any store in a DC mode outside
// the small-signal refresh.
template <class T> inline T MOSchargeUpdate(Circuit* circuit, std::uint32_t mode, T c, T v, int k) {
  if ((mode & mos_meyer_detail::kDcModes) && !(mode & initSmallSignal))
    return T(0);
  const mos_meyer_detail::Triple<T> slot(k);
  double* state0 = circuit->states[0];
  const double* state1 = circuit->states[1];
  writeState<T>(state0, slot.c, c);
  writeState<T>(state0, slot.v, v);
  T q;
  if (mode & initTransient) {
    q = c * v;
    writeState<T>(circuit->states[1], slot.c, c);
    writeState<T>(circuit->states[1], slot.v, v);
    writeState<T>(circuit->states[1], slot.q, q);
  } else if (mode & initPredict) {
    const T x = mos_meyer_detail::stepRatio<T>(circuit);
    const T onePlusX = std::is_same_v<T, Quad> ? static_cast<T>(1 + static_cast<double>(x)) : 1 + x;
    q = onePlusX * readState<T>(state1, slot.q) - x * readState<T>(circuit->states[2], slot.q);
  } else {
    q = readState<T>(state1, slot.q) +
        (v - readState<T>(state1, slot.v)) * (c + readState<T>(state1, slot.c)) / T(2);
  }
  writeState<T>(state0, slot.q, q);
  return q;
}

// The three above with the circuit's mode. A load given the mode word with
// the bits its pass cannot hold cleared has the branches on them folded away.
template <class T> inline T MOShalfVoltageStep(const Circuit* circuit, T v, int k) {
  return MOShalfVoltageStep<T>(circuit, circuit->mode, v, k);
}
template <class T> inline T MOSmeanCapacitance(const Circuit* circuit, T c, int k) {
  return MOSmeanCapacitance<T>(circuit, circuit->mode, c, k);
}
template <class T> inline T MOSchargeUpdate(Circuit* circuit, T c, T v, int k) {
  return MOSchargeUpdate<T>(circuit, circuit->mode, c, v, k);
}
