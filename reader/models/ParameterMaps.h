// Parameter maps: a model of a type name and level that gives one of certain
// parameters is read as a model of another type or level. The table is
// process-wide, filled at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/support/YString.h"

struct ParameterMap {
  YString typeName;
  YString mappedTypeName;
  std::int32_t level = -1;       // -1: models that give no LEVEL
  std::int32_t mappedLevel = -1; // -1 keeps the model's level
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> parameterNames;
};

// Adds the map (a later map of the same key replaces an earlier one).
void addParameterMap(std::shared_ptr<const ParameterMap> map);
// The map of that type name (case ignored) and level; null when none.
std::shared_ptr<const ParameterMap> findParameterMap(const YString& typeName, std::int32_t level);
// The built-in maps: level-7 MOS models that give a gate-drain capacitance
// parameter become level 17. Run from the start-up hook "InitCli".
void installParameterMaps(void*);
