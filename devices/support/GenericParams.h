// Parameter set and ask operations shared by devices whose parameters are
// fields of their records, with the device identifiers that several devices
// give the same meaning: "off" and "$multiplier".
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/SPICEdev.h"

inline constexpr int kParamOff = 20000;
inline constexpr int kParamMultiplier = 20002;
// Devices whose "$multiplier" row names the header's multiplier field by its
// position, with the header's given flag.
inline constexpr int kMultiplierField = static_cast<int>(offsetof(DEVinstance, multiplier));
inline constexpr int kMultiplierGivenField = static_cast<int>(offsetof(DEVinstance, multiplierGiven));

// The value as a number: an integer converted, otherwise the real.
double paramNumber(const IFparamValue* value);
// Stores the instance multiplier M and marks it given.
void setInstanceMultiplier(DEVinstance* instance, const IFparamValue* value);
// A field position through the host's field service; the header's multiplier
// field, which that service does not write, through setInstanceMultiplier.
int setInstanceFieldOrMultiplier(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance);
// The "tc" vector of the passive devices: one value sets the first-order
// coefficient, two values set both, each marked given; 7 for another length.
int setTemperatureCoefficients(const IFparamValue* value, double* tc1, std::uint8_t* tc1Given, double* tc2,
                               std::uint8_t* tc2Given);

// The shared instance set of a record with an `off` byte: field positions
// through the host's field service, "off" and "$multiplier"; 7 otherwise.
template <class Instance>
int genericInstanceParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetInstanceField(circuit, id, value, instance);
  if (id == kParamOff) {
    reinterpret_cast<Instance*>(instance)->off = paramNumber(value) != 0;
    return OK;
  }
  if (id == kParamMultiplier) {
    setInstanceMultiplier(instance, value);
    return OK;
  }
  return E_BADPARM;
}

// The shared instance ask of those records: "off", "$multiplier" and field
// positions; 7 otherwise.
template <class Instance> int genericInstanceAsk(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance) {
  if (id == kParamOff) {
    value->setInteger(reinterpret_cast<Instance*>(instance)->off);
    return OK;
  }
  if (id == kParamMultiplier) {
    value->setReal(instance->multiplier);
    return OK;
  }
  return id < PARAM_ID_DEVICE ? devif_GetInstanceField(circuit, id, value, instance) : E_BADPARM;
}

// The shared model set and ask of devices without model identifiers of their
// own: field positions through the host's field services; identifiers from
// 20000 up are accepted and do nothing.
int genericModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select);
int genericModelAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue* select);
