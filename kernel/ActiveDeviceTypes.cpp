// Collecting the device types in use from the circuit's model lists.
#include "kernel/ActiveDeviceTypes.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/device/DeviceDatabaseInterface.h"

void ActiveDeviceTypes::update(Circuit* circuit) {
  if (!valid)
    rebuild(circuit);
  valid = true;
}

void ActiveDeviceTypes::rebuild(Circuit* circuit) {
  // `groups` is not cleared with the other two lists, so a group keeps its position across
  // rebuilds even when no type with models uses it any more.
  typeIndices.clear();
  groupLoadTypes.clear();
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    if (!circuit->modelLists[type])
      continue;
    typeIndices.push_back(type);
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    if (device && device->DEVgroupLoad)
      groupLoadTypes.push_back({type, device});
    const int group = device->loadGroup;
    // The search starts at the newest entry, so neighbouring types of one group match at once.
    // Types with a group of 0 or below add nothing.
    if (group > 0 && std::find(groups.rbegin(), groups.rend(), group) == groups.rend())
      groups.push_back(group);
  }
}

void CKTinvalidateActiveTypes(Circuit* circuit) { circuit->activeDeviceTypes->invalidate(); }
