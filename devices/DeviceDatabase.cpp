// The process-wide device database: its creation with the readback device,
// its registration with the circuit kernel, installation from the device
// loaders, and its state dropped at "Exit".
#include "devices/DeviceDatabase.h"

#include "kernel/Readback.h"
#include "devices/DeviceInstallerImpl.h"
#include "platform/support/AutoFunc.h"

namespace {

void destroyGlobalDatabase(void*) { DeviceDatabaseImp::instance()->clear(); }

const AutoFunc kDeleteAtExit("Exit", destroyGlobalDatabase, "DeviceDatabaseManager_deleteGlobalDatabase");

// The kernel's circuits and services find the database here from static
// initialisation on; creating it adds the readback device before any loader runs.
[[maybe_unused]] const bool kRegistered = (CKTsetProcessDeviceDatabase(DeviceDatabaseImp::instance()), true);

} // namespace

DeviceDatabaseImp::DeviceDatabaseImp() = default;

// The entries go before the libraries that own their descriptors.
DeviceDatabaseImp::~DeviceDatabaseImp() { DeviceTable::clear(); }

DeviceDatabaseImp* DeviceDatabaseImp::instance() {
  // Never destroyed: its state is dropped at "Exit" and static objects may
  // still ask for devices afterwards.
  static DeviceDatabaseImp* database = [] {
    auto* created = new DeviceDatabaseImp;
    created->addDevice(readbackDevice());
    return created;
  }();
  return database;
}

void DeviceDatabaseImp::clear() {
  DeviceTable::clear();
  releaseLibraries();
}

int DeviceDatabaseImp::installDevices(ModelTypeRegistry* map) {
  DeviceInstallerImpl installer(this, map);
  installer.installDevices();
  return 0;
}
