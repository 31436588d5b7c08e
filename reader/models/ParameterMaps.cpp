// The process-wide table of parameter maps and the built-in maps.
#include "reader/models/ParameterMaps.h"

#include <map>
#include <cctype>
#include <mutex>

#include "platform/support/AutoFunc.h"

namespace {

// Keeps the process-wide table that leads from a type name and level to a parameter map. A mutex
// guards both adding and finding, and keyOf lowers the name for both, so case does not matter.
// Maps are constant and shared: one that was found stays valid after the lock is released, even if
// another replaces it in the table. The start-up hook adds the built-in maps.
struct MapKey {
  std::string lowerName;
  std::int32_t level;
  auto operator<=>(const MapKey&) const = default;
};

struct ParameterMapTable {
  std::mutex mutex;
  std::map<MapKey, std::shared_ptr<const ParameterMap>> maps;
};

ParameterMapTable& table() {
  // Built on first use, so it exists even when another static initialiser calls in early.
  static ParameterMapTable instance;
  return instance;
}

MapKey keyOf(const YString& typeName, std::int32_t level) {
  std::string lower = typeName.str();
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return {lower, level};
}

const AutoFunc kInstallParameterMaps("InitCli", installParameterMaps, "installParameterMaps");

} // namespace

void addParameterMap(std::shared_ptr<const ParameterMap> map) {
  if (!map)
    return;
  ParameterMapTable& t = table();
  std::lock_guard lock(t.mutex);
  // std::move is only a cast here; the pointer is emptied by the assignment itself, after the key
  // has been read from the map.
  t.maps[keyOf(map->typeName, map->level)] = std::move(map);
}

std::shared_ptr<const ParameterMap> findParameterMap(const YString& typeName, std::int32_t level) {
  ParameterMapTable& t = table();
  std::lock_guard lock(t.mutex);
  const auto found = t.maps.find(keyOf(typeName, level));
  return found == t.maps.end() ? nullptr : found->second;
}

void installParameterMaps(void*) {
  for (const char* type : {"nmos", "pmos"}) {
    auto map = std::make_shared<ParameterMap>();
    map->typeName = type;
    map->mappedTypeName = type;
    map->level = 7;
    map->mappedLevel = 17;
    map->parameterNames = {"cgdmax", "cgdmin", "xg1cgd", "xg2cgd", "vtcgd"};
    addParameterMap(std::move(map));
  }
}
