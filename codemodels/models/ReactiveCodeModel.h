// The algorithm shared by the inductor and capacitor code models: one state
// integrating the port input over the element value, a source of the
// initial condition at DC, the reactance in AC. The two models differ in
// when the state is preset and when the transient holds it (Traits).
#pragma once

#include <algorithm>
#include <type_traits>

#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "kernel/Circuit.h"

struct ReactiveTraits {
  bool presetOnInit; // preset the state at the first call only, else at every later call
  bool (*holds)(Circuit* circuit, double ramp);
};

template <class T> void reactiveCodeModel(Circuit* circuit, Mif_Private_t* call, const ReactiveTraits& traits) {
  MIFinstance* instance = call->instance;
  if (call->allocateStates) {
    if constexpr (std::is_same_v<T, double>)
      cm_analog_state_alloc_double_func(instance, 0, 1);
    else
      cm_analog_state_alloc_wide_func(instance, 0, 1);
    return;
  }
  const double value = call->param[0]->element[0].realValue;
  const double ic = call->param[1]->element[0].realValue;
  const double ramp = cm_pta_ramp_factor_func(circuit);
  const T start = static_cast<T>(ic) * static_cast<T>(ramp);
  T* state = static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, 0, 0));
  if (traits.presetOnInit == (call->init != 0))
    *state = start;
  MIFport& port = *call->conn[0]->port[0];
  switch (call->analysisType) {
  case MIF_DC:
    cmSetOutput<T>(port, start);
    cmSetPartial<T>(port, 0, 0, 0);
    break;
  case MIF_AC:
    cmSetAcGain(port, 0, 0, MIFcomplex{0.0, -1.0 / std::max(call->frequency * value, circuit->gmin)});
    return;
  case MIF_TRAN:
    if (traits.holds(circuit, ramp)) {
      *state = start;
      cmSetOutput<T>(port, start);
      cmSetPartial<T>(port, 0, 0, 0);
    } else {
      T partial = 0;
      cm_state_integrate_func<T>(circuit, instance, cmInput<T>(port) / static_cast<T>(value), state, &partial);
      cmSetOutput<T>(port, *state);
      cmSetPartial<T>(port, 0, 0, partial / static_cast<T>(value));
    }
    break;
  default:
    return;
  }
}
