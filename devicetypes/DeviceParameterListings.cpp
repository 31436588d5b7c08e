// Listing device parameters from the device database's parameter tables.
#include "devicetypes/DeviceParameterListings.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/ModelMapTable.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/EngFormat.h"

namespace {

// Walks a device's parameter tables and lists the real scalar entries whose access flags fit. The
// by-letter listing first finds the letter's device in the model map, then hands its index to
// listInstanceParameters. Several table entries may share one identifier, as aliases do, and a set
// of identifiers already met keeps repeats out. Results are appended, so `out` keeps what the
// caller had in it.
bool isListable(const IFparamInfo& p) { return p.keyword && p.isReal() && !p.isVector(); }

// The lambda takes unsigned char because std::toupper is undefined for negative values other than
// EOF.
YString upperCase(const char* keyword) {
  std::string text(keyword);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return YString(text);
}

} // namespace

bool listModelParameters(DeviceDatabaseInterface* devices, int deviceIndex, std::list<YString>& out, bool values) {
  const SPICEdev* device = devices ? devices->deviceOrNull(deviceIndex) : nullptr;
  if (!device)
    return false;
  std::set<std::int32_t> met;
  for (int i = 0; i < device->numModelParms; ++i) {
    const IFparamInfo& p = device->modelParms[i];
    // The identifier is recorded before the filters run, so when its first entry is filtered out,
    // later entries with the same identifier are skipped as well.
    if (!met.insert(p.id).second)
      continue;
    if (!isListable(p) || (p.type & IF_UNLISTED) || !p.isSetAndAsk())
      continue;
    out.push_back(values ? sp_ConvertRealToJSEng(p.defaultValue.real, 15, false) : upperCase(p.keyword));
  }
  return true;
}

bool listInstanceParameters(DeviceDatabaseInterface* devices, int deviceIndex, bool outputs, std::list<YString>& out,
                            bool includeUnlisted) {
  const SPICEdev* device = devices ? devices->deviceOrNull(deviceIndex) : nullptr;
  if (!device)
    return false;
  std::set<std::int32_t> met;
  for (int i = 0; i < device->numInstanceParms; ++i) {
    const IFparamInfo& p = device->instanceParms[i];
    if (!isListable(p) || (!includeUnlisted && (p.type & IF_UNLISTED)))
      continue;
    const bool access = outputs ? p.isAskable() && !p.isSettable() : p.isSetAndAsk();
    if (!access)
      continue;
    // Here an identifier is recorded only after its entry has passed the filters, so an unlisted
    // first keyword does not hide a listed later one.
    if (met.insert(p.id).second || includeUnlisted)
      out.push_back(upperCase(p.keyword));
  }
  return true;
}

bool listLetterDeviceParameters(const ModelMapTable& table, DeviceDatabaseInterface* devices, char letter,
                                std::int32_t level, bool outputs, std::list<YString>& out) {
  const std::int32_t kind = lineKindFromLetter(letter);
  const DeviceLetterRow* row = findDeviceLetterRow(kind);
  if (kind == lkNonLetter || !row || row->maxTerminals < 0 || !devices)
    return false;
  YString deviceName;
  {
    // The name is copied out under the lock, and the device lookup runs after its release.
    std::lock_guard lock(table.mutex);
    for (const ModelMapEntry& e : table.entries)
      if (e.lineKind == kind && (level == -1 || e.level == level)) {
        deviceName = resolveAliasName(e.internalName);
        break;
      }
  }
  if (deviceName.isEmpty())
    return false;
  const int index = devices->findDevice(deviceName.c_str());
  return index >= 0 && listInstanceParameters(devices, index, outputs, out, false);
}
