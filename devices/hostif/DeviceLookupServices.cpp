// Device type lookups for device code outside the program.
#include "devices/hostif/DeviceLookupServices.h"

#include "kernel/Circuit.h"
#include "kernel/device/DeviceDatabaseInterface.h"

bool devif_GetDevice(Circuit* circuit, int type, SPICEdev** device) {
  SPICEdev* found = CKTdeviceDatabase(circuit)->device(type);
  if (device)
    *device = found;
  return found != nullptr;
}

int devif_FindDevice(Circuit* circuit, const char* name) { return CKTdeviceDatabase(circuit)->findDevice(name); }
