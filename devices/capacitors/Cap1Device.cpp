// The capacitor model CAP1's descriptor and its loader (model type "CAP1").
#include "kernel/device/ModelTypeEntry.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

SPICEdev CAP1_dev;

namespace {

const bool kCap1Filled = [] {
  fillCap13Descriptor(CAP1_dev, "CAP1", true);
  return true;
}();

class DeviceLoader_CAP1 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry type(nullptr, "CAP1", 0, 'C', nullptr, nullptr, 0, 0);
    installer.installDevice(&CAP1_dev, &type);
  }
};

DeviceLoader_CAP1 loader_CAP1;

} // namespace
