// Local truncation error of charge states: one template over the three state
// precisions, applied to device tables, state lists and batched capacitors.
#include "loadservices/Truncation.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "loadservices/StateSlots.h"

namespace {

// The tolerance of a device state from the magnitudes of its present and last
// values and its floor; under a point tolerance its running peak is raised to
// the present magnitude in states[0] and counts too. Not positive: the state
// is not tested.
template <class State>
[[gnu::always_inline]] inline typename TruncArith<State>::Mag deviceStateTolerance(double* state0,
                                                                                  const double* state1,
                                                                                  std::int32_t t, double floor,
                                                                                  double pointTol, double reltol) {
  using Mag = typename TruncArith<State>::Mag;
  const Mag q0 = static_cast<Mag>(truncMagnitude(readState<State>(state0, t)));
  const Mag q1 = static_cast<Mag>(truncMagnitude(readState<State>(state1, t)));
  Mag reference;
  if (pointTol > 0) {
    const float a = static_cast<float>(std::min(q0, static_cast<Mag>(FLT_MAX)));
    const float peak = std::max(truncationPeak<State>(state1, t), a);
    setTruncationPeak<State>(state0, t, peak);
    reference = std::max(static_cast<Mag>(a), q1) + static_cast<Mag>(pointTol) * static_cast<Mag>(peak);
  } else {
    reference = std::max(q0, q1);
  }
  return static_cast<Mag>(reltol) * std::max(reference, static_cast<Mag>(floor));
}

double truncationPointTol(const OptionBlock* options) {
  return options->truncPointTol == -1.0 ? options->pointTol : options->truncPointTol;
}

// Steps 1 to 6 for one device state with its tolerance floor; `tester`
// holds the pass's state vectors and coefficients.
template <class State>
void truncateDeviceState(Circuit* circuit, const StateTruncTest<State>& tester, std::int32_t t, double floor,
                         const char* name) {
  if (floor < 0 || truncationExcluded<State>(circuit->states[0], t))
    return;
  const OptionBlock* options = circuit->optionBlock;
  const auto tol = deviceStateTolerance<State>(circuit->states[0], circuit->states[1], t, floor,
                                               truncationPointTol(options), options->reltol);
  if (tol <= 0)
    return;
  tester.test(t, tol, name);
}

// The span of an instance's charge states, in double slots after its first
// state: from the lowest offset to the end of the highest one's control slot.
struct ChargeStateSpan {
  std::int32_t first, last;
};
template <class State>
ChargeStateSpan chargeStateSpan(const std::int32_t* offsets, int count) {
  const auto [low, high] = std::minmax_element(offsets, offsets + count);
  return {*low, truncationControlSlot<State>(*high) + kStateSlots<State> - 1};
}

// Asks for the cache lines of an instance's charge states in every state
// vector the estimate reads, once per line, so that the next instance's
// states arrive while this one's are tested: a pass reads older vectors that
// have left the cache. Inlined: a call per instance cost as much as the
// prefetches.
template <class State>
[[gnu::always_inline]] inline void prefetchChargeStates(const Circuit* circuit, const StateTruncTest<State>& tester,
                                                        const DEVinstance* instance, ChargeStateSpan span) {
  if (!instance || instance->firstState == -1)
    return;
  constexpr std::uintptr_t kLine = 64;
  for (int k = 0; k <= tester.order() + 1; ++k) {
    const double* base = circuit->states[k] + instance->firstState;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(base + span.last);
    for (std::uintptr_t line = reinterpret_cast<std::uintptr_t>(base + span.first) & ~(kLine - 1); line <= last;
         line += kLine)
      __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
}

// The instance after `instance` in the model list, or null after the last.
const DEVinstance* nextInstance(const DEVmodel* model, const DEVinstance* instance) {
  return instance->next ? instance->next : model->next ? model->next->instances : nullptr;
}

// The charge states of a device type's instances, the last first in each.
struct ChargeStateTable {
  const std::int32_t* offsets;
  const std::int32_t* kinds;
  int count;
};

// The states firstState + offsets[j] of one instance at a fixed number of
// points (the order + 2), as truncateModelsAtOrder below takes a model list's.
template <class State, int Points>
void truncateStatesAtOrder(Circuit* circuit, const StateTruncTest<State>& tester, const DEVinstance* instance,
                           const std::int32_t offsets[], std::int32_t count, const double tolerances[]) {
  const OptionBlock* options = circuit->optionBlock;
  const double chgtol = options->chgtol;
  const double pointTol = truncationPointTol(options);
  const double reltol = options->reltol;
  double* state0 = circuit->states[0];
  const double* state1 = circuit->states[1];
  const std::int32_t first = instance->firstState;
  const FixedPointsDifference<State, Points> difference(circuit, tester);
  std::int32_t worst = -1;
  for (std::int32_t j = count - 1; j >= 0; --j) {
    const double floor = tolerances ? tolerances[j] : chgtol;
    const std::int32_t t = first + offsets[j];
    if (floor < 0 || truncationExcluded<State>(state0, t))
      continue;
    const auto tol = deviceStateTolerance<State>(state0, state1, t, floor, pointTol, reltol);
    if (tol > 0 && tester.recordIfWorse(t, tol, truncMagnitude(difference(t)), instance->name))
      worst = t;
  }
  if (worst >= 0)
    tester.recordRoundoff(worst);
}

// Every charge state of the model list. With Points (the order + 2) known the
// options, coefficients and state vectors stay in locals across the pass and
// the rounding-noise bound is formed once, for the pass's last worst state;
// Points 0 takes any order through the tester.
template <class State, int Points>
void truncateModelsAtOrder(DEVmodel* models, Circuit* circuit, const StateTruncTest<State>& tester,
                           const ChargeStateTable& table) {
  const OptionBlock* options = circuit->optionBlock;
  const double fluxtol = options->fluxtol;
  const double chgtol = options->chgtol;
  const double pointTol = truncationPointTol(options);
  const double reltol = options->reltol;
  double* state0 = circuit->states[0];
  const double* state1 = circuit->states[1];
  const FixedPointsDifference<State, Points> difference(circuit, tester);
  const ChargeStateSpan span = chargeStateSpan<State>(table.offsets, table.count);
  std::int32_t worst = -1;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      prefetchChargeStates(circuit, tester, nextInstance(model, instance), span);
      if (instance->firstState == -1)
        continue;
      for (int j = table.count - 1; j >= 0; --j) {
        const double floor = table.kinds && table.kinds[j] ? fluxtol : chgtol;
        const std::int32_t t = instance->firstState + table.offsets[j];
        if constexpr (Points == 0) {
          truncateDeviceState<State>(circuit, tester, t, floor, instance->name);
        } else {
          if (floor < 0 || truncationExcluded<State>(state0, t))
            continue;
          const auto tol = deviceStateTolerance<State>(state0, state1, t, floor, pointTol, reltol);
          if (tol <= 0)
            continue;
          if (tester.recordIfWorse(t, tol, truncMagnitude(difference(t)), instance->name))
            worst = t;
        }
      }
    }
  if (worst >= 0)
    tester.recordRoundoff(worst);
}

template <class State>
int truncateModels(DEVmodel* models, Circuit* circuit, TruncData* data) {
  if (!models)
    return OK;
  const SPICEdev* device = CKTdeviceDatabase(circuit)->device(models->type);
  assert(device);
  const ChargeStateTable table{device->chargeStateOffsetsFor(circuit->precisionMode), device->chargeStateKinds,
                               device->numChargeStates};
  if (!table.offsets || table.count <= 0)
    return OK;
  const StateTruncTest<State> tester(circuit, data);
  switch (tester.order()) {
  case 1:
    truncateModelsAtOrder<State, 3>(models, circuit, tester, table);
    break;
  case 2:
    truncateModelsAtOrder<State, 4>(models, circuit, tester, table);
    break;
  default:
    truncateModelsAtOrder<State, 0>(models, circuit, tester, table);
    break;
  }
  return OK;
}

template <class State>
int truncateStates(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                   std::int32_t count, const double tolerances[]) {
  if (instance->firstState == -1)
    return OK;
  const StateTruncTest<State> tester(circuit, data);
  switch (tester.order()) {
  case 1:
    truncateStatesAtOrder<State, 3>(circuit, tester, instance, offsets, count, tolerances);
    break;
  case 2:
    truncateStatesAtOrder<State, 4>(circuit, tester, instance, offsets, count, tolerances);
    break;
  default:
    for (std::int32_t j = count - 1; j >= 0; --j) {
      const double floor = tolerances ? tolerances[j] : circuit->optionBlock->chgtol;
      truncateDeviceState<State>(circuit, tester, instance->firstState + offsets[j], floor, instance->name);
    }
    break;
  }
  return OK;
}

template <class State>
void truncateCapacitor(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name) {
  StateTruncTest<State>(circuit, data).testCapacitor(stateIndex, tol, name);
}

} // namespace

