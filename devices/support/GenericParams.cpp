// The shared parameter operations of field-based devices.
#include "devices/support/GenericParams.h"

#include "devices/hostif/ModelFieldServices.h"

// Parameter values reach the records through these functions, either directly or by way of the
// host's field services. Only the integer kind is told apart here: a value of any other kind is
// read from its real payload, so the caller must pass a number.
double paramNumber(const IFparamValue* value) {
  return value->kind == IF_VALUE_INTEGER ? value->payload.integer : value->payload.real;
}

void setInstanceMultiplier(DEVinstance* instance, const IFparamValue* value) {
  instance->multiplier = paramNumber(value);
  instance->multiplierGiven = 1;
}

int setInstanceFieldOrMultiplier(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance) {
  if (id == kMultiplierField) {
    setInstanceMultiplier(instance, value);
    return OK;
  }
  return devif_SetInstanceField(circuit, id, value, instance);
}

int setTemperatureCoefficients(const IFparamValue* value, double* tc1, std::uint8_t* tc1Given, double* tc2,
                               std::uint8_t* tc2Given) {
  const RefArray<double>* values = value->realVectorOrNull();
  const std::size_t count = values ? values->size() : 0;
  // The length is checked before anything is written, so a rejected value leaves both coefficients
  // and both flags as they were. A value without a real vector counts as length 0.
  if (count != 1 && count != 2)
    return E_BADPARM;
  *tc1 = (*values)[0];
  *tc1Given = 1;
  // With one value, tc2 and its flag keep their earlier state.
  if (count == 2) {
    *tc2 = (*values)[1];
    *tc2Given = 1;
  }
  return OK;
}

int genericModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, model);
  return OK;
}

int genericModelAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, model);
  // The answer is OK here too, but the value has not been written.
  return OK;
}
