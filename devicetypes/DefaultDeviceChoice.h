// The device an instance line uses when it names no model: its kind's letter
// default, or, where that is a family of devices, the member that knows the
// parameters the line gives.
#pragma once

#include <cstdint>
#include <vector>

#include "devicetypes/ModelMapTable.h"

class DeviceDatabaseInterface;

// The device index, or -1 when the kind has no letter default or its device
// is not installed. `givenNames` are the words of the line that may be
// parameter names.
int chooseDeviceForKind(const ModelMapTable& table, DeviceDatabaseInterface* devices, std::int32_t kind,
                        const std::vector<YString>& givenNames);
