// The Meyer gate-charge operations, written once over the precision.
#include "devices/mos/MosMeyer.h"

#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/Precision.h"
#include "loadservices/StateSlots.h"
#include "devices/load/ModeWord.h"

namespace {

// MOSchargeUpdate leaves early on any of these bits unless the small-signal bit is also set.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

template <class T> struct Triple {
  int c, v, q;
  // The stride is the width of one entry: k = 10 gives slots 10, 11, 12 for one-slot values and
  // 10, 12, 14 for two-slot ones.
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

} // namespace

template <class T> T MOShalfVoltageStep(const Circuit* circuit, T v, int k) {
  if (circuit->mode & initTransient)
    return std::is_same_v<T, double> ? v : v / T(2);
  // This is the derivative of the trapezoidal charge in MOSchargeUpdate with respect to c;
  // MOSmeanCapacitance gives the one with respect to v.
  return (v - readState<T>(circuit->states[1], Triple<T>(k).v)) / T(2);
}

template <class T> T MOSmeanCapacitance(const Circuit* circuit, T c, int k) {
  if (circuit->mode & initTransient)
    return c;
  return (c + readState<T>(circuit->states[1], Triple<T>(k).c)) / T(2);
}

template <class T> T MOSchargeUpdate(Circuit* circuit, T c, T v, int k) {
  const std::uint32_t mode = circuit->mode;
  // Returning before any write leaves the stored triple as it was.
  if ((mode & kDcModes) && !(mode & initSmallSignal))
    return T(0);
  const Triple<T> slot(k);
  double* state0 = circuit->states[0];
  const double* state1 = circuit->states[1];
  writeState<T>(state0, slot.c, c);
  writeState<T>(state0, slot.v, v);
  T q;
  // No earlier charge is read here. Seeding state 1 with the same triple makes the present and
  // last accepted charges equal.
  if (mode & initTransient) {
    q = c * v;
    writeState<T>(circuit->states[1], slot.c, c);
    writeState<T>(circuit->states[1], slot.v, v);
    writeState<T>(circuit->states[1], slot.q, q);
  } else if (mode & initPredict) {
    const T x = stepRatio<T>(circuit);
    // The binary128 form rounds this sum in double, while the others add in their own precision.
    const T onePlusX = std::is_same_v<T, Quad> ? static_cast<T>(1 + static_cast<double>(x)) : 1 + x;
    // Linear extrapolation through the last two accepted charges, so c and v do not enter: charges
    // 3 and then 5 with x = 2 give 3 * 5 - 2 * 3 = 9.
    q = onePlusX * readState<T>(state1, slot.q) - x * readState<T>(circuit->states[2], slot.q);
  } else {
    // From charge 4, a step from 1 to 3 V with capacitance going from 1 to 2 gives 4 + 2 * 3 / 2 =
    // 7.
    q = readState<T>(state1, slot.q) +
        (v - readState<T>(state1, slot.v)) * (c + readState<T>(state1, slot.c)) / T(2);
  }
  writeState<T>(state0, slot.q, q);
  return q;
}

// One use instantiates all three operations, so a further precision needs one more use.
#define SIM_MOS_MEYER_INSTANTIATE(T)                                                                                \
  template T MOShalfVoltageStep<T>(const Circuit*, T, int);                                                         \
  template T MOSmeanCapacitance<T>(const Circuit*, T, int);                                                         \
  template T MOSchargeUpdate<T>(Circuit*, T, T, int);
SIM_MOS_MEYER_INSTANTIATE(double)
SIM_MOS_MEYER_INSTANTIATE(Real80)
SIM_MOS_MEYER_INSTANTIATE(Quad)
#undef SIM_MOS_MEYER_INSTANTIATE
