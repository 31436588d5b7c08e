// Lookups in a model map table: the entry of a model type name at a level and
// version, with fallbacks to the default version and to any level; the device
// it stands for; the line kind of a type name; the defaults of a type.
#pragma once

#include <cstdint>
#include <list>

#include "devicetypes/ModelMapTable.h"

class DeviceDatabaseInterface;

// How a lookup found its entry.
enum ModelLookupStatus : int {
  MODEL_LOOKUP_EXACT = 0,
  MODEL_LOOKUP_WITHOUT_VERSION = 1, // the default version of the level stands in
  MODEL_LOOKUP_WITHOUT_LEVEL = 2,   // the level has no entry; any level's default
  MODEL_LOOKUP_NOT_FOUND = 3,
};

// Index of the first entry of the type name and level (-1: any level): with
// no version the first that is the default version (else the last that is
// not); with a version the first that matches it. -1 when none.
int findModelMapEntry(const ModelMapTable& table, const YString& typeName, std::int32_t level,
                      const YString& version);
// findModelMapEntry, then without the version, then at any level without the version.
ModelLookupStatus lookupModelMapEntry(const ModelMapTable& table, const YString& typeName, std::int32_t level,
                                      const YString& version, int& index);
// The device index of the entry found (a level of -1 looks for level 0);
// MODEL_LOOKUP_NOT_FOUND also when the entry's device is not installed.
ModelLookupStatus findInstalledDevice(const ModelMapTable& table, DeviceDatabaseInterface* devices,
                                      const YString& typeName, std::int32_t level, const YString& version,
                                      int& deviceIndex);
// The internal name of the entry found (aliases not resolved); empty when none.
YString mapModelType(const ModelMapTable& table, const YString& typeName, std::int32_t level, const YString& version);
// The line kind of a model type name: lkDeviceX for "subckt", the first
// entry's kind (and its any-letter flag), else lkDeviceA when the device
// database knows a device of that name (true) or not (false).
bool lookupModelTypeKind(const ModelMapTable& table, DeviceDatabaseInterface* devices, const YString& name,
                         std::int32_t& kind, bool* anyLetter = nullptr);
// The internal name of the first letter-default entry of the kind; empty when none.
YString defaultDeviceForKind(const ModelMapTable& table, std::int32_t kind);
// The parameter defaults of the entry found (the level as given); the list
// is replaced only when an entry is found.
ModelLookupStatus getParamDefaults(const ModelMapTable& table, const YString& typeName, std::int32_t level,
                                   const YString& version, std::list<ParamDefault>& defaults);
// The device's name; empty when the index is no device.
YString getDeviceName(DeviceDatabaseInterface* devices, int deviceIndex);
