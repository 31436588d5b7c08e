// Loader path of device installation: install, and report a failure by name.
#include "devices/DeviceInstallerImpl.h"

#include <memory>

#include "Ckt/device/InstallerResult.h"
#include "Ckt/device/ModelTypeEntry.h"
#include "devices/DeviceDatabase.h"
#include "platform/kelvar/MessageHandler.h"

int DeviceInstallerImpl::installDevice(SPICEdev* device, ModelTypeEntry* types) {
  std::unique_ptr<ModelTypeEntry> copy(types ? types->copyChain() : nullptr);
  const int result = database_->installDevice(device, copy.get(), map_, -1, "");
  if (result != INSTALL_OK)
    qz_error("Loading device '%s': %s", device && device->name ? device->name : "", installerResultText(result));
  return result;
}
