// Registration of model type names and removal of a device's entries.
#include "devicetypes/ModelMapRegistration.h"

#include "devicetypes/DeviceLetterTable.h"
#include "platform/support/EngNumber.h"

// Adds entries to the model map and removes them, under the table's lock and with a new revision
// stamp after a real change. A new entry goes in front of the older ones of its name and level, so
// lookups, which take the first match, prefer the latest registration. A type name keeps the line
// kind of its first entry, and the checks run before the table is touched, so a refused request
// leaves it as it was.
int registerDeviceModelType(ModelMapTable& table, const DeviceMapRequest& request) {
  if (request.typeName.isEmpty() || request.deviceName.isEmpty())
    return MODELMAP_ADDED;
  std::lock_guard lock(table.mutex);
  std::size_t position = table.entries.size();
  std::int32_t kind = lineKindFromLetter(request.letter);
  // Both forms of "no letter" become 0, which lets the request take over the name's kind below
  // without a conflict.
  if (kind == lkNonLetter)
    kind = 0;
  // One walk finds both the first entry of the name, whose kind the name
  // keeps, and the entry of the name at the same level, which the new one goes before.
  const ModelMapEntry* firstOfName = nullptr;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const ModelMapEntry& e = table.entries[i];
    if (!e.typeName.equalsNoCase(request.typeName.view()))
      continue;
    if (!firstOfName)
      firstOfName = &e;
    if (e.level == request.level) {
      position = i;
      break;
    }
  }
  int result = MODELMAP_ADDED;
  bool kindTakenOver = false;
  if (firstOfName && firstOfName->lineKind != kind) {
    if (kind != 0)
      result = MODELMAP_KIND_CONFLICT;
    kind = firstOfName->lineKind;
    kindTakenOver = true;
  }
  if (kind != 0) {
    const DeviceLetterRow* row = findDeviceLetterRow(kind);
    // A terminal count of -1 skips the check. A failure here replaces a kind conflict found above,
    // so the caller sees the terminal result.
    if (row && request.terminalCount != -1 && request.terminalCount < row->minTerminals)
      result = kindTakenOver ? MODELMAP_TAKEN_KIND_TERMINALS : MODELMAP_TOO_FEW_TERMINALS;
  }
  if (result != MODELMAP_ADDED)
    return result;

  ModelMapEntry entry(request.typeName, request.deviceName, request.level, kind, false);
  entry.version = request.version;
  entry.isNotDefaultVersion = request.isNotDefaultVersion;
  entry.isLetterDefault = request.isLetterDefault;
  if (!request.paramDefault.isEmpty()) {
    const std::string& text = request.paramDefault.str();
    // Without '=' the whole text becomes the name, since substr takes npos as "to the end", and
    // the value is 0.
    const std::size_t equals = text.find('=');
    ParamDefault setting;
    setting.name = YString(text.substr(0, equals));
    setting.value = equals == std::string::npos ? 0.0 : sp_ConvertEngToReal(text.c_str() + equals + 1);
    entry.paramDefaults.push_back(setting);
  }
  // The insertion may move the entries, so firstOfName must not be used after it.
  table.entries.insert(table.entries.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
  table.noteChange();
  growLetterMaxTerminals(kind, request.terminalCount);
  return MODELMAP_ADDED;
}

int ModelMapTable::registerModelType(const DeviceMapRequest& request) {
  return registerDeviceModelType(*this, request);
}

bool ModelMapTable::removeDeviceTypes(const YString& deviceName) { return removeModelMapEntries(*this, deviceName); }

bool removeModelMapEntries(ModelMapTable& table, const YString& deviceName) {
  std::lock_guard lock(table.mutex);
  const std::size_t removed = std::erase_if(table.entries, [&](const ModelMapEntry& e) {
    // An alias counts as its family's first device: removing "CAP1" also removes the entries on
    // "$capacitor", removing "CAP2" does not.
    return resolveAliasName(e.internalName).equalsNoCase(deviceName.view());
  });
  // Without a removal the stamp stays, so choices drawn from the entries remain valid.
  if (removed > 0)
    table.noteChange();
  return removed > 0;
}
