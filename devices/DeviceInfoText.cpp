// A device type's description of itself, which the type computes from a
// circuit: the database lends it a scratch circuit for the query.
#include "kernel/Circuit.h"
#include "kernel/device/SPICEdev.h"
#include "devices/DeviceDatabase.h"

int DeviceDatabaseImp::getInfoText(int deviceTypeIndex, YString& out) {
  const SPICEdev* device = this->device(deviceTypeIndex);
  if (!device || !device->DEVinfoText)
    return 0;
  const ScratchCircuit scratch(this);
  const char* text = nullptr;
  device->DEVinfoText(scratch, deviceTypeIndex, &text);
  out = text ? text : "";
  return 0;
}
