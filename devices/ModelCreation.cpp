// Model creation and model parameter lookup by name.
#include "devices/ModelCreation.h"

#include <algorithm>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ModelCreator.h"

// Builds a device model in a fixed order: the name is checked, the type's data is prepared, the
// record is allocated by the device's hook or by the generic factory, and only then are the name,
// the given flags and the list entry added. A failure on the way therefore returns before this
// code registers the name or links a record. The parameter lookups further down resolve the model
// by name first and then ask the device database for the parameter.
int CKTcreateModel(Circuit* circuit, int type, DEVmodel** out, const char* name, const char* familyName,
                   const char* secondText, bool isProtected) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  SPICEdev* device = database->deviceOrNull(type);
  // The range check also protects the indexing of modelLists by type further down.
  if (!device || type < 0 || type >= circuit->numDeviceTypes)
    return E_BADPARM;
  const YString modelName(name ? name : "");
  if (CKTisNameInSpace(circuit, modelName, NameSpaceModel) == OK) {
    int foundType = type;
    DEVmodel* existing = nullptr;
    const int result = CKTfindModel(circuit, &foundType, &existing, modelName.c_str(), false);
    if (result == OK) {
      *out = existing;
      return E_EXISTS;
    }
    // A name in the name space need not belong to a model that the search can find: on E_NOMOD
    // creation goes on, while any other error is passed to the caller.
    if (result != E_NOMOD)
      return result;
  }

  const char* interned = CKTinternString(circuit, modelName);
  const char* second = secondText && *secondText ? CKTinternString(circuit, YString(secondText)) : nullptr;
  if (!circuit->modelLists[type] && device->DEVcreateTypeData) {
    const int result = device->DEVcreateTypeData(circuit, type);
    if (result != OK)
      return result;
  }

  DEVmodel* model = nullptr;
  int size = 0;
  if (device->DEVnewModel) {
    // The hook reports both the record and its size, and it alone receives the second text; the
    // generic branch makes no use of it.
    const int result = device->DEVnewModel(circuit, type, interned, &model, &size, &second);
    if (result != OK)
      return result;
    if (!model)
      return E_NOMEM;
  } else {
    // The record must hold at least the common DEVmodel part, so a device that states a modelSize
    // of 0 still gets sizeof(DEVmodel) bytes.
    size = std::max<int>(device->modelSize, static_cast<int>(sizeof(DEVmodel)));
    model = DEVmodel::create(circuit, type, interned, static_cast<std::size_t>(size));
    if (!model)
      return E_NOMEM;
  }
  if (circuit->statistics)
    circuit->statistics->addDeviceBytes(type, static_cast<std::uint64_t>(size));
  CKTaddToNameSpace(circuit, modelName, NameSpaceModel);
  CKTinitModelGivenFlags(circuit, database, type, model);

  // New models go to the front: creating A and then B leaves the list as B, A.
  model->next = circuit->modelLists[type];
  circuit->modelLists[type] = model;
  CKTinvalidateActiveTypes(circuit);
  if (model->ext) {
    // An empty family name is stored as null, which is how CKTmodelSwitch recognises a model that
    // takes no part in switching.
    model->ext->familyName = familyName && *familyName ? CKTinternString(circuit, YString(familyName)) : nullptr;
    model->ext->isProtected = isProtected;
  }
  *out = model;
  return OK;
}

int devif_CreateModel(Circuit* circuit, int type, DEVmodel** out, const char* name) {
  return CKTcreateModel(circuit, type, out, name, "", "", false);
}

DEVmodelExt* devif_NewModelExt(Circuit*) { return new DEVmodelExt; }

void devif_DeleteModelExt(DEVmodelExt* ext) { delete ext; }

void CKTinitModelGivenFlags(Circuit*, DeviceDatabaseInterface* database, int type, DEVmodel* model) {
  if (!model->ext)
    return;
  int first = -1, count = 0;
  database->modelGivenLayout(model, &first, &count);
  const int recordSize = database->device(type)->modelSize;
  // The offset counts as inside the record only when it is above 0 and below the record size; the
  // initial -1 fails this test and leaves the choice to the entry count.
  if (first > 0 && first < recordSize) {
    model->ext->givenFlags = reinterpret_cast<std::uint8_t*>(model) + first;
    // These flags are bytes of the model record itself, so they must not be freed separately.
    model->ext->ownsGivenFlags = 0;
  } else if (count > 0) {
    model->ext->allocateGivenFlags(static_cast<std::size_t>(count));
  }
}

// Changes only the list head. The caller links the instance's next and sets its model pointer, as
// CKTmodelSwitch does around this call.
void DEVmodelSetInstances(DEVmodel* model, DEVinstance* first) {
  DEVinstance* previous = model->instances;
  model->instances = first;
  // Either head may be null: emptying a list leaves only the previous one to notify, and filling
  // an empty list only the new one.
  if (first && first->ext)
    first->ext->invalidateLookup();
  if (previous && previous->ext)
    previous->ext->invalidateLookup();
}

int CKTfindModelParam(Circuit* circuit, const char* modelName, const char* paramName, DEVmodel** model, int* id) {
  int type = -1;
  DEVmodel* found = nullptr;
  if (CKTfindModel(circuit, &type, &found, modelName, false) != OK || !found)
    return E_NOMOD;
  const IFparamInfo* info = nullptr;
  if (!circuit->deviceDatabase->modelParamByNameFor(paramName, found, &info) || !info)
    return E_NOTFOUND;
  *model = found;
  *id = info->id;
  return OK;
}

int CKTfindCommonModelParam(Circuit* circuit, const std::vector<YString>& modelNames, const char* paramName,
                            int* id) {
  bool first = true;
  for (const YString& name : modelNames) {
    DEVmodel* model = nullptr;
    int modelId = -1;
    const int result = CKTfindModelParam(circuit, name.c_str(), paramName, &model, &modelId);
    if (result != OK)
      return result;
    // The first model sets the reference id. Ids 12, 12, 15 fail at the third model with *id still
    // 12; an empty name list returns OK and leaves *id unwritten.
    if (!first && modelId != *id)
      return E_BADPARM;
    *id = modelId;
    first = false;
  }
  return OK;
}

namespace {

// The kernel makes the models of its internal sources through this.
struct ModelCreatorRegistration {
  // The constructor runs during static initialization, so the creator is set without an explicit
  // call.
  ModelCreatorRegistration() { setModelCreator(devif_CreateModel); }
} modelCreatorRegistration;

} // namespace
