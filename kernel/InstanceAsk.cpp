// The generic instance ask and the physical type of instance parameters.
#include "kernel/InstanceAsk.h"

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/PhysType.h"

// Answers an ask in two rounds: the device's own function first and, only when that returns
// E_BADPARM or is absent, the generic parameters. These come from the instance's rare extension
// data, except "value", which is translated to the device type's own identifier and put to the
// device again.
int CKTvalueParamId(Circuit* circuit, int type) {
  const IFparamInfo* info = nullptr;
  if (!CKTdeviceDatabase(circuit)->instanceParamByName("value", type, &info) || !info)
    return -1;
  return info->id;
}

int CKTaskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select) {
  const int type = instance->model ? instance->model->type : -1;
  SPICEdev* device = CKTdeviceDatabase(circuit)->deviceOrNull(type);
  if (device && device->DEVask) {
    const int result = device->DEVask(circuit, instance, id, out, select);
    // Other failures of the device go back as they are and do not reach the generic parameters.
    if (result != E_BADPARM)
      return result;
  }
  const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
  switch (id) {
  case PARAM_ID_TOL:
    if (rare && rare->tolGiven) {
      out->setReal(rare->tol);
      return OK;
    }
    return E_BADPARM;
  case PARAM_ID_VALUE:
    if (!device || !device->DEVask)
      return E_BADPARM;
    return device->DEVask(circuit, instance, CKTvalueParamId(circuit, type), out, select);
  case PARAM_ID_MATCH:
    if (rare && rare->matchGiven) {
      out->setReal(rare->match);
      return OK;
    }
    return E_BADPARM;
  // Unlike tol and match, lot is answered without a given flag: with no rare data the result is a
  // null string and OK.
  case PARAM_ID_LOT:
    out->setString(rare ? rare->lot : nullptr);
    return OK;
  default:
    return E_BADPARM;
  }
}

int CKTparamPhysicalType(Circuit* circuit, int id, int type) {
  const IFparamInfo* info = nullptr;
  if (!CKTdeviceDatabase(circuit)->instanceParamById(id, type, &info) || !info)
    return PT_UNKNOWN;
  return sp_GetPhysTypeFromString(info->physicalType);
}
