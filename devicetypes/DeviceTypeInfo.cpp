// Device and line-kind queries over a model map table.
#include "devicetypes/DeviceTypeInfo.h"

#include "kernel/InstanceTerminals.h"
#include "devicetypes/DeviceLetterTable.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// Answers queries by scanning the model map under its lock and collecting type names without
// repeats. Letters and terminal counts come from the letter table, but for a device query an
// installed device's own count replaces the maximum. Results are added to the caller's
// DeviceTypeInfo, so a fresh one is expected.
void addTypeName(DeviceTypeInfo& info, const YString& name) {
  for (const YString& known : info.typeNames)
    if (known.equalsNoCase(name.view()))
      return;
  info.typeNames.push_back(name);
}

YString letterText(std::int32_t kind) {
  const char letter = letterOfLineKind(kind);
  return letter ? YString(std::string(1, letter)) : YString();
}

} // namespace

// An empty letter text and -1 mark fields not yet set, which is how the first matching entry wins.
// Aliases are resolved for the entries only; `deviceName` is compared as given.
bool getModelTypeInfo(const ModelMapTable& table, DeviceDatabaseInterface* devices, const YString& deviceName,
                      DeviceTypeInfo& info) {
  std::lock_guard lock(table.mutex);
  bool found = false;
  for (const ModelMapEntry& e : table.entries) {
    if (!resolveAliasName(e.internalName).equalsNoCase(deviceName.view()))
      continue;
    found = true;
    addTypeName(info, e.typeName);
    if (info.letters.isEmpty())
      info.letters = letterText(e.lineKind);
    if (info.level == -1)
      info.level = e.level;
    // Entries of kind 0 give no counts, so these may come from a later entry than the letter does.
    if (e.lineKind != 0 && info.minTerminals == -1) {
      if (const DeviceLetterRow* row = findDeviceLetterRow(e.lineKind)) {
        info.minTerminals = row->minTerminals;
        info.maxTerminals = row->maxTerminals;
      }
      const int index = devices ? devices->findDevice(deviceName.c_str()) : -1;
      if (index >= 0)
        info.maxTerminals = CKTdeviceTerminalCount(devices, index);
    }
  }
  return found;
}

// The letter and counts are filled in even when no entry has the kind and the result is false.
bool getLineKindInfo(const ModelMapTable& table, std::int32_t kind, DeviceTypeInfo& info) {
  info.letters = letterText(kind);
  bool found = false;
  {
    std::lock_guard lock(table.mutex);
    for (const ModelMapEntry& e : table.entries) {
      if (e.lineKind != kind)
        continue;
      addTypeName(info, e.typeName);
      found = true;
    }
  }
  if (kind != 0)
    if (const DeviceLetterRow* row = findDeviceLetterRow(kind)) {
      info.minTerminals = row->minTerminals;
      info.maxTerminals = row->maxTerminals;
    }
  return found;
}

bool getLineKindTypeNames(const ModelMapTable& table, std::int32_t kind, std::list<YString>& typeNames) {
  DeviceTypeInfo info;
  const bool found = getLineKindInfo(table, kind, info);
  typeNames = info.typeNames;
  return found;
}
