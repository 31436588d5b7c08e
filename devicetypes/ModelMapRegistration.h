// Filling the model map while devices are installed, removing the entries of
// unloaded devices, and the start-up check of the finished table.
#pragma once

#include <cstdint>

#include "devicetypes/ModelMapTable.h"

// Adds an entry for the request before the first entry of the same type name
// and level (at the end when there is none), and raises the letter's largest
// terminal count. Nothing is added on a conflict; an empty type or device
// name adds nothing and gives MODELMAP_ADDED.
int registerDeviceModelType(ModelMapTable& table, const DeviceMapRequest& request);
// Removes every entry whose device (aliases resolved) is `deviceName`; true
// when some entry went.
bool removeModelMapEntries(ModelMapTable& table, const YString& deviceName);
// Checks every group of entries of one type name and level: a level without
// level-0 group and duplicate versions are reported; the default-version
// marks are chosen again when the group has not exactly one default.
void validateModelMapTable(ModelMapTable& table);
