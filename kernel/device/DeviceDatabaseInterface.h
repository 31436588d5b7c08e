// The abstract device database that every layer asks for device types and
// their parameter tables, the destruction of a circuit's model lists through
// their devices, and the process-wide database that the device framework
// registers.
#pragma once

#include "kernel/device/SPICEdev.h"

class Circuit;
class ModelTypeRegistry;
class YString;

class DeviceDatabaseInterface {
public:
  virtual ~DeviceDatabaseInterface() = default;

  // Number of entries, free ones included.
  virtual int deviceCount() = 0;
  // Given-flag position of a settable parameter; -1 when it has none.
  virtual int modelParamGivenIndex(int id, const DEVmodel* model) = 0;
  virtual int instanceParamGivenIndex(int id, int type) = 0;
  // First given-flag offset of the table (or -1) and the table's entry count.
  virtual int modelGivenLayout(const DEVmodel* model, int* first, int* count) = 0;
  virtual int instanceGivenLayout(int type, int* first, int* count) = 0;
  // Lookups write the table entry through `info` (which may be null).
  virtual bool instanceParamById(int id, int type, const IFparamInfo** info) = 0;
  virtual bool instanceParamByName(const char* name, int type, const IFparamInfo** info) = 0;
  virtual bool modelParamByNameFor(const char* name, DEVmodel* model, const IFparamInfo** info) = 0;
  virtual bool modelParamByName(const char* name, int type, const IFparamInfo** info) = 0;
  virtual bool modelParamById(int id, DEVmodel* model, const IFparamInfo** info) = 0;
  // The entry's descriptor; the empty descriptor for an index out of range.
  virtual SPICEdev* device(int type) = 0;
  virtual SPICEdev* deviceOrNull(int type) = 0;
  virtual bool isDevice(int type) = 0;
  // Type index of a device name (case-blind); -1 for null, empty or unknown.
  virtual int findDevice(const char* name) = 0;
  // The fields of the entry's descriptor and 0; null and 4 for an invalid index.
  virtual int deviceInfo(int type, const BaseSPICEdev** info) = 0;
  // The model's own table when it has one, else the device type's; type -1
  // takes the model's type.
  virtual int modelParamTable(int type, DEVmodel* model, const IFparamInfo** table, int* count) = 0;
  // Installs every device whose loader is enrolled with the device-support library.
  virtual int installDevices(ModelTypeRegistry* map) = 0;
  // Loads a device plug-in (its devices arrive with the next installDevices);
  // 0 or an installer result code, whose text goes to `errorText`.
  virtual int addDeviceDll(ModelTypeRegistry* map, const char* path, YString* errorText) = 0;
  // Loads a device file and installs its devices under the library's id, which
  // is returned also when loading fails; the suffix is appended to the file's
  // model type names.
  virtual int addDeviceFile(ModelTypeRegistry* map, const char* path, int* libraryId, YString* errorText,
                            const char* suffix, const char* extra, bool flag) = 0;
  // Frees the library's devices and releases (unloads) it; always 1.
  virtual int removeLibrary(ModelTypeRegistry* map, int libraryId) = 0;
};

// Destroys the model list of a circuit: each instance through its device's
// DEVfreeInstance (else the generic destructor), then each model likewise;
// finally sets the head to null. The devices are those of the circuit's own
// database.
void CKTdestroyModels(Circuit* circuit, DEVmodel** head);

// The process-wide database, used wherever no circuit is at hand. The device
// framework registers it during static initialisation; null before that, and
// in a program without the framework.
DeviceDatabaseInterface* CKTprocessDeviceDatabase();
void CKTsetProcessDeviceDatabase(DeviceDatabaseInterface* database);

// The database a circuit was created with; the process-wide one when there is
// no circuit or the circuit has none of its own.
DeviceDatabaseInterface* CKTdeviceDatabase(Circuit* circuit);
