// Asking an instance quantity named in text: the readback resolution, the
// device's ask, then the generic parameters.
#include "kernel/InstanceQuantity.h"

#include "kernel/Circuit.h"
#include "kernel/InstanceAsk.h"
#include "kernel/Readback.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"

// Turns a quantity named in text into a value. The lookup resolves both names to an instance, a
// parameter id and a sign; the device's own ask gets the first try, and the generic parameters,
// mostly kept in the instance's rare extension, answer only when the device has no ask or refuses
// the id. Failures are folded into E_BADPARM, which the bool form turns into false and 0.
int CKTaskInstanceQuantity(Circuit* circuit, const char* instanceName, const char* quantity, IFparamValue* out) {
  DEVinstance* instance = nullptr;
  IFparamInfo info{};
  bool negate = false;
  if (!CKTlookupInstanceParam(circuit, instanceName, quantity, &instance, &info, &negate) || !instance)
    return E_BADPARM;
  const int type = instance->model ? instance->model->type : -1;
  SPICEdev* device = CKTdeviceDatabase(circuit)->deviceOrNull(type);
  int result = E_BADPARM;
  bool handled = false;
  if (device && device->DEVask) {
    result = device->DEVask(circuit, instance, info.id, out, nullptr);
    // Only E_BADPARM counts as a refusal; another error skips the generic parameters and ends as a
    // failure below.
    handled = result != E_BADPARM;
  }
  if (!handled) {
    const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
    switch (info.id) {
    case PARAM_ID_TOL:
      result = rare && rare->tolGiven ? (out->setReal(rare->tol), OK) : E_BADPARM;
      break;
    case PARAM_ID_MATCH:
      result = rare && rare->matchGiven ? (out->setReal(rare->match), OK) : E_BADPARM;
      break;
    // Unlike tol and match, an absent lot is a success with a null string.
    case PARAM_ID_LOT:
      out->setString(rare ? rare->lot : nullptr);
      result = OK;
      break;
    case PARAM_ID_VALUE:
      result = device && device->DEVask
                   ? device->DEVask(circuit, instance, CKTvalueParamId(circuit, type), out, nullptr)
                   : E_BADPARM;
      break;
    default:
      result = E_BADPARM;
    }
  }
  if (result != OK)
    return E_BADPARM;
  // A real 2.5 becomes -2.5 here; values of other kinds keep their sign.
  if (negate && out->kind == IF_VALUE_REAL)
    out->payload.real = -out->payload.real;
  return OK;
}

bool devif_AskInstanceQuantity(Circuit* circuit, const char* instanceName, const char* quantity, double* out) {
  IFparamValue value;
  const bool found = CKTaskInstanceQuantity(circuit, instanceName, quantity, &value) == OK;
  *out = found ? (value.kind == IF_VALUE_INTEGER ? value.payload.integer : value.payload.real) : 0.0;
  return found;
}
