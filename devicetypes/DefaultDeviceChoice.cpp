// Choice of the default device of a line kind among the members of a family.
#include "devicetypes/DefaultDeviceChoice.h"

#include <algorithm>

#include "devicetypes/DeviceParameterListings.h"
#include "devicetypes/ModelMapLookup.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// The device has a settable and askable real scalar instance parameter of
// that name (aliases and unlisted parameters count).
bool deviceKnowsName(DeviceDatabaseInterface* devices, int deviceIndex, const YString& name) {
  std::list<YString> names;
  listInstanceParameters(devices, deviceIndex, false, names, true);
  return std::any_of(names.begin(), names.end(), [&](const YString& n) { return n.equalsNoCase(name.view()); });
}

} // namespace

int chooseDeviceForKind(const ModelMapTable& table, DeviceDatabaseInterface* devices, std::int32_t kind,
                        const std::vector<YString>& givenNames) {
  const YString name = defaultDeviceForKind(table, kind);
  if (name.isEmpty() || !devices)
    return -1;
  int chosen = -1;
  std::vector<YString> filtered;
  const std::vector<YString> family = aliasFamilyDevices(name);
  for (std::size_t member = 0; member < family.size(); ++member) {
    const int index = devices->findDevice(family[member].c_str());
    if (member == 0) {
      chosen = index;
      if (index < 0)
        break;
      for (const YString& given : givenNames)
        if (deviceKnowsName(devices, index, given))
          filtered.push_back(given);
      continue;
    }
    if (index < 0)
      continue;
    bool knowsAll = true;
    for (const YString& given : filtered)
      knowsAll = knowsAll && deviceKnowsName(devices, index, given);
    if (knowsAll) {
      chosen = index;
      break;
    }
  }
  return chosen >= 0 ? chosen : devices->findDevice(name.c_str());
}
