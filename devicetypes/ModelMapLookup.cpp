// Model map lookups with their fallbacks.
#include "devicetypes/ModelMapLookup.h"

#include "devicetypes/LineKind.h"
#include "kernel/device/DeviceDatabaseInterface.h"

// Answers questions about a model map by walking its entries in table order. findModelMapEntry
// makes one search and lookupModelMapEntry repeats it with looser terms, its status telling which
// try succeeded. The functions that then read the entry hold the table's lock from the lookup to
// the read, because an index is valid only while the entries do not move. The mutex is recursive,
// so the inner search can lock it again. lookupModelMapEntry itself takes no lock around its
// tries.
int findModelMapEntry(const ModelMapTable& table, const YString& typeName, std::int32_t level,
                      const YString& version) {
  std::lock_guard lock(table.mutex);
  int lastNonDefault = -1;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const ModelMapEntry& e = table.entries[i];
    if (!e.typeName.equalsNoCase(typeName.view()) || (level != -1 && e.level != level))
      continue;
    if (!version.isEmpty()) {
      if (e.matchesVersion(version))
        return static_cast<int>(i);
      continue;
    }
    if (!e.isNotDefaultVersion)
      return static_cast<int>(i);
    // Overwritten on each pass, so the last non-default entry is the one left: with such entries
    // at 2 and 5 the result is 5, unless a default entry turns up anywhere in the walk.
    lastNonDefault = static_cast<int>(i);
  }
  return version.isEmpty() ? lastNonDefault : -1;
}

ModelLookupStatus lookupModelMapEntry(const ModelMapTable& table, const YString& typeName, std::int32_t level,
                                      const YString& version, int& index) {
  index = findModelMapEntry(table, typeName, level, version);
  if (index >= 0)
    return MODEL_LOOKUP_EXACT;
  // If the level has only version 4.5 and 9 is wanted, this try finds the level's default. With an
  // empty version it repeats the first search and fails the same way.
  index = findModelMapEntry(table, typeName, level, YString());
  if (index >= 0)
    return MODEL_LOOKUP_WITHOUT_VERSION;
  index = findModelMapEntry(table, typeName, -1, YString());
  if (index >= 0)
    return MODEL_LOOKUP_WITHOUT_LEVEL;
  return MODEL_LOOKUP_NOT_FOUND;
}

ModelLookupStatus findInstalledDevice(const ModelMapTable& table, DeviceDatabaseInterface* devices,
                                      const YString& typeName, std::int32_t level, const YString& version,
                                      int& deviceIndex) {
  std::lock_guard lock(table.mutex);
  int index = -1;
  // Turning -1 into 0 prefers the level-0 entry even when another level stands earlier in the
  // table; other levels are still reached through the last fallback.
  ModelLookupStatus status = lookupModelMapEntry(table, typeName, level == -1 ? 0 : level, version, index);
  deviceIndex = -1;
  if (status == MODEL_LOOKUP_NOT_FOUND)
    return status;
  // The database is asked for a real device, so "$capacitor" is looked up as "CAP1". When that
  // device is missing, no further entry is tried.
  deviceIndex = devices ? devices->findDevice(resolveAliasName(table.entries[index].internalName).c_str()) : -1;
  return deviceIndex < 0 ? MODEL_LOOKUP_NOT_FOUND : status;
}

YString mapModelType(const ModelMapTable& table, const YString& typeName, std::int32_t level, const YString& version) {
  std::lock_guard lock(table.mutex);
  int index = -1;
  if (lookupModelMapEntry(table, typeName, level == -1 ? 0 : level, version, index) == MODEL_LOOKUP_NOT_FOUND)
    return YString();
  return table.entries[index].internalName;
}

bool lookupModelTypeKind(const ModelMapTable& table, DeviceDatabaseInterface* devices, const YString& name,
                         std::int32_t& kind, bool* anyLetter) {
  if (anyLetter)
    *anyLetter = false;
  // Tested before the table, so an entry named "subckt" cannot change this kind.
  if (name.equalsNoCase("subckt")) {
    kind = lkDeviceX;
    return true;
  }
  {
    // The inner block releases the table's lock before the device database is asked.
    std::lock_guard lock(table.mutex);
    for (const ModelMapEntry& e : table.entries) {
      if (e.typeName.equalsNoCase(name.view())) {
        kind = e.lineKind;
        if (anyLetter)
          *anyLetter = e.acceptsAnyLetter;
        return true;
      }
    }
  }
  kind = lkDeviceA;
  return devices && devices->findDevice(name.c_str()) >= 0;
}

YString defaultDeviceForKind(const ModelMapTable& table, std::int32_t kind) {
  std::lock_guard lock(table.mutex);
  for (const ModelMapEntry& e : table.entries)
    if (e.lineKind == kind && e.isLetterDefault)
      return e.internalName;
  return YString();
}

ModelLookupStatus getParamDefaults(const ModelMapTable& table, const YString& typeName, std::int32_t level,
                                   const YString& version, std::list<ParamDefault>& defaults) {
  std::lock_guard lock(table.mutex);
  int index = -1;
  // Here -1 is passed on and means any level, so a match at whatever level counts as
  // MODEL_LOOKUP_EXACT.
  const ModelLookupStatus status = lookupModelMapEntry(table, typeName, level, version, index);
  if (status != MODEL_LOOKUP_NOT_FOUND)
    defaults = table.entries[index].paramDefaults;
  return status;
}

YString getDeviceName(DeviceDatabaseInterface* devices, int deviceIndex) {
  if (!devices || deviceIndex < 0 || !devices->isDevice(deviceIndex))
    return YString();
  const SPICEdev* device = devices->deviceOrNull(deviceIndex);
  return device && device->name ? YString(device->name) : YString();
}
