// Numerical integration of device charge states at the present time point,
// forward (charge to current) and inverse (current to charge), in the three
// state precisions, and the request to restart at first order.
#pragma once

#include <cstdint>

#include "kernel/Circuit.h"
#include "kernel/Precision.h"
#include "loadservices/StateSlots.h"

// Writes i0 = h + ag0 * q0 into the current slot of states[0] and h (the
// companion current source) through `history` when given. 0, or E_ORDER
// (nothing written) for an order outside 0 to 6.
int devif_Integrate(Circuit* circuit, int s, double* history);
int devif_IntegrateExt(Circuit* circuit, int s, Real80* history);
int devif_IntegrateQuad(Circuit* circuit, int s, Quad* history);

// Recovers q0 from the current already in states[0]; E_ORDER for a
// trapezoidal order other than 1 and 2, E_METHOD for an unknown method.
int devif_InverseIntegrate(Circuit* circuit, int s);
int devif_InverseIntegrateExt(Circuit* circuit, int s);
int devif_InverseIntegrateQuad(Circuit* circuit, int s);

// The next load pass integrates at order 1.
void devif_ResetOrder(Circuit* circuit);

// The state types the three precisions keep: double, Real80 and Quad.
template <class State>
int integrateState(Circuit* circuit, int s, State* history);
template <class State>
int inverseIntegrateState(Circuit* circuit, int s);

// Arithmetic of each precision: double states are integrated in 80-bit.
template <class State>
struct IntegrationArith {
  using Calc = Real80;
};
template <>
struct IntegrationArith<Quad> {
  using Calc = Quad;
};

// integrateState with the circuit's method and order read once, for loops
// over many states of one load pass.
template <class State>
class StateIntegrator {
public:
  using Calc = typename IntegrationArith<State>::Calc;
  // The coefficients and the state history end at order 6; an order reads
  // those up to itself, from the circuit when used: devices build one for
  // every instance load, and most loads integrate only a few states.
  explicit StateIntegrator(const Circuit* circuit)
      : circuit_(circuit), order_(circuit->integOrder), gear_(circuit->integMethod == kGearMethod),
        valid_(circuit->integOrder >= 0 && circuit->integOrder <= kMaxOrder) {}

  // False for an order outside 0 to 6, which integrate must not be given.
  bool valid() const { return valid_; }

  // Writes i0 = h + ag0 * q0 into the current slot of states[0]; returns h.
  State integrate(std::int32_t s) const { return integrate(s, readState<State>(circuit_->states[0], s)); }
  // The same with q0, the charge the caller has just written to states[0],
  // passed along instead of read back.
  State integrate(std::int32_t s, State q0) const {
    const Calc h = history(s);
    writeCurrent(s, h, q0);
    return static_cast<State>(h);
  }
  // The same, returning the current i0 as written instead of h.
  State integrateCurrent(std::int32_t s, State q0) const { return writeCurrent(s, history(s), q0); }

private:
  static constexpr int kGearMethod = 2;
  static constexpr int kMaxOrder = 6;

  // h, the part of the current the earlier points give.
  Calc history(std::int32_t s) const {
    Calc h = 0;
    if (order_ == 1) {
      h = -ag(0) * q(1, s);
    } else if (order_ == 2) {
      if (gear_)
        h = ag(2) * q(2, s) + ag(1) * q(1, s);
      else
        h = -ag(1) * i(1, s) - ag(0) * q(1, s);
    } else {
      for (int k = order_; k >= 1; --k)
        h += ag(k) * q(k, s);
    }
    return h;
  }
  State writeCurrent(std::int32_t s, Calc h, State q0) const {
    const State current = static_cast<State>(h + ag(0) * static_cast<Calc>(q0));
    writeState<State>(circuit_->states[0], s + kStateSlots<State>, current);
    return current;
  }
  Calc ag(int k) const { return static_cast<Calc>(circuit_->integCoeffs[k]); }
  Calc q(int k, std::int32_t s) const { return static_cast<Calc>(readState<State>(circuit_->states[k], s)); }
  Calc i(int k, std::int32_t s) const {
    return static_cast<Calc>(readState<State>(circuit_->states[k], s + kStateSlots<State>));
  }

  const Circuit* circuit_;
  int order_ = 0;
  bool gear_ = false;
  bool valid_ = false;
};
