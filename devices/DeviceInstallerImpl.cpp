// Loader path of device installation: install, and report a failure by name.
#include "devices/DeviceInstallerImpl.h"


#include "kernel/device/InstallerResult.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/DeviceDatabase.h"
#include "platform/support/MessageHandler.h"

int DeviceInstallerImpl::installDevice(SPICEdev* device, ModelTypeEntry* types) {
  const int result = database_->installDevice(device, types, map_, -1, "");
  if (result != INSTALL_OK)
    qz_error("Loading device '%s': %s", device && device->name ? device->name : "", installerResultText(result));
  return result;
}
