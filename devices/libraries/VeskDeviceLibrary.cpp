// Loading, unloading and querying a device file through Vesk.
#include "devices/libraries/VeskDeviceLibrary.h"

#include <algorithm>

#include "kernel/device/InstallerResult.h"

VeskDeviceLibrary::~VeskDeviceLibrary() {
  if (loaded_)
    unload();
}

int VeskDeviceLibrary::load(YVector<NewDeviceDefinition>& definitions, int& count, const char* suffix,
                            const char* extra, bool flag) {
  if (loaded_)
    return INSTALL_OK;
  if (!binding_.bind())
    return INSTALL_BAD_INTERFACE;
  // Vesk's own answer is not examined: the count it leaves decides.
  binding_.loadLibrary(path_, suffix ? suffix : "", id_, &definitions, &count, extra ? extra : "", flag ? 1 : 0);
  // A loader that claims more devices than it handed over installs only those.
  count = std::clamp(count, 0, static_cast<int>(definitions.size()));
  if (count == 0) {
    binding_.unloadLibrary(id_);
    return INSTALL_NO_DEVICES;
  }
  loaded_ = true;
  return INSTALL_OK;
}

int VeskDeviceLibrary::unload() {
  if (!loaded_)
    return INSTALL_NOT_LOADED;
  if (!binding_.bind())
    return INSTALL_BAD_INTERFACE;
  binding_.unloadLibrary(id_);
  loaded_ = false;
  return INSTALL_OK;
}

int VeskDeviceLibrary::getGlobalInfo(DeviceLibraryGlobalInfo& info) {
  if (!loaded_)
    return INSTALL_NOT_LOADED;
  if (!binding_.bind() || !binding_.getGlobalInfo)
    return INSTALL_BAD_INTERFACE;
  binding_.getGlobalInfo(&info);
  return INSTALL_OK;
}
