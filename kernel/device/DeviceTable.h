// The device types of a database by type index, with their name index and the
// per-device hash indexes of the parameter tables: every lookup of the device
// database. Loading device libraries and installing from loaders is left to
// the implementation above it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/YString.h"

struct ModelTypeEntry;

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

class DeviceTable : public DeviceDatabaseInterface {
public:
  DeviceTable();
  ~DeviceTable() override;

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

  // Installs one descriptor with its model type names (the installer's path;
  // device libraries pass their id and a suffix for the type names). Returns an
  // installer result code; on failure the database is unchanged. A null or
  // nameless descriptor, or one whose parameter count has no table, is a bad
  // device interface (5).
  int installDevice(SPICEdev* device, const ModelTypeEntry* types, ModelTypeRegistry* map, int libraryId,
                    const char* suffix);
  // Adds a descriptor without model type names, always appended; 0, 4 when
  // the name is taken, 5 for a bad descriptor as above.
  int addDevice(SPICEdev* device);
  // Frees the entries of a device library (their indexes are reused by later
  // installations) and removes their model type names from `map`.
  void freeLibraryDevices(int libraryId, ModelTypeRegistry* map);
  // The same for the devices whose descriptor `belongs` to something (a
  // plug-in's devices carry no library id: their loaders install them).
  void freeDevicesIf(const std::function<bool(const SPICEdev*)>& belongs, ModelTypeRegistry* map);
  // Drops every device; the next use starts from an empty state.
  virtual void clear();
  // How often the name index has been built since the state was created: once
  // after each change, never per lookup.
  int nameIndexBuilds();

  // The descriptor of the empty entries: every field zero, no name.
  static SPICEdev* emptyDevice();

private:
  struct State;
  using NameIndex = std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual>;
  State& state();
  DeviceEntry* entry(int type);
  int appendOrReuse(std::unique_ptr<DeviceEntry> entry, bool reuseFree);
  // The index of occupied entries by name, first rebuilt when a change has left it stale.
  NameIndex& nameIndex();
  bool nameTaken(const char* name);
  const IFparamInfo* modelTableFor(DEVmodel* model, int* count);

  // Republishes the descriptors by type index after a change of the entries.
  void publishDescriptors();

  std::mutex mutex_;
  std::unique_ptr<State> state_;
  // The descriptors by type index, read without the lock: an entry lookup is
  // made several times for every element entered. A change publishes a new
  // array; the old ones stay until the table goes, since a reader may hold one.
  std::atomic<const std::vector<SPICEdev*>*> descriptors_{nullptr};
  std::vector<std::unique_ptr<const std::vector<SPICEdev*>>> publishedDescriptors_;
};
