// The device temperature pass.
#include "analysis/job/TemperaturePass.h"

#include <algorithm>
#include <vector>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/DeviceDatabase.h"
#include "devices/batch/CapacitorBuild.h"

namespace {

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
  circuit->currentLine = 0;
}

// The pass over every device type but those `skip` names.
template <class Skip>
int temperaturePass(Circuit* circuit, Skip&& skip) {
  // A swept temperature can reach below absolute zero, where every device's
  // temperature laws fail with messages that would not name the cause.
  if (!(circuit->temperature > 0)) {
    CKTwriteError(circuit, "Temperature %g C is below absolute zero (-273.15 C)", circuit->temperature - 273.15);
    return ER_GENERAL;
  }
  int result = OK;
  // Only types with models run; the list is read by position, so a pass that
  // brings in models cannot leave the loop on a stale iterator.
  circuit->activeDeviceTypes->update(circuit);
  const std::vector<int>& active = circuit->activeDeviceTypes->typeIndices;
  for (std::size_t i = 0; i < active.size() && result == OK; ++i) {
    const int type = active[i];
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device || !device->DEVtemperature || !models || skip(type, *device))
      continue;
    try {
      result = device->DEVtemperature(models, circuit, device);
    } catch (const QuorvaneException& fault) {
      if (fault.code() != 1 && fault.code() != 2)
        throw;
      reportFault(circuit, device, fault);
      result = ER_GENERAL;
    }
  }
  CKTcapApplyValueChanges(circuit);
  if (result == OK && CKThasErrors(circuit))
    result = ER_GENERAL;
  return result;
}

} // namespace

int CKTtemperature(Circuit* circuit) {
  return temperaturePass(circuit, [](int, const SPICEdev&) { return false; });
}

int CKTtemperatureSince(Circuit* circuit, TemperaturePassInputs* last) {
  const double nominal = circuit->optionBlock ? circuit->optionBlock->nomTemp : 0.0;
  const bool comparable =
      last->valid && last->temperature == circuit->temperature && last->nominalTemperature == nominal;
  last->changeCounts.resize(static_cast<std::size_t>(std::max(circuit->numDeviceTypes, 0)));
  // A type's count is read just before it would run: a parameter its own
  // pass sets makes it run again next time, and one an earlier type's pass
  // sets is already in its reading.
  const int result = temperaturePass(circuit, [&](int type, const SPICEdev& device) {
    const auto t = static_cast<std::size_t>(type);
    if (!device.temperatureOwnInputsOnly || device.DEVmodelFits || t >= last->changeCounts.size())
      return false;
    const std::uint64_t present = CKTparamChangeCount(circuit, type);
    const bool unchanged = comparable && last->changeCounts[t] == present;
    last->changeCounts[t] = present;
    return unchanged;
  });
  last->valid = result == OK;
  last->temperature = circuit->temperature;
  last->nominalTemperature = nominal;
  return result;
}
