// What the model map says about a device or a line kind: its model type
// names, letters, terminal counts and level.
#pragma once

#include <cstdint>
#include <list>

#include "devicetypes/ModelMapTable.h"

class DeviceDatabaseInterface;

struct DeviceTypeInfo {
  std::list<YString> typeNames; // distinct (case ignored), in the order first met
  YString letters;
  std::int32_t minTerminals = -1;
  std::int32_t maxTerminals = -1;
  std::int32_t level = -1;
};

// The entries whose device (aliases resolved) is `deviceName`: their type
// names, the letter, level and terminal counts of the first; false when none.
bool getModelTypeInfo(const ModelMapTable& table, DeviceDatabaseInterface* devices, const YString& deviceName,
                      DeviceTypeInfo& info);
// The type names of the entries of a line kind with the kind's letter and
// terminal counts; false when no entry has that kind.
bool getLineKindInfo(const ModelMapTable& table, std::int32_t kind, DeviceTypeInfo& info);
// The type names of getLineKindInfo.
bool getLineKindTypeNames(const ModelMapTable& table, std::int32_t kind, std::list<YString>& typeNames);
