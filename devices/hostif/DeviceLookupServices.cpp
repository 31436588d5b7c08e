// Device type lookups for device code outside the program.
#include "devices/hostif/DeviceLookupServices.h"

#include "Ckt/Circuit.h"
#include "devices/DeviceDatabase.h"

namespace {

DeviceDatabaseInterface* databaseOf(Circuit* circuit) {
  if (circuit && circuit->deviceDatabase)
    return circuit->deviceDatabase;
  return DeviceDatabaseImp::instance();
}

} // namespace

bool devif_GetDevice(Circuit* circuit, int type, SPICEdev** device) {
  SPICEdev* found = databaseOf(circuit)->device(type);
  if (device)
    *device = found;
  return found != nullptr;
}

int devif_FindDevice(Circuit* circuit, const char* name) { return databaseOf(circuit)->findDevice(name); }
