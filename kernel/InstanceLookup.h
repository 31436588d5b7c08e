// Instances and models of a circuit: creating instances, finding an instance
// by name through a lazily rebuilt index, walking every instance, and the
// small instance and model services beside it.
#pragma once

#include <list>

#include "kernel/CktLocalData.h"
#include "platform/support/FlatNameMap.h"
#include "platform/support/FlatRecordIndex.h"
#include "platform/support/YString.h"

class DeviceDatabaseInterface;
class IFparamValue;
struct BaseSPICEdev;
struct DEVinstance;
struct DEVinstanceExt;
struct DEVmodel;

// Every instance of the circuit by name (case-blind; of equal names the one
// entered last is found), rebuilt before a lookup after any list change.
class InstanceLookupTable : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "InstanceLookupTable";
  explicit InstanceLookupTable(Circuit*) {}

  DEVinstance* find(Circuit* circuit, const char* name);

  struct InstanceName {
    static const char* name(const DEVinstance* instance);
  };
  // Keyed by the instances' interned names; cleared, never read, while stale.
  FlatRecordIndex<DEVinstance*, NoCaseNames, InstanceName> index;
  bool stale = true;
};

// Marks the circuit's instance index stale; every change of an instance list
// must call it.
void CKTinvalidateInstanceLookup(Circuit* circuit);
// Links `next` behind `instance` and marks the index stale.
void CKTsetInstanceNext(DEVinstance* instance, DEVinstance* next);

// 0 with the device type and instance; E_NODEV (4) with a null instance when
// absent, or with type -1 when `hideProtected` hides a protected instance.
int CKTfindInstance(Circuit* circuit, int* type, DEVinstance** out, const char* name, bool hideProtected);
int devif_FindInstance(Circuit* circuit, int* type, DEVinstance** out, const char* name, bool hideProtected);
// 0; E_NOMOD without a model; E_EXISTS with the existing instance for a
// duplicate name.
int CKTcreateInstance(Circuit* circuit, DEVmodel* model, DEVinstance** out, const char* name, bool isProtected);
int devif_CreateInstance(Circuit* circuit, DEVmodel* model, DEVinstance** out, const char* name, bool isProtected);
// An instance whose terminal list reads as empty (internal sources).
int CKTcreateInternalInstance(Circuit* circuit, DEVmodel* model, DEVinstance** out, const char* name);

DEVinstanceExt* devif_NewInstanceExt(Circuit* circuit);
void devif_DeleteInstanceExt(DEVinstanceExt* ext);

// Pushes the models of a type (every type in index order for -1) at the head
// of `out`; 0.
int CKTcollectModels(Circuit* circuit, std::list<DEVmodel*>* out, int type);
// The instance name and its model's name (empty without a model); 0.
int CKTinstanceNames(const DEVinstance* instance, const char** instanceName, const char** modelName);
int CKTmodelName(const DEVmodel* model, YString* out);
bool CKTisModelProtected(const DEVmodel* model);
// The device's model ask; E_UNSUPP when it has none.
int CKTaskModelParam(Circuit* circuit, DeviceDatabaseInterface* database, DEVmodel* model, int id, IFparamValue* out);
// Writes the defaults of the model parameters not given; the number of entries
// of the model's parameter table.
int devif_DefaultModelFields(Circuit* circuit, DEVmodel* model);
// The instance after `instance` (the first one for null) over every model of
// every device type: 0 with the instance, its device's fields and its name;
// 4 (E_NODEV) after the last one.
int CKTnextInstance(Circuit* circuit, DEVinstance* instance, DEVinstance** next, const BaseSPICEdev** device,
                    const char** name);
