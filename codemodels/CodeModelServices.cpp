// The services of model functions: static block, analogue state
// reservations and their integration in the three precisions, breakpoints,
// messages, the pseudo-transient ramp and parameter identifiers.
#include "codemodels/CodeModelServices.h"

#include <cstdio>
#include <cstring>

#include "codemodels/CodeModelOperations.h"
#include "kernel/Circuit.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/expr/SourceRampFactor.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "platform/support/AlignedMemory.h"

namespace {

// Gives model functions their memory, integrated states, breakpoints and messages. In the setup
// call a model reserves states under tags, and each reservation waits with a first state of -1
// until setup places it. During later loads the model fetches a pointer by tag and hands it to the
// integration functions, which turn it back into a state index. The instance carries what these
// calls share: the reservations, the offsets of the integrated states and the static block.
int reserve(MIFinstance* instance, int tag, std::uint32_t slots, int bytes, int elementSize) {
  for (const MIFstateAlloc& a : instance->stateAllocs)
    if (a.tag == static_cast<std::uint32_t>(tag))
      return static_cast<int>(instance->stateAllocs.size());
  instance->stateAllocs.push_back(
      MIFstateAlloc{static_cast<std::uint32_t>(tag), -1, slots, bytes, static_cast<std::int16_t>(elementSize)});
  return static_cast<int>(instance->stateAllocs.size());
}

// The state index of a state in state vector 0, noted as integrated, and
// carried into the previous vector at the first transient time point.
template <class T> std::int32_t prepareIntegration(Circuit* circuit, MIFinstance* instance, T* state) {
  // The pointer has to lie in state vector 0, because the index is its distance from the start in
  // doubles: a state 5 doubles in gives index 5 and byte offset 40.
  const std::int32_t s = static_cast<std::int32_t>(reinterpret_cast<double*>(state) - circuit->states[0]);
  const std::int64_t offset = static_cast<std::int64_t>(s) * 8;
  bool known = false;
  for (std::int64_t o : instance->integratedOffsets)
    known = known || o == offset;
  // A model integrates the same state on every load, so its offset is noted once. Both lists grow
  // together and stay parallel.
  if (!known) {
    instance->integratedOffsets.push_back(offset);
    instance->truncIndexes.push_back(0);
  }
  // The copy takes the value and the derivative behind it, hence two numbers of T.
  if (circuit->mode & 0x1000)
    std::memcpy(circuit->states[1] + s, circuit->states[0] + s, 2 * sizeof(T));
  return s;
}

} // namespace

void* cm_static_alloc_func(MIFinstance* instance, int bytes) {
  // The old block goes first, so pointers to it are invalid after this call. A size of zero or
  // less still yields a one-byte block, and a failed allocation leaves the instance with null.
  sp_FreeAlign(instance->staticData);
  const std::size_t size = bytes > 0 ? static_cast<std::size_t>(bytes) : 1;
  instance->staticData = sp_MallocAlign(size, 16);
  if (instance->staticData)
    std::memset(instance->staticData, 0, size);
  return instance->staticData;
}

void* cm_static_get_ptr_func(MIFinstance* instance) { return instance->staticData; }

int cm_analog_state_alloc_func(MIFinstance* instance, int tag, int bytes, int elementSize) {
  // The added slot covers a remainder of the division: 20 bytes give 2 + 1 = 3 slots, which is 24
  // bytes.
  return reserve(instance, tag, static_cast<std::uint32_t>(bytes / 8 + 1), bytes, elementSize);
}

int cm_analog_state_alloc_double_func(MIFinstance* instance, int tag, int count) {
  // Three doubles per element and one slot more: a count of 2 reserves 7 slots for 48 bytes.
  return reserve(instance, tag, static_cast<std::uint32_t>(3 * count + 1), 24 * count, 8);
}

int cm_analog_state_alloc_wide_func(MIFinstance* instance, int tag, int count) {
  // A 16-byte number takes two slots, so a count of 2 reserves 13 slots for 96 bytes. The element
  // size of 16 makes setup start the block at an even index.
  return reserve(instance, tag, static_cast<std::uint32_t>(6 * count + 1), 48 * count, 16);
}

