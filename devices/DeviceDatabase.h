// The process-wide device database: every installed device type, found by its
// type index (its position in the database) or by name, with per-device hash
// indexes of the parameter tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "devices/SPICEdev.h"
#include "platform/kelvar/YRef.h"
#include "platform/kelvar/YString.h"

class DeviceLibrary;
class ModelMapTable;
struct ModelTypeEntry;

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
  virtual int installDevices(ModelMapTable* map) = 0;
  // Loads a device plug-in (its devices arrive with the next installDevices);
  // 0 or an installer result code, whose text goes to `errorText`.
  virtual int addDeviceDll(ModelMapTable* map, const char* path, YString* errorText) = 0;
  // Loads a device file and installs its devices under the library's id, which
  // is returned also when loading fails; the suffix is appended to the file's
  // model type names.
  virtual int addDeviceFile(ModelMapTable* map, const char* path, int* libraryId, YString* errorText,
                            const char* suffix, const char* extra, bool flag) = 0;
  // Frees the library's devices and releases (unloads) it; always 1.
  virtual int removeLibrary(ModelMapTable* map, int libraryId) = 0;
};

// One device type of the database.
struct DeviceEntry {
  explicit DeviceEntry(SPICEdev* descriptor, int library);

  SPICEdev* device;
  std::int32_t libraryId; // -1 for loader-installed and directly added devices
  bool free = false;
  std::unordered_map<std::string_view, int, NoCaseHash, NoCaseEqual> instanceNames;
  std::unordered_map<std::string_view, int, NoCaseHash, NoCaseEqual> modelNames;
  std::unordered_map<int, int> instanceIds;
  std::unordered_map<int, int> modelIds;
};

class DeviceDatabaseImp : public DeviceDatabaseInterface {
public:
  DeviceDatabaseImp();
  ~DeviceDatabaseImp() override;

  // The process-wide database.
  static DeviceDatabaseImp* instance();

  int deviceCount() override;
  int modelParamGivenIndex(int id, const DEVmodel* model) override;
  int instanceParamGivenIndex(int id, int type) override;
  int modelGivenLayout(const DEVmodel* model, int* first, int* count) override;
  int instanceGivenLayout(int type, int* first, int* count) override;
  bool instanceParamById(int id, int type, const IFparamInfo** info) override;
  bool instanceParamByName(const char* name, int type, const IFparamInfo** info) override;
  bool modelParamByNameFor(const char* name, DEVmodel* model, const IFparamInfo** info) override;
  bool modelParamByName(const char* name, int type, const IFparamInfo** info) override;
  bool modelParamById(int id, DEVmodel* model, const IFparamInfo** info) override;
  SPICEdev* device(int type) override;
  SPICEdev* deviceOrNull(int type) override;
  bool isDevice(int type) override;
  int findDevice(const char* name) override;
  int deviceInfo(int type, const BaseSPICEdev** info) override;
  int modelParamTable(int type, DEVmodel* model, const IFparamInfo** table, int* count) override;
  int installDevices(ModelMapTable* map) override;
  int addDeviceDll(ModelMapTable* map, const char* path, YString* errorText) override;
  int addDeviceFile(ModelMapTable* map, const char* path, int* libraryId, YString* errorText, const char* suffix,
                    const char* extra, bool flag) override;
  int removeLibrary(ModelMapTable* map, int libraryId) override;
  // Paths of the loaded libraries, in loading order.
  std::vector<YString> libraryPaths();
  // The identifier of the loaded library of that path (compared as files); -1
  // when none.
  int libraryId(const char* path);

  // Installs one descriptor with its model type names (the installer's path;
  // device libraries pass their id and a suffix for the type names). Returns an
  // installer result code; on failure the database is unchanged. A null or
  // nameless descriptor, or one whose parameter count has no table, is a bad
  // device interface (5).
  int installDevice(SPICEdev* device, const ModelTypeEntry* types, ModelMapTable* map, int libraryId,
                    const char* suffix);
  // Adds a descriptor without model type names, always appended; 0, 4 when
  // the name is taken, 5 for a bad descriptor as above.
  int addDevice(SPICEdev* device);
  // Frees the entries of a device library (their indexes are reused by later
  // installations) and removes their model type names from `map`.
  void freeLibraryDevices(int libraryId, ModelMapTable* map);
  // The same for the devices whose descriptor `belongs` to something (a
  // plug-in's devices carry no library id: their loaders install them).
  void freeDevicesIf(const std::function<bool(const SPICEdev*)>& belongs, ModelMapTable* map);
  // Drops every device and releases the libraries; the next use starts from
  // an empty state.
  void clear();
  // How often the name index has been built since the state was created: once
  // after each change, never per lookup.
  int nameIndexBuilds();

  // The descriptor of the empty entries: every field zero, no name.
  static SPICEdev* emptyDevice();

private:
  struct State;
  State& state();
  DeviceEntry* entry(int type);
  int appendOrReuse(std::unique_ptr<DeviceEntry> entry, bool reuseFree);
  bool nameTaken(const char* name) const;
  const IFparamInfo* modelTableFor(DEVmodel* model, int* count);
  int addLibrary(const YRef<DeviceLibrary>& library, ModelMapTable* map, const char* suffix, const char* extra,
                 bool flag);
  void releaseLibraries();

  // Declared first so that the libraries (and the descriptors they own) go
  // after the entries that point at them.
  std::mutex libraryMutex_;
  std::vector<YRef<DeviceLibrary>> libraries_;
  std::mutex mutex_;
  std::unique_ptr<State> state_;
};

// Destroys the model list of a circuit: each instance through its device's
// DEVfreeInstance (else the generic destructor), then each model likewise;
// finally sets the head to null.
void CKTdestroyModels(Circuit* circuit, DEVmodel** head);

// The database a circuit was created with; the process-wide one when there is
// no circuit or the circuit has none of its own.
DeviceDatabaseInterface* CKTdeviceDatabase(Circuit* circuit);
