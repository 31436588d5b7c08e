// Local truncation error of charge states: one template over the three state
// precisions, applied to device tables, state lists and batched capacitors.
#include "loadservices/Truncation.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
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

constexpr int kMaxOrder = TruncData::kMaxCoeffs - 2;

// How each precision forms the estimate. Calc: coefficients and sums; Mag:
// reference and tolerance (binary128 magnitudes are taken to double first);
// epsilon: unit of the rounding-noise bound (none recorded in binary128);
// scaledWorst: the recorded error times a new tolerance (binary128 forms it in double).
template <class State>
struct TruncArith;
template <>
struct TruncArith<double> {
  using Calc = double;
  using Mag = double;
  static constexpr double epsilon = 0x1p-52;
  static Calc scaledWorst(double worstError, Mag tol) { return worstError * tol; }
  static bool& ready(TruncData& d) { return d.coeffsReady; }
  static Calc* coeffs(TruncData& d) { return d.coeffs; }
};
template <>
struct TruncArith<Real80> {
  using Calc = Real80;
  using Mag = Real80;
  static constexpr Real80 epsilon = 0x1p-63L;
  static Calc scaledWorst(double worstError, Mag tol) { return static_cast<Real80>(worstError) * tol; }
  static bool& ready(TruncData& d) { return d.coeffsReadyExt; }
  static Calc* coeffs(TruncData& d) { return d.coeffsExt; }
};
template <>
struct TruncArith<Quad> {
  using Calc = Quad;
  using Mag = double;
  static constexpr double epsilon = 0.0;
  static Calc scaledWorst(double worstError, Mag tol) { return static_cast<Quad>(worstError * tol); }
  static bool& ready(TruncData& d) { return d.coeffsReadyQuad; }
  static Calc* coeffs(TruncData& d) { return d.coeffsQuad; }
};

template <class T>
T magnitude(T x) {
  return x < 0 ? -x : x;
}

// The control slot follows the charge and its current.
template <class State>
std::int32_t controlSlot(std::int32_t t) {
  return t + 2 * kStateSlots<State>;
}

// Coefficients c0 ... c(n+1) of the (n + 1)-th divided difference over the
// present point and the n + 1 accepted points before it.
template <class Calc>
void computeCoefficients(const Circuit* circuit, int order, Calc* out) {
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

// Steps 4 to 6 of the estimate for state t with tolerance tol.
template <class State>
void testState(Circuit* circuit, std::int32_t t, typename TruncArith<State>::Mag tol, TruncData* data,
               const char* name) {
  using Arith = TruncArith<State>;
  using Calc = typename Arith::Calc;
  // The arrays hold order 6 at most; a wider order must not reach past them.
  const int order = std::clamp(circuit->integOrder, 0, kMaxOrder);
  Calc* c = Arith::coeffs(*data);
  if (!Arith::ready(*data)) {
    Arith::ready(*data) = true;
    computeCoefficients(circuit, order, c);
  }
  Calc diff = 0;
  for (int k = 0; k <= order + 1; ++k)
    diff += c[k] * static_cast<Calc>(readState<State>(circuit->states[k], t));
  const Calc error = magnitude(diff);
  if (static_cast<Calc>(data->worstTol) * error > Arith::scaledWorst(data->worstError, tol)) {
    // The rounding-noise bound is needed only for the state recorded as worst.
    Calc noise = 0;
    for (int k = 0; k <= order + 1; ++k) {
      const Calc q = static_cast<Calc>(readState<State>(circuit->states[k], t));
      noise += magnitude(c[k]) * magnitude(q * static_cast<Calc>(Arith::epsilon));
    }
    data->worstError = static_cast<double>(error);
    data->worstState = t;
    data->worstTol = static_cast<double>(tol);
    data->worstRoundoff = static_cast<double>(noise);
    data->worstName = name;
  }
}

// Steps 1 to 6 for one device state with its tolerance floor.
template <class State>
void truncateDeviceState(Circuit* circuit, std::int32_t t, double floor, TruncData* data, const char* name) {
  using Mag = typename TruncArith<State>::Mag;
  if (floor < 0 || truncationExcluded<State>(circuit->states[0], t))
    return;
  const OptionBlock* options = circuit->optionBlock;
  const Mag q0 = static_cast<Mag>(magnitude(readState<State>(circuit->states[0], t)));
  const Mag q1 = static_cast<Mag>(magnitude(readState<State>(circuit->states[1], t)));
  const double pointTol = options->truncPointTol == -1.0 ? options->pointTol : options->truncPointTol;
  Mag reference;
  if (pointTol > 0) {
    const float a = static_cast<float>(std::min(q0, static_cast<Mag>(FLT_MAX)));
    const float peak = std::max(truncationPeak<State>(circuit->states[1], t), a);
    setTruncationPeak<State>(circuit->states[0], t, peak);
    reference = std::max(static_cast<Mag>(a), q1) + static_cast<Mag>(pointTol) * static_cast<Mag>(peak);
  } else {
    reference = std::max(q0, q1);
  }
  const Mag tol = static_cast<Mag>(options->reltol) * std::max(reference, static_cast<Mag>(floor));
  if (tol <= 0)
    return;
  testState<State>(circuit, t, tol, data, name);
}

template <class State>
int truncateModels(DEVmodel* models, Circuit* circuit, TruncData* data) {
  if (!models)
    return OK;
  const SPICEdev* device = CKTdeviceDatabase(circuit)->device(models->type);
  assert(device);
  const std::int32_t* offsets = device->chargeStateOffsetsFor(circuit->precisionMode);
  const std::int32_t* kinds = device->chargeStateKinds;
  const OptionBlock* options = circuit->optionBlock;
  if (!offsets)
    return OK;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      if (instance->firstState == -1)
        continue;
      for (int j = device->numChargeStates - 1; j >= 0; --j) {
        const double floor = kinds && kinds[j] ? options->fluxtol : options->chgtol;
        truncateDeviceState<State>(circuit, instance->firstState + offsets[j], floor, data, instance->name);
      }
    }
  return OK;
}

