// Instance creation, lookup and walk, and the model services beside them.
#include "kernel/InstanceLookup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"

// Creates instances, links them into the lists of their models and finds them again by name or by
// walking. The lists are the truth; the name index is a cache that the next find rebuilds once it
// is marked stale. Code that changes the lists must therefore mark it, or a find can miss an
// instance or return a deleted one.
const char* InstanceLookupTable::InstanceName::name(const DEVinstance* instance) { return instance->name; }

DEVinstance* InstanceLookupTable::find(Circuit* circuit, const char* name) {
  if (stale) {
    index.clear();
    index.reserve(static_cast<std::size_t>(std::max(0, circuit->nodeCountHint)));
    for (int type = 0; type < circuit->numDeviceTypes; ++type)
      for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
        for (DEVinstance* instance = model->instances; instance; instance = instance->next)
          if (instance->name)
            index.put(instance);
    stale = false;
  }
  return index.find(name ? name : "");
}

void CKTinvalidateInstanceLookup(Circuit* circuit) {
  // A circuit without an index yet has nothing stale: a new index starts stale.
  if (InstanceLookupTable* table = CKTexistingLocalData<InstanceLookupTable>(circuit))
    table->stale = true;
}

// An instance without ext gives no way to its circuit, so the caller must then mark the index
// stale itself, as CKTcreateInstance does.
void CKTsetInstanceNext(DEVinstance* instance, DEVinstance* next) {
  instance->next = next;
  if (instance->ext)
    CKTinvalidateInstanceLookup(instance->ext->circuit);
}

int CKTfindInstance(Circuit* circuit, int* type, DEVinstance** out, const char* name, bool hideProtected) {
  DEVinstance* instance = CKTlocalData<InstanceLookupTable>(circuit)->find(circuit, name);
  if (!instance) {
    if (out)
      *out = nullptr;
    return E_NODEV;
  }
  // A protected instance answers like an unknown name, except that type becomes -1; for an unknown
  // name type keeps its value.
  if (hideProtected && instance->isProtected()) {
    if (type)
      *type = -1;
    if (out)
      *out = nullptr;
    return E_NODEV;
  }
  if (type)
    *type = instance->model ? instance->model->type : -1;
  if (out)
    *out = instance;
  return OK;
}

int devif_FindInstance(Circuit* circuit, int* type, DEVinstance** out, const char* name, bool hideProtected) {
  return CKTfindInstance(circuit, type, out, name, hideProtected);
}

int CKTcreateInstance(Circuit* circuit, DEVmodel* model, DEVinstance** out, const char* name, bool isProtected) {
  if (!model)
    return E_NOMOD;
  // The name is interned and entered in the instance name space first: a
  // new name (the common case) then costs one lookup in each table.
  const char* interned = nullptr;
  const bool claimedBefore = CKTclaimName(circuit, name, NameSpaceInstance, &interned);
  // Only a name claimed before is looked up. Each creation marks the index stale, so a find for
  // every new name would rebuild it each time: 1000 creations would walk 499,500 instances. A
  // claimed name that has no instance goes on to creation.
  if (claimedBefore) {
    DEVinstance* existing = nullptr;
    if (CKTfindInstance(circuit, nullptr, &existing, name, false) == OK) {
      *out = existing;
      return E_EXISTS;
    }
  }
  // A claim older than this call is not ours to give back, so a failure releases only a claim made
  // here.
  const auto fail = [&](int code) {
    if (!claimedBefore)
      CKTreleaseName(circuit, interned, NameSpaceInstance);
    return code;
  };
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  SPICEdev* device = database->device(model->type);
  DEVinstance* instance = nullptr;
  int size = 0;
  if (device->DEVnewInstance) {
    // The device's function sets both the instance and its size; OK without an instance counts as
    // out of memory.
    const int result = device->DEVnewInstance(circuit, model, interned, &instance, &size);
    if (result != OK || !instance)
      return fail(result != OK ? result : E_NOMEM);
  } else {
    size = std::max<int>(device->instSize, 64);
    instance = DEVinstance::create(circuit, model, interned, static_cast<std::size_t>(size));
    if (!instance)
      return fail(E_NOMEM);
  }
  DEVinstanceExt* ext = instance->ext;
  circuit->statistics->addDeviceBytes(model->type, static_cast<std::uint64_t>(size));
  // The old head must become the next instance before the head moves, or the rest of the list
  // would be lost.
  CKTsetInstanceNext(instance, model->instances);
  model->instances = instance;
  // Needed for an instance without ext, for which CKTsetInstanceNext marks nothing.
  CKTinvalidateInstanceLookup(circuit);

  int firstGiven = 0, count = 0;
  database->instanceGivenLayout(model->type, &firstGiven, &count);
  if (ext) {
    // The flags lie inside the instance when the offset falls within it: offset 200 in 240 bytes
    // points at instance + 200. Otherwise ext allocates them separately, if the type has any.
    if (firstGiven > 0 && firstGiven < size) {
      ext->givenFlags = reinterpret_cast<std::uint8_t*>(instance) + firstGiven;
      ext->strictGiven = 0;
    } else if (count > 0) {
      ext->allocateGivenFlags(static_cast<std::size_t>(count));
    }
    ext->isProtected = isProtected;
  }
  *out = instance;
  return OK;
}