void* cm_analog_state_get_ptr_func(Circuit* circuit, MIFinstance* instance, int tag, int history) {
  // Only histories 0 to 7 exist, and a state vector that is not allocated also answers null.
  if (history < 0 || history >= 8 || !circuit->states[history])
    return nullptr;
  // A reservation that setup has not placed yet answers null, so the setup call itself cannot
  // obtain the pointer.
  for (const MIFstateAlloc& a : instance->stateAllocs)
    if (a.tag == static_cast<std::uint32_t>(tag))
      return a.firstState >= 0 ? circuit->states[history] + a.firstState : nullptr;
  return nullptr;
}

template <class T>
int cm_state_integrate_func(Circuit* circuit, MIFinstance* instance, T integrand, T* integral, T* partial) {
  using Calc = typename IntegrationArith<T>::Calc;
  // This comes before the history is computed, since at the first time point it fills the previous
  // vector.
  const std::int32_t s = prepareIntegration(circuit, instance, integral);
  T history{};
  integrateState<T>(circuit, s, &history);
  // The value solves integrand = a0 * integral + history: an integrand of 6, a history of 2 and a0
  // = 4 give an integral of 1 and a partial of 0.25.
  const Calc a0 = static_cast<Calc>(circuit->integCoeffs[0]);
  // Without an integration step (no transient coefficient) the state stands.
  if (a0 != 0) {
    *integral = static_cast<T>((static_cast<Calc>(integrand) - static_cast<Calc>(history)) / a0);
    *partial = static_cast<T>(1 / a0);
  } else {
    *partial = 0;
  }
  // The derivative is stored right behind the value, even when a0 is 0 and the value stands.
  writeState<T>(circuit->states[0], s + kStateSlots<T>, integrand);
  return 0;
}

template <class T> int cm_state_integrate_coeff_func(Circuit* circuit, MIFinstance* instance, T* state, T* coefficient) {
  const std::int32_t s = prepareIntegration(circuit, instance, state);
  T history{};
  integrateState<T>(circuit, s, &history);
  *coefficient = static_cast<T>(circuit->integCoeffs[0]);
  return 0;
}

// The template bodies are visible only in this source file, so model functions elsewhere can link
// only to the precisions instantiated here.
template int cm_state_integrate_func<double>(Circuit*, MIFinstance*, double, double*, double*);
template int cm_state_integrate_func<Real80>(Circuit*, MIFinstance*, Real80, Real80*, Real80*);
template int cm_state_integrate_func<Quad>(Circuit*, MIFinstance*, Quad, Quad*, Quad*);
template int cm_state_integrate_coeff_func<double>(Circuit*, MIFinstance*, double*, double*);
template int cm_state_integrate_coeff_func<Real80>(Circuit*, MIFinstance*, Real80*, Real80*);
template int cm_state_integrate_coeff_func<Quad>(Circuit*, MIFinstance*, Quad*, Quad*);

int cm_analog_set_temp_break_func(Circuit* circuit, double time, const char* owner) {
  return devif_SetTempBreak(circuit, time, owner) ? 0 : 1;
}

int cm_analog_set_break_func(Circuit* circuit, MIFinstance* instance, int now, double time, bool dropWhenClose,
                             double minimumSpacing) {
  // Tested before the time, so a request for a past time also answers 0 here.
  if (circuit->inPseudoTransient)
    return 0;
  // A time before the present goes to the temporary-break service, whose refusal becomes the 1
  // returned; a time equal to the present continues below.
  if (time < circuit->time)
    return cm_analog_set_temp_break_func(circuit, time, instance->name);
  BreakSpec spec;
  spec.dropWhenClose = dropWhenClose ? 1 : 0;
  spec.owner = instance->name;
  spec.spacing = minimumSpacing;
  MIFsetBreak(circuit, instance, now != 0, time, &spec);
  return 0;
}

int cm_instance_message_func(MIFinstance* instance, const char* text) {
  // A null text prints as empty, because printf must not receive null for %s.
  std::printf("\nInstance: %s   Message: %s\n", instance->name, text ? text : "");
  return 0;
}

double cm_pta_ramp_factor_func(Circuit* circuit) { return devif_GetPtaRampFactor(circuit); }

int cm_in_pseudo_transient_func(Circuit* circuit) { return circuit->inPseudoTransient ? 1 : 0; }

int CKTmodelParamId(Circuit* circuit, int type, const char* name) {
  const IFparamInfo* info = nullptr;
  if (!circuit->deviceDatabase->modelParamByName(name, type, &info) || !info)
    return -1;
  return info->id;
}
