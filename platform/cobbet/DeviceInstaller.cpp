// Installing devices: every enrolled loader hands its devices to the installer.
#include "platform/cobbet/DeviceInstaller.h"

#include "platform/cobbet/DeviceLoader.h"
#include "platform/cobbet/LoaderList.h"

DeviceInstaller::~DeviceInstaller() = default;

int DeviceInstaller::installDevices() {
  int called = 0;
  LoaderList::instance().forEach([&](DeviceLoader& loader) {
    loader.install(*this);
    ++called;
  });
  return called;
}
