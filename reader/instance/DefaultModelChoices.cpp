/*
 * Chooses the default device for a line kind and builds its model name by putting "$" before the
 * device's name. The result is kept with the state it was made from, and a later call returns it
 * while that state still matches. Otherwise the kind's old entry is dropped and a new one made.
 */
#include "reader/instance/DefaultModelChoices.h"

#include <algorithm>

#include "devicetypes/DefaultDeviceChoice.h"
#include "devicetypes/ModelMapLookup.h"
#include "devicetypes/ModelMapTable.h"
#include "kernel/device/DeviceDatabaseInterface.h"

const DefaultModelChoices::Choice& DefaultModelChoices::choose(const ModelMapTable& table,
                                                               DeviceDatabaseInterface* devices, std::int32_t kind) {
  const std::uint64_t revision = table.revision();
  const int deviceCount = devices ? devices->deviceCount() : 0;
  // A kept choice holds while the table and the device set are as they were
  // and its device still sits at the index chosen.
  const auto current = [&](const Kept& k) {
    return k.kind == kind && k.revision == revision && k.devices == devices && k.deviceCount == deviceCount &&
           (k.choice.typeIndex < 0 || devices->deviceOrNull(k.choice.typeIndex) == k.device);
  };
  const auto found = std::find_if(kept_.begin(), kept_.end(), current);
  if (found != kept_.end())
    return found->choice;
  std::erase_if(kept_, [&](const Kept& k) { return k.kind == kind; });
  Kept made{revision, devices, deviceCount, nullptr, kind, {}};
  made.choice.typeIndex = chooseDeviceForKind(table, devices, kind, {});
  if (made.choice.typeIndex >= 0) {
    made.device = devices->deviceOrNull(made.choice.typeIndex);
    made.choice.modelName = YString("$" + getDeviceName(devices, made.choice.typeIndex).str());
  }
  // The returned reference points into this list, so it must be used or copied before the next
  // call.
  kept_.push_back(std::move(made));
  return kept_.back().choice;
}
