// A device loader that installs one descriptor under one model type name,
// for device families whose loaders differ only in what they install.
#pragma once

#include <cstdint>

#include "kernel/device/ModelTypeEntry.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

class DescriptorLoader : public DeviceLoader {
public:
  // `last`: the device is the one its letter names.
  DescriptorLoader(SPICEdev* device, const char* typeName, char letter, bool last,
                   const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : DeviceLoader(file, line), device_(device), typeName_(typeName), letter_(letter), last_(last) {}

  void install(DeviceInstaller& installer) override {
    ModelTypeEntry types(nullptr, typeName_, 0, letter_, nullptr, nullptr, 0, last_ ? 1 : 0);
    installer.installDevice(device_, &types);
  }

private:
  SPICEdev* device_;
  const char* typeName_;
  char letter_;
  bool last_;
};
