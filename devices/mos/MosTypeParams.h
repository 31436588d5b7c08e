// The model parameters every MOSFET model shares beside its field table: the
// "nmos" and "pmos" type flags, set and asked by their identifiers; the other
// identifiers below the device range are the table's fields. The MOS levels
// number the flags kMosModelNmos and kMosModelPmos.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/support/GenericParams.h"

template <class Model>
int mosSetModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, Model& model, int nmosId,
                     int pmosId) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, m);
  if (id == nmosId)
    model.nmos = paramNumber(value) != 0;
  else if (id == pmosId)
    model.pmos = paramNumber(value) != 0;
  else
    return E_BADPARM;
  return OK;
}

template <class Model>
int mosAskModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, const Model& model, int nmosId,
                     int pmosId) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, m);
  if (id == nmosId)
    value->setInteger(model.nmos);
  else if (id == pmosId)
    value->setInteger(model.pmos);
  else
    return E_BADPARM;
  return OK;
}

inline constexpr int kMosModelNmos = 20000;
inline constexpr int kMosModelPmos = 20001;

// The model set and ask of the MOS levels, as descriptor operations.
template <class Model>
int mosModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, IFparamValue*) {
  return mosSetModelParam(circuit, id, value, m, *reinterpret_cast<Model*>(m), kMosModelNmos, kMosModelPmos);
}
template <class Model>
int mosModelAsk(Circuit* circuit, DEVmodel* m, int id, IFparamValue* value, IFparamValue*) {
  return mosAskModelParam(circuit, id, value, m, *reinterpret_cast<const Model*>(m), kMosModelNmos, kMosModelPmos);
}
