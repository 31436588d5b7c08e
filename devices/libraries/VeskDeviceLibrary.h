// A device file ("*.qzdev") read by Vesk: its devices come back as definitions
// that the database installs under the library's identifier.
#pragma once

#include "devices/libraries/DeviceLibrary.h"
#include "devices/libraries/VeskBinding.h"

class VeskDeviceLibrary : public DeviceLibrary {
public:
  explicit VeskDeviceLibrary(const char* libraryPath, VeskBinding& binding = VeskBinding::processWide())
      : DeviceLibrary(libraryPath), binding_(binding) {}
  ~VeskDeviceLibrary() override;

  // 5 when Vesk is missing or incomplete, 6 when the file holds no devices;
  // otherwise Vesk fills the definitions.
  int load(YVector<NewDeviceDefinition>& definitions, int& count, const char* suffix, const char* extra,
           bool flag) override;
  int unload() override;
  int getGlobalInfo(DeviceLibraryGlobalInfo& info) override;

private:
  VeskBinding& binding_;
};
