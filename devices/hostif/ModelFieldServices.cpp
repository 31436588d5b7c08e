// Model field and model parameter services of the host table. Field positions
// are checked against the model record's size, so that an identifier that is
// no byte position (or lies past the record) never writes outside it, and a
// write never lands in the generic header that links the model.
#include "devices/hostif/ModelFieldServices.h"

#include <cstring>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"

namespace {

double* modelField(DeviceDatabaseInterface* database, DEVmodel* model, int id) {
  if (!model)
    return nullptr;
  return IFfieldAddress(model, id, database->device(model->type)->modelSize);
}

} // namespace

int devif_GetModelField(Circuit* circuit, int id, IFparamValue* out, DEVmodel* model) {
  const double* field = modelField(CKTdeviceDatabase(circuit), model, id);
  if (!field || !out)
    return E_BADPARM;
  std::memcpy(&out->payload.words[0], field, sizeof(double));
  return OK;
}

int devif_SetModelField(Circuit* circuit, int id, const IFparamValue* value, DEVmodel* model) {
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  double* field = modelField(database, model, id);
  if (!field || !value || id < static_cast<int>(sizeof(DEVmodel)))
    return E_BADPARM;
  std::memcpy(field, &value->payload.words[0], sizeof(double));
  const int position = database->modelParamGivenIndex(id, model);
  if (position >= 0 && model->ext && model->ext->givenFlags)
    model->ext->givenFlags[position] = 1;
  return OK;
}

int devif_SetModelParam(Circuit* circuit, DeviceDatabaseInterface* database, const char* name, DEVmodel* model,
                        const IFparamValue* value, int vectorIndex) {
  if (!database)
    database = CKTdeviceDatabase(circuit);
  const IFparamInfo* info = nullptr;
  if (!model || !value || !database->modelParamByNameFor(name, model, &info) || !info || !info->isSettable())
    return E_BADPARM;
  IFparamValue converted;
  if (!CKTconvertToParamType(*info, *value, &converted))
    return E_BADPARM_TYPE;
  return CKTsetModelParam(circuit, model, info->id, &converted, vectorIndex);
}
