// Installing devices: every enrolled loader hands its devices to the installer.
#include "platform/deviceloaders/DeviceInstaller.h"

#include "platform/deviceloaders/DeviceLoader.h"
#include "platform/deviceloaders/LoaderList.h"

DeviceInstaller::~DeviceInstaller() = default;

int DeviceInstaller::installDevices() {
  int called = 0;
  LoaderList::instance().forEach([&](DeviceLoader& loader) {
    loader.install(*this);
    ++called;
  });
  return called;
}
