// Simulator state queries by code, number, id and name.
#include "devices/SimulatorQuery.h"

#include "Ckt/CKTnode.h"
#include "Ckt/Circuit.h"
#include "Ckt/InstanceAsk.h"
#include "Ckt/Readback.h"
#include "Ckt/SimErrorCode.h"
#include "Ckt/device/DeviceDatabaseInterface.h"
#include "platform/kelvar/PhysType.h"

namespace {

// The first instance of the first model at or after `model` that has one,
// continuing through the following device types.
DEVinstance* firstInstanceFrom(Circuit* circuit, DEVmodel* model, int type) {
  // A null model skips this loop, so a caller that has finished a type's last model moves straight
  // on to the next type.
  for (; model; model = model->next)
    if (model->instances)
      return model->instances;
  for (int t = type + 1; t < circuit->numDeviceTypes; ++t)
    for (DEVmodel* m = circuit->modelLists[t]; m; m = m->next)
      if (m->instances)
        return m->instances;
  return nullptr;
}

} // namespace

const char* CKTerrorMessage(int code) {
  int count = 0;
  const SimErrorTableRow* table = simErrorTable(&count);
  // The table is searched from the end, so when a code occurs twice the later row wins, and a row
  // without a message gives way to an earlier one that has it.
  for (int i = count - 1; i >= 0; --i)
    if (table[i].code == code && table[i].message)
      return table[i].message;
  return "Unknown";
}

const char* CKTnodeName(Circuit* circuit, int number) {
  // A null circuit walks an empty list and gets the fallback text, whereas a node that exists
  // without a name gives an empty string.
  for (CKTnode* node = circuit ? circuit->nodeList : nullptr; node; node = node->next)
    if (node->number == number)
      return node->name ? node->name : "";
  return "UNKNOWN NODE";
}

int CKTparamPhysicalType(Circuit* circuit, int id, int type) {
  const IFparamInfo* info = nullptr;
  if (!CKTdeviceDatabase(circuit)->instanceParamById(id, type, &info) || !info)
    return PT_UNKNOWN;
  return sp_GetPhysTypeFromString(info->physicalType);
}

int CKTnextInstance(Circuit* circuit, DEVinstance* instance, DEVinstance** next, const BaseSPICEdev** device,
                    const char** name) {
  // The walk tries the same model's next instance, then the later models of that type, then the
  // higher types. Passing a null model with type -1 makes the scan start at type 0. An instance
  // with neither a successor nor a model ends the walk.
  DEVinstance* found = nullptr;
  if (!instance)
    found = firstInstanceFrom(circuit, nullptr, -1);
  else if (instance->next)
    found = instance->next;
  else if (instance->model)
    found = firstInstanceFrom(circuit, instance->model->next, instance->model->type);
  *next = found;
  // At the end *next has been set to null, but *device and *name keep whatever they held.
  if (!found)
    return E_NODEV;
  CKTdeviceDatabase(circuit)->deviceInfo(found->model->type, device);
  *name = found->name;
  return OK;
}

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
    // Only E_BADPARM means that the device does not know the id and opens the generic answers
    // below; any other error stands and makes the query fail.
    handled = result != E_BADPARM;
  }
  if (!handled) {
    DEVinstanceExt* ext = instance->ext;
    switch (info.id) {
    case PARAM_ID_TOL:
      // The comma expression stores the value and then yields OK; a tolerance that was not given
      // is an error, and *out is not set here.
      result = ext && ext->tolGiven ? (out->setReal(ext->tol), OK) : E_BADPARM;
      break;
    case PARAM_ID_MATCH:
      result = ext && ext->matchGiven ? (out->setReal(ext->match), OK) : E_BADPARM;
      break;
    case PARAM_ID_LOT:
      // Unlike the tolerance and match cases, a missing side record is no error here: the answer
      // is a null string.
      out->setString(ext ? ext->lot : nullptr);
      result = OK;
      break;
    case PARAM_ID_VALUE:
      // Asks the device a second time, now with the id that CKTvalueParamId gives for this type.
      result = device && device->DEVask
                   ? device->DEVask(circuit, instance, CKTvalueParamId(circuit, type), out, nullptr)
                   : E_BADPARM;
      break;
    default:
      result = E_BADPARM;
    }
  }
  // Callers see a single failure code, whatever the device returned.
  if (result != OK)
    return E_BADPARM;
  // The lookup may ask for the opposite sign, and only real answers are turned: 2.5 becomes -2.5,
  // while an integer or string is returned as it is.
  if (negate && out->kind == IF_VALUE_REAL)
    out->payload.real = -out->payload.real;
  return OK;
}

bool devif_AskInstanceQuantity(Circuit* circuit, const char* instanceName, const char* quantity, double* out) {
  IFparamValue value;
  // An integer answer is widened to double, so 3 is reported as 3.0.
  const bool found = CKTaskInstanceQuantity(circuit, instanceName, quantity, &value) == OK;
  *out = found ? (value.kind == IF_VALUE_INTEGER ? value.payload.integer : value.payload.real) : 0.0;
  return found;
}