template <class State>
int truncateStates(Circuit* circuit, DEVinstance* instance, TruncData* data, const std::int32_t offsets[],
                   std::int32_t count, const double tolerances[]) {
  if (instance->firstState == -1)
    return OK;
  for (std::int32_t j = count - 1; j >= 0; --j) {
    const double floor = tolerances ? tolerances[j] : circuit->optionBlock->chgtol;
    truncateDeviceState<State>(circuit, instance->firstState + offsets[j], floor, data, instance->name);
  }
  return OK;
}

template <class State>
void truncateCapacitor(Circuit* circuit, std::int32_t stateIndex, double tol, TruncData* data, const char* name) {
  if (tol <= 0)
    return;
  testState<State>(circuit, stateIndex, static_cast<typename TruncArith<State>::Mag>(tol), data, name);
}

} // namespace

template <class State>
float truncationPeak(const double* stateVector, std::int32_t t) {
  float peak;
  std::memcpy(&peak, reinterpret_cast<const unsigned char*>(stateVector + controlSlot<State>(t)) + sizeof(State) - 4,
              sizeof peak);
  return peak;
}

template <class State>
void setTruncationPeak(double* stateVector, std::int32_t t, float peak) {
  std::memcpy(reinterpret_cast<unsigned char*>(stateVector + controlSlot<State>(t)) + sizeof(State) - 4, &peak,
              sizeof peak);
}

template <class State>
bool truncationExcluded(const double* stateVector, std::int32_t t) {
  return reinterpret_cast<const unsigned char*>(stateVector + controlSlot<State>(t))[1] != 0;
}

template float truncationPeak<double>(const double*, std::int32_t);
template float truncationPeak<Real80>(const double*, std::int32_t);
template float truncationPeak<Quad>(const double*, std::int32_t);
template void setTruncationPeak<double>(double*, std::int32_t, float);
template void setTruncationPeak<Real80>(double*, std::int32_t, float);
template void setTruncationPeak<Quad>(double*, std::int32_t, float);
template bool truncationExcluded<double>(const double*, std::int32_t);
template bool truncationExcluded<Real80>(const double*, std::int32_t);
template bool truncationExcluded<Quad>(const double*, std::int32_t);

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
