// A device plug-in: a shared library of the "devices" folder that receives the
// host service table; its devices arrive through its enrolled loaders.
#pragma once

#include "devices/libraries/DeviceLibrary.h"

class DllDeviceLibrary : public DeviceLibrary {
public:
  explicit DllDeviceLibrary(const char* libraryPath) : DeviceLibrary(libraryPath) {}
  ~DllDeviceLibrary() override;

  // Opens the library and hands it the host table; 5 without the entry, 11
  // when it cannot be opened (sp_LibraryOpenError says why).
  int load(YVector<NewDeviceDefinition>& definitions, int& count, const char* suffix, const char* extra,
           bool flag) override;
  int unload() override;
  // Plug-in descriptors are static objects of the plug-in.
  bool holdsAddress(const void* address) const override;
};
