// The capacitor model CAP3's descriptor and its loader (model type "CAP3").
#include "kernel/device/ModelTypeEntry.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

SPICEdev CAP3_dev;

namespace {

const bool kCap3Filled = [] {
  fillCap13Descriptor(CAP3_dev, "CAP3", false);
  return true;
}();

class DeviceLoader_CAP3 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry type(nullptr, "CAP3", 0, 'C', nullptr, nullptr, 0, 0);
    installer.installDevice(&CAP3_dev, &type);
  }
};

DeviceLoader_CAP3 loader_CAP3;

} // namespace