int devif_CreateInstance(Circuit* circuit, DEVmodel* model, DEVinstance** out, const char* name, bool isProtected) {
  return CKTcreateInstance(circuit, model, out, name, isProtected);
}

// Marks only a newly created instance; an existing one handed back with E_EXISTS stays as it is.
int CKTcreateInternalInstance(Circuit* circuit, DEVmodel* model, DEVinstance** out, const char* name) {
  const int result = CKTcreateInstance(circuit, model, out, name, false);
  if (result == OK && (*out)->ext)
    (*out)->ext->noTerminals = 1;
  return result;
}

DEVinstanceExt* devif_NewInstanceExt(Circuit* circuit) { return new DEVinstanceExt(circuit); }

void devif_DeleteInstanceExt(DEVinstanceExt* ext) {
  if (!ext)
    return;
  // The circuit is read first because ext is gone after the delete.
  Circuit* circuit = ext->circuit;
  delete ext;
  CKTinvalidateInstanceLookup(circuit);
}

// Adds in front without clearing the list, so the order is reversed: M1 and M2 of type 0 and M3 of
// type 1 give M3, M2, M1. A type out of range, other than -1, adds nothing and still returns OK.
int CKTcollectModels(Circuit* circuit, std::list<DEVmodel*>* out, int type) {
  auto collect = [&](int t) {
    for (DEVmodel* model = circuit->modelLists[t]; model; model = model->next)
      out->push_front(model);
  };
  if (type == -1) {
    for (int t = 0; t < circuit->numDeviceTypes; ++t)
      collect(t);
  } else if (type >= 0 && type < circuit->numDeviceTypes) {
    collect(type);
  }
  return OK;
}

int CKTinstanceNames(const DEVinstance* instance, const char** instanceName, const char** modelName) {
  if (instanceName)
    *instanceName = instance->name;
  if (modelName)
    *modelName = instance->model && instance->model->name ? instance->model->name : "";
  return OK;
}

int CKTmodelName(const DEVmodel* model, YString* out) {
  *out = YString(model && model->name ? model->name : "");
  return OK;
}

bool CKTisModelProtected(const DEVmodel* model) { return model->ext && model->ext->isProtected; }

int CKTaskModelParam(Circuit* circuit, DeviceDatabaseInterface* database, DEVmodel* model, int id, IFparamValue* out) {
  SPICEdev* device = database->device(model->type);
  if (!device->DEVmodAsk)
    return E_UNSUPP;
  return device->DEVmodAsk(circuit, model, id, out, nullptr);
}

// Writes defaults into the fields of parameters not given, using each identifier as the byte
// offset of its field in the model. Each field is written as a double, integer defaults included;
// other kinds get 0.0. The result is the size of the parameter table, not the number of fields
// written.
int devif_DefaultModelFields(Circuit* circuit, DEVmodel* model) {
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  const IFparamInfo* table = nullptr;
  int count = 0;
  database->modelParamTable(-1, model, &table, &count);
  const int modelSize = database->device(model->type)->modelSize;
  const std::uint8_t* given = model->ext ? model->ext->givenFlags : nullptr;
  for (int i = 0; i < count && table; ++i) {
    const IFparamInfo& p = table[i];
    if (!(p.type & IF_SET) || p.id >= PARAM_ID_DEVICE || p.id < 0)
      continue;
    const int flag = database->modelParamGivenIndex(p.id, model);
    // Without a flag index or a flag array the parameter counts as not given and gets its default.
    if (flag >= 0 && given && given[flag])
      continue;
    // The value field must lie inside the model's own fields, after the header.
    if (p.id < static_cast<int>(sizeof(DEVmodel)) || p.id + static_cast<int>(sizeof(double)) > modelSize)
      continue;
    double value = 0.0;
    if (p.valueType() == IF_REAL)
      value = p.defaultValue.real;
    else if (p.valueType() == IF_FLAG || p.valueType() == IF_INTEGER)
      value = p.defaultValue.integer;
    std::memcpy(reinterpret_cast<char*>(model) + p.id, &value, sizeof value);
  }
  return count;
}

namespace {

// The first instance of the first model at or after `model` that has one,
// continuing through the following device types.
DEVinstance* firstInstanceFrom(Circuit* circuit, DEVmodel* model, int type) {
  // With a null model the search goes straight to the types after `type`, so -1 starts it at type
  // 0.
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

// Takes one step of a walk over all instances: null starts it, then come the rest of the list, the
// later models and the later types. At the end next is null, the result is E_NODEV, and device and
// name are not written.
int CKTnextInstance(Circuit* circuit, DEVinstance* instance, DEVinstance** next, const BaseSPICEdev** device,
                    const char** name) {
  DEVinstance* found = nullptr;
  if (!instance)
    found = firstInstanceFrom(circuit, nullptr, -1);
  else if (instance->next)
    found = instance->next;
  else if (instance->model)
    found = firstInstanceFrom(circuit, instance->model->next, instance->model->type);
  *next = found;
  if (!found)
    return E_NODEV;
  CKTdeviceDatabase(circuit)->deviceInfo(found->model->type, device);
  *name = found->name;
  return OK;
}
