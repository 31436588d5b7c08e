// Forward and inverse integration of charge states, one template over the
// three state precisions.
#include "loadservices/Integration.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/StateSlots.h"

namespace {

constexpr int kTrapezoidal = 1;
constexpr int kGear = 2;
constexpr int kMaxGearOrder = 6;

// Arithmetic of each precision: double states are integrated in 80-bit.
template <class State>
struct IntegrationArith {
  using Calc = Real80;
};
template <>
struct IntegrationArith<Quad> {
  using Calc = Quad;
};

template <class State>
struct ChargeState {
  Circuit* circuit;
  std::int32_t s;

  using Calc = typename IntegrationArith<State>::Calc;
  Calc q(int k) const { return static_cast<Calc>(readState<State>(circuit->states[k], s)); }
  Calc i(int k) const { return static_cast<Calc>(readState<State>(circuit->states[k], s + kStateSlots<State>)); }
  Calc ag(int k) const { return static_cast<Calc>(circuit->integCoeffs[k]); }
};

// The inverse integration takes ag0 and ag1 as its precision gives them:
// binary128 widens them from their double roundings, the others use them whole.
template <class State>
typename IntegrationArith<State>::Calc inverseCoeff(const Circuit* circuit, int k) {
  return static_cast<typename IntegrationArith<State>::Calc>(circuit->integCoeffs[k]);
}
template <>
Quad inverseCoeff<Quad>(const Circuit* circuit, int k) {
  return static_cast<Quad>(static_cast<double>(circuit->integCoeffs[k]));
}

} // namespace

template <class State>
int integrateState(Circuit* circuit, int s, State* history) {
  assert(circuit && s >= 0);
  const int order = circuit->integOrder;
  // The coefficients and the state history end at order 6; a wider order
  // would read past them.
  if (order < 0 || order > kMaxGearOrder)
    return E_ORDER;
  const ChargeState<State> state{circuit, s};
  using Calc = typename ChargeState<State>::Calc;
  Calc h = 0;
  if (order == 1) {
    h = -state.ag(0) * state.q(1);
  } else if (order == 2) {
    if (circuit->integMethod == kGear)
      h = state.ag(2) * state.q(2) + state.ag(1) * state.q(1);
    else
      h = -state.ag(1) * state.i(1) - state.ag(0) * state.q(1);
  } else {
    for (int k = order; k >= 1; --k)
      h += state.ag(k) * state.q(k);
  }
  const Calc current = h + state.ag(0) * state.q(0);
  writeState<State>(circuit->states[0], s + kStateSlots<State>, static_cast<State>(current));
  if (history)
    *history = static_cast<State>(h);
  return OK;
}

template <class State>
int inverseIntegrateState(Circuit* circuit, int s) {
  assert(circuit && s >= 0);
  const int order = circuit->integOrder;
  const ChargeState<State> state{circuit, s};
  using Calc = typename ChargeState<State>::Calc;
  const Calc ag0 = inverseCoeff<State>(circuit, 0);
  const Calc ag1 = inverseCoeff<State>(circuit, 1);
  const Calc i0 = state.i(0);
  Calc q0;
  if (circuit->integMethod == kTrapezoidal) {
    if (order == 1)
      q0 = (i0 - ag1 * state.q(1)) / ag0;
    else if (order == 2)
      q0 = state.q(1) + (i0 + ag1 * state.i(1)) / ag0;
    else
      return E_ORDER;
  } else if (circuit->integMethod == kGear) {
    if (order < 1 || order > kMaxGearOrder)
      return E_ORDER;
    if (order == 2) {
      q0 = ((i0 - ag1 * state.q(1)) - state.ag(2) * state.q(2)) / ag0;
    } else {
      Calc d = i0;
      for (int k = order; k >= 2; --k)
        d -= state.ag(k) * state.q(k);
      q0 = (d - ag1 * state.q(1)) / ag0;
    }
  } else {
    return E_METHOD;
  }
  writeState<State>(circuit->states[0], s, static_cast<State>(q0));
  return OK;
}

template int integrateState<double>(Circuit*, int, double*);
template int integrateState<Real80>(Circuit*, int, Real80*);
template int integrateState<Quad>(Circuit*, int, Quad*);
template int inverseIntegrateState<double>(Circuit*, int);
template int inverseIntegrateState<Real80>(Circuit*, int);
template int inverseIntegrateState<Quad>(Circuit*, int);

int devif_Integrate(Circuit* circuit, int s, double* history) { return integrateState(circuit, s, history); }
int devif_IntegrateExt(Circuit* circuit, int s, Real80* history) { return integrateState(circuit, s, history); }
int devif_IntegrateQuad(Circuit* circuit, int s, Quad* history) { return integrateState(circuit, s, history); }
int devif_InverseIntegrate(Circuit* circuit, int s) { return inverseIntegrateState<double>(circuit, s); }
int devif_InverseIntegrateExt(Circuit* circuit, int s) { return inverseIntegrateState<Real80>(circuit, s); }
int devif_InverseIntegrateQuad(Circuit* circuit, int s) { return inverseIntegrateState<Quad>(circuit, s); }

void devif_ResetOrder(Circuit* circuit) { circuit->resetOrderRequested = true; }
