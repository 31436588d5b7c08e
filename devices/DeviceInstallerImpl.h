// The simulator's installer: what the device loaders hand their descriptors to.
#pragma once

#include "platform/deviceloaders/DeviceInstaller.h"

class DeviceDatabaseImp;
class ModelTypeRegistry;

class DeviceInstallerImpl : public DeviceInstaller {
public:
  DeviceInstallerImpl(DeviceDatabaseImp* database, ModelTypeRegistry* map) : database_(database), map_(map) {}

  // Installs the device with its chain of model type names; a failure is reported as
  // "Loading device '%s': %s" and leaves the device out.
  int installDevice(SPICEdev* device, ModelTypeEntry* types) override;

private:
  DeviceDatabaseImp* database_;
  ModelTypeRegistry* map_;
};
