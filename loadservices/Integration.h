// Numerical integration of device charge states at the present time point,
// forward (charge to current) and inverse (current to charge), in the three
// state precisions, and the request to restart at first order.
#pragma once

#include <cstdint>
#include <type_traits>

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

// The formula a StateIntegrator applies: the circuit's method and order, read
// at construction, or one compiled in, so that a loop over a batch's states
// holds no dispatch: first order (either method) or second-order trapezoidal;
// or either of those two as the circuit's order says, chosen at construction
// (for a load that integrates a few states between stores of its own, which
// would otherwise make the circuit's rule be read again for each).
enum class IntegrationRule { OfCircuit, FirstOrder, Trapezoidal2, FirstOrderOrTrapezoidal2 };

// Whether the circuit's method and order are one of those
// IntegrationRule::FirstOrderOrTrapezoidal2 covers.
inline bool firstOrderOrTrapezoidal2(const Circuit* circuit) {
  constexpr int kGearMethod = 2;
  return circuit->integOrder == 1 || (circuit->integOrder == 2 && circuit->integMethod != kGearMethod);
}

// integrateState with the method and order read once, for loops over many
// states of one load pass.
template <class State, IntegrationRule Rule = IntegrationRule::OfCircuit>
class StateIntegrator {
public:
  using Calc = typename IntegrationArith<State>::Calc;
  // The circuit's rule reads the coefficients and the state history (which
  // end at order 6) up to its order, from the circuit when used: devices
  // build one for every instance load, and most loads integrate only a few
  // states. A compiled-in rule holds the two coefficients and vectors it
  // reads, so that a batch's stores do not make them be read again.
  explicit StateIntegrator(const Circuit* circuit) : held_(inputsOf(circuit)) {}

  // False for an order outside 0 to 6, which integrate must not be given.
  bool valid() const {
    if constexpr (kCompiledIn)
      return true;
    else
      return held_.order >= 0 && held_.order <= kMaxOrder;
  }

  // Writes i0 = h + ag0 * q0 into the current slot of states[0]; returns h.
  State integrate(std::int32_t s) const { return integrate(s, q0(s)); }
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
  static constexpr bool kCompiledIn = Rule != IntegrationRule::OfCircuit;

  struct HeldInputs {
    Calc ag0;
    Calc ag1;
    double* state0;
    double* state1;
    bool secondOrder; // FirstOrderOrTrapezoidal2: the circuit's order is 2
  };
  struct CircuitRule {
    const Circuit* circuit;
    int order;
    bool gear;
  };
  using Inputs = std::conditional_t<kCompiledIn, HeldInputs, CircuitRule>;

  static Inputs inputsOf(const Circuit* circuit) {
    if constexpr (kCompiledIn)
      return {static_cast<Calc>(circuit->integCoeffs[0]), static_cast<Calc>(circuit->integCoeffs[1]),
              circuit->states[0], circuit->states[1], circuit->integOrder == 2};
    else
      return {circuit, circuit->integOrder, circuit->integMethod == kGearMethod};
  }

  // h, the part of the current the earlier points give.
  Calc history(std::int32_t s) const {
    if constexpr (Rule == IntegrationRule::FirstOrder) {
      return firstOrder(s);
    } else if constexpr (Rule == IntegrationRule::Trapezoidal2) {
      return trapezoidal2(s);
    } else if constexpr (Rule == IntegrationRule::FirstOrderOrTrapezoidal2) {
      return held_.secondOrder ? trapezoidal2(s) : firstOrder(s);
    } else {
      const int order = held_.order;
      if (order == 1)
        return firstOrder(s);
      if (order == 2)
        return held_.gear ? ag(2) * q(2, s) + ag(1) * q(1, s) : trapezoidal2(s);
      Calc h = 0;
      for (int k = order; k >= 1; --k)
        h += ag(k) * q(k, s);
      return h;
    }
  }
  Calc firstOrder(std::int32_t s) const { return -ag(0) * q(1, s); }
  Calc trapezoidal2(std::int32_t s) const { return -ag(1) * i(1, s) - ag(0) * q(1, s); }

  State writeCurrent(std::int32_t s, Calc h, State q0) const {
    const State current = static_cast<State>(h + ag(0) * static_cast<Calc>(q0));
    writeState<State>(vector(0), s + kStateSlots<State>, current);
    return current;
  }
  Calc ag(int k) const {
    if constexpr (kCompiledIn)
      return k == 0 ? held_.ag0 : held_.ag1;
    else
      return static_cast<Calc>(held_.circuit->integCoeffs[k]);
  }
  // State vector k; a compiled-in rule reads only 0 and 1.
  double* vector(int k) const {
    if constexpr (kCompiledIn)
      return k == 0 ? held_.state0 : held_.state1;
    else
      return held_.circuit->states[k];
  }
  State q0(std::int32_t s) const { return readState<State>(vector(0), s); }
  Calc q(int k, std::int32_t s) const { return static_cast<Calc>(readState<State>(vector(k), s)); }
  Calc i(int k, std::int32_t s) const { return static_cast<Calc>(readState<State>(vector(k), s + kStateSlots<State>)); }

  Inputs held_;
};
