// Device libraries found in the program's "devices" folder: the common base of
// device plug-ins and device files, and the records a library load fills.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "kernel/device/ModelTypeEntry.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

struct DisciplineRow;
struct SPICEdev;

// One device of a library: its descriptor (owned by the library), a block the
// definition owns (released with free) and its chain of model type names.
struct NewDeviceDefinition {
  NewDeviceDefinition() = default;
  NewDeviceDefinition(NewDeviceDefinition&& other) noexcept
      : device(std::exchange(other.device, nullptr)), data(std::exchange(other.data, nullptr)),
        modelTypes(std::exchange(other.modelTypes, nullptr)) {}
  NewDeviceDefinition& operator=(NewDeviceDefinition&& other) noexcept {
    std::swap(device, other.device);
    std::swap(data, other.data);
    std::swap(modelTypes, other.modelTypes);
    return *this;
  }
  NewDeviceDefinition(const NewDeviceDefinition&) = delete;
  NewDeviceDefinition& operator=(const NewDeviceDefinition&) = delete;
  ~NewDeviceDefinition() {
    std::free(data);
    deleteModelTypeChain(modelTypes);
  }

  SPICEdev* device = nullptr;
  void* data = nullptr;
  ModelTypeEntry* modelTypes = nullptr;
};

// What a library reports about itself beyond its devices: its disciplines.
struct DeviceLibraryGlobalInfo {
  const DisciplineRow* disciplines = nullptr;
  std::int32_t disciplineCount = 0;
};

class DeviceLibrary {
public:
  explicit DeviceLibrary(const char* libraryPath);
  virtual ~DeviceLibrary();
  DeviceLibrary(const DeviceLibrary&) = delete;
  DeviceLibrary& operator=(const DeviceLibrary&) = delete;

  // Opens the library; fills `definitions` and `count` with the devices to
  // install (plug-ins leave them empty: their loaders enrol instead). 0 or an
  // installer result code.
  virtual int load(YVector<NewDeviceDefinition>& definitions, int& count, const char* suffix, const char* extra,
                   bool flag) = 0;
  // 0, or 8 when the library is not loaded.
  virtual int unload() = 0;
  // 9: the library reports nothing.
  virtual int getGlobalInfo(DeviceLibraryGlobalInfo& info);
  // Whether the address lies in the library's own code or data, so that what
  // it defined can be dropped before it is unloaded.
  virtual bool holdsAddress(const void* address) const;

  const YString& path() const { return path_; }
  const YString& name() const { return name_; }
  std::int32_t id() const { return id_; }
  bool isLoaded() const { return loaded_; }

protected:
  YString path_;
  YString name_;
  std::int32_t id_;
  bool loaded_ = false;
};
