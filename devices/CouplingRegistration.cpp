// Coupling registration through the instance's device descriptor.
#include "devices/CouplingRegistration.h"

#include "kernel/Circuit.h"
#include "kernel/device/DeviceDatabaseInterface.h"

// Finds the device through the type index of the instance's model and forwards the state indices;
// a device without the operation is passed over silently.
int CKTaddCoupling(Circuit* circuit, DEVinstance* instance, int stateIndex, int extendedStateIndex,
                   int quadStateIndex) {
  const SPICEdev* device = CKTdeviceDatabase(circuit)->deviceOrNull(instance->model->type);
  if (device && device->DEVaddCoupling)
    device->DEVaddCoupling(circuit, instance, stateIndex, extendedStateIndex, quadStateIndex);
  return 0;
}
