// The device temperature pass.
#include "analysis/TemperaturePass.h"

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "devices/DeviceDatabase.h"
#include "devices/batch/CapacitorBuild.h"

namespace {

// The instance and line come from the circuit's own record of what was being processed, not from
// the exception; a line of 0 or less selects the message without one.
void reportFault(Circuit* circuit, const SPICEdev* device, const QuorvaneException& fault) {
  const char* instance = circuit->currentInstanceName ? circuit->currentInstanceName : "unknown";
  if (circuit->currentLine > 0)
    CKTwriteError(circuit,
                  "%s\nError occurred during precalculation of device of type '%s', instance '%s', line number %d. "
                  "This is possibly due to an invalid model or device parameter",
                  fault.message(), device->name, instance, circuit->currentLine);
  else
    CKTwriteError(circuit,
                  "%s\nError occurred during precalculation of device of type '%s' (%s)\nThis is possibly due to an "
                  "invalid model or device parameter",
                  fault.message(), device->name, instance);
  // Cleared so that a later fault is not reported against this line.
  circuit->currentLine = 0;
}

} // namespace

// Runs the device types in order and stops at the first one that fails.
int CKTtemperature(Circuit* circuit) {
  // A swept temperature can reach below absolute zero, where every device's
  // temperature laws fail with messages that would not name the cause.
  if (!(circuit->temperature > 0)) {
    // The negated test also refuses NaN. The temperature is held in kelvin, so -5 is shown as
    // -278.15 C.
    CKTwriteError(circuit, "Temperature %g C is below absolute zero (-273.15 C)", circuit->temperature - 273.15);
    return ER_GENERAL;
  }
  int result = OK;
  for (int type = 0; type < circuit->numDeviceTypes && result == OK; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device || !device->DEVtemperature || !models)
      continue;
    try {
      result = device->DEVtemperature(models, circuit, device);
    } catch (const QuorvaneException& fault) {
      // Only fault codes 1 and 2 become a reported error. Any other exception leaves the function
      // at once, so the capacitor step below does not run.
      if (fault.code() != 1 && fault.code() != 2)
        throw;
      reportFault(circuit, device, fault);
      result = ER_GENERAL;
    }
  }
  // Also reached after a device type has failed, since a failure only ends the loop.
  CKTcapApplyValueChanges(circuit);
  // A device operation can report an error and still return OK; the error list turns that into a
  // failure, while an earlier failure keeps its own code.
  if (result == OK && CKThasErrors(circuit))
    result = ER_GENERAL;
  return result;
}
