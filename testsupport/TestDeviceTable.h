// A device database for the tests of the layers below the device framework:
// devices are added to it directly; it has no loaders and loads no libraries.
#pragma once

#include "kernel/device/DeviceTable.h"
#include "kernel/device/InstallerResult.h"
#include "platform/support/YString.h"

class TestDeviceTable : public DeviceTable {
public:
  int installDevices(ModelTypeRegistry*) override { return 0; }
  int addDeviceDll(ModelTypeRegistry*, const char*, YString* errorText) override { return unsupported(errorText); }
  int addDeviceFile(ModelTypeRegistry*, const char*, int* libraryId, YString* errorText, const char*, const char*,
                    bool) override {
    if (libraryId)
      *libraryId = -1;
    return unsupported(errorText);
  }
  int removeLibrary(ModelTypeRegistry*, int) override { return 1; }

private:
  static int unsupported(YString* errorText) {
    if (errorText)
      *errorText = installerResultText(INSTALL_UNSUPPORTED);
    return INSTALL_UNSUPPORTED;
  }
};
