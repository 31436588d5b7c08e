// Loading and releasing a device plug-in through the support library's
// shared-library service.
#include "devices/libraries/DllDeviceLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string_view>

#include "kernel/device/InstallerResult.h"
#include "devices/hostif/ExtdevDllInterface.h"
#include "devices/hostif/HostInterfaceRegistry.h"
#include "platform/support/LibraryLoading.h"

namespace {

constexpr const char* kPluginFolder = "devices";
constexpr const char* kPluginEntry = "extdev_InitialiseDllInterface";

} // namespace

DllDeviceLibrary::~DllDeviceLibrary() {
  if (loaded_)
    unload();
}

int DllDeviceLibrary::load(YVector<NewDeviceDefinition>&, int&, const char*, const char*, bool) {
  if (loaded_)
    return INSTALL_OK;
  // The library may be open for another use already (a co-simulator of the
  // same folder): then it stays open whatever this load finds.
  const bool openBefore = sp_IsLibraryLoaded(path_, false, kPluginFolder);
  auto entry = reinterpret_cast<ExtdevInitialiseFn>(sp_GetLibraryFunction(path_, kPluginEntry, false, kPluginFolder));
  if (!entry) {
    if (!sp_IsLibraryLoaded(path_, false, kPluginFolder))
      return INSTALL_CANNOT_OPEN;
    // A shared library that is no plug-in is not kept open.
    if (!openBefore)
      sp_GetLibraryFunction(path_, nullptr, false, kPluginFolder);
    return INSTALL_BAD_INTERFACE;
  }
  loaded_ = true;
  entry(DEVhostInterface());
  return INSTALL_OK;
}

int DllDeviceLibrary::unload() {
  if (!loaded_)
    return INSTALL_NOT_LOADED;
  sp_GetLibraryFunction(path_, nullptr, false, kPluginFolder);
  loaded_ = false;
  return INSTALL_OK;
}

bool DllDeviceLibrary::holdsAddress(const void* address) const {
  Dl_info info;
  if (!loaded_ || !address || !dladdr(address, &info) || !info.dli_fname)
    return false;
  char owner[PATH_MAX], library[PATH_MAX];
  return realpath(info.dli_fname, owner) && realpath(path_, library) && std::string_view(owner) == library;
}
