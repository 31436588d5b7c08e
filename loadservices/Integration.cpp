// Forward and inverse integration of charge states, one template over the
// three state precisions.
#include "loadservices/Integration.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/StateSlots.h"

namespace {

// Converts between the charge and the current of a device state at the present time point, using
// the circuit's integration coefficients. The forward path leaves the formula to StateIntegrator
// and passes on its history term, while the inverse path solves the same kind of formula for the
// charge. Both expect the current directly behind its charge in each state vector, and the caller
// must have stored the known one of the two in states[0].
constexpr int kTrapezoidal = 1;
constexpr int kGear = 2;
constexpr int kMaxGearOrder = 6;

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
  const StateIntegrator<State> integrator(circuit);
  if (!integrator.valid())
    return E_ORDER;
  const State h = integrator.integrate(s);
  if (history)
    *history = h;
  return OK;
}

// Each formula divides by ag0, which must not be zero. Order 0 passes the forward check but is
// refused here for both methods.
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
    // Order 2 inverts the forward trapezoidal rule: with ag0 = 20, ag1 = 1, q1 = 2, i1 = 3 and i0
    // = 5 the charge is 2 + 8 / 20 = 2.4, which integrates back to -3 - 40 + 48 = 5.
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
      // The ag1 term comes off before the ag2 term, the reverse of the general branch, so folding
      // the two together could change the last bits of the result.
      q0 = ((i0 - ag1 * state.q(1)) - state.ag(2) * state.q(2)) / ag0;
    } else {
      Calc d = i0;
      // Runs from the oldest point forward; at order 1 the loop is empty and only the ag1 term
      // remains.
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

// The template bodies are visible only in this source file, so other files can link against just
// these three state types.
template class StateIntegrator<double>;
template class StateIntegrator<Real80>;
template class StateIntegrator<Quad>;
template int integrateState<double>(Circuit*, int, double*);
template int integrateState<Real80>(Circuit*, int, Real80*);
template int integrateState<Quad>(Circuit*, int, Quad*);
template int inverseIntegrateState<double>(Circuit*, int);
template int inverseIntegrateState<Real80>(Circuit*, int);
template int inverseIntegrateState<Quad>(Circuit*, int);

// The forward wrappers select the precision by the type of history, even when the pointer is null;
// the inverse ones have no such argument and name it.
int devif_Integrate(Circuit* circuit, int s, double* history) { return integrateState(circuit, s, history); }
int devif_IntegrateExt(Circuit* circuit, int s, Real80* history) { return integrateState(circuit, s, history); }
int devif_IntegrateQuad(Circuit* circuit, int s, Quad* history) { return integrateState(circuit, s, history); }
int devif_InverseIntegrate(Circuit* circuit, int s) { return inverseIntegrateState<double>(circuit, s); }
int devif_InverseIntegrateExt(Circuit* circuit, int s) { return inverseIntegrateState<Real80>(circuit, s); }
int devif_InverseIntegrateQuad(Circuit* circuit, int s) { return inverseIntegrateState<Quad>(circuit, s); }

void devif_ResetOrder(Circuit* circuit) { circuit->resetOrderRequested = true; }