// Coefficients c0 ... c(n+1) of the (n + 1)-th divided difference over the
// present point and the n + 1 accepted points before it.
template <class Calc>
void truncCoefficients(const Circuit* circuit, int order, Calc* out) {
  const int points = order + 2;
  Calc rows[TruncData::kMaxCoeffs][TruncData::kMaxCoeffs] = {};
  Calc spans[TruncData::kMaxCoeffs] = {};
  for (int k = 0; k < points; ++k)
    rows[k][k] = 1;
  for (int i = 0; i <= order; ++i)
    spans[i] = circuit->previousSteps[i];
  for (int j = order; j >= 0; --j) {
    for (int i = 0; i <= j; ++i)
      for (int k = 0; k < points; ++k)
        rows[i][k] = (rows[i][k] - rows[i + 1][k]) / spans[i];
    if (j > 0)
      for (int i = 0; i < j; ++i)
        spans[i] = spans[i + 1] + circuit->previousSteps[i];
  }
  for (int k = 0; k < points; ++k)
    out[k] = rows[0][k];
}

template void truncCoefficients<double>(const Circuit*, int, double*);
template void truncCoefficients<Real80>(const Circuit*, int, Real80*);
template void truncCoefficients<Quad>(const Circuit*, int, Quad*);

int devif_Trunc(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateModels<double>(models, circuit, data);
}
int devif_TruncExt(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateModels<Real80>(models, circuit, data);
}
int devif_TruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncateModels<Quad>(models, circuit, data);
}

int devif_TruncStates(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                      std::int32_t count, const double tolerances[]) {
  return truncateStates<double>(circuit, instance, data, offsets, count, tolerances);
}
int devif_TruncStatesExt(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                         std::int32_t count, const double tolerances[]) {
  return truncateStates<Real80>(circuit, instance, data, offsets, count, tolerances);
}
int devif_TruncStatesQuad(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                          std::int32_t count, const double tolerances[]) {
  return truncateStates<Quad>(circuit, instance, data, offsets, count, tolerances);
}

void CKTcapTruncState(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name) {
  truncateCapacitor<double>(circuit, stateIndex, tol, data, name);
}
void CKTcapTruncStateExt(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name) {
  truncateCapacitor<Real80>(circuit, stateIndex, tol, data, name);
}
void CKTcapTruncStateQuad(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name) {
  truncateCapacitor<Quad>(circuit, stateIndex, tol, data, name);
}
