// The model map table, the process-wide instance and the device aliases.
#include "devicetypes/ModelMapTable.h"

#include <array>

#include "devicetypes/LineKind.h"

namespace {

struct DeviceAliasRow {
  const char* aliasName;
  const char* deviceName;
};

// The capacitor models share the model type names "c" and "cap"; the family's
// first device is the one a model of those types is created on.
constexpr std::array<DeviceAliasRow, 3> DeviceAliasTable = {{
    {"$capacitor", "CAP1"},
    {"$capacitor", "CAP2"},
    {"$capacitor", "CAP3"},
}};

std::uint64_t freshRevision() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

ModelMapTable::ModelMapTable() : revision_(freshRevision()) {}

ModelMapTable::ModelMapTable(const ModelMapTable& other) : revision_(freshRevision()) {
  std::lock_guard lock(other.mutex);
  entries = other.entries;
}

void ModelMapTable::noteChange() { revision_.store(freshRevision(), std::memory_order_release); }

ModelMapTable* getModelMapTable() {
  static ModelMapTable* table = [] {
    auto* made = new ModelMapTable;
    made->entries.reserve(200);
    made->entries.emplace_back("c", "$capacitor", 0, lkDeviceC, true);
    made->entries.emplace_back("cap", "$capacitor", 0, lkDeviceC, false);
    return made;
  }();
  return table;
}

YString resolveAliasName(const YString& name) {
  for (const DeviceAliasRow& row : DeviceAliasTable)
    if (name.equalsNoCase(row.aliasName))
      return YString(row.deviceName);
  return name;
}

std::vector<YString> aliasFamilyDevices(const YString& aliasName) {
  std::vector<YString> devices;
  for (const DeviceAliasRow& row : DeviceAliasTable)
    if (aliasName.equalsNoCase(row.aliasName))
      devices.emplace_back(row.deviceName);
  return devices;
}
