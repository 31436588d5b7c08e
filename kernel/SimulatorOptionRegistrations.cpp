// The static registration of the simulator options, in the order of the option
// table (ascending identifiers), and the classic options.
#include <array>

#include "kernel/OptionRegistry.h"
#include "kernel/OptionTable.h"

namespace {

int typeFlagsOf(OptionKind kind) {
  switch (kind) {
  case OptionKind::Flag:
    return IF_SET | IF_FLAG;
  case OptionKind::Integer:
    return IF_SET | IF_INTEGER;
  case OptionKind::Real:
    return IF_SET | IF_REAL;
  case OptionKind::Text:
    break;
  }
  return IF_SET | IF_STRING;
}

OptionDefinition definitionOf(const OptionTableRow& row) {
  OptionDefinition definition{};
  definition.keyword = row.name;
  definition.id = row.id;
  definition.type = typeFlagsOf(row.kind);
  definition.physicalType = "PT_UNKNOWN";
  if (row.kind == OptionKind::Real)
    definition.defaultValue = IFparamDefault::ofReal(row.realDefault);
  else if (row.kind == OptionKind::Text)
    setOptionDefaultText(definition, row.textDefault);
  else
    definition.defaultValue = IFparamDefault::ofInteger(row.intDefault);
  definition.givenOffset = -1;
  definition.minValue = row.lowerLimit;
  definition.maxValue = row.upperLimit;
  definition.description = "";
  definition.skipInChangedList = row.skipInChangedList;
  definition.hidden = 0;
  definition.listed = row.listed;
  return definition;
}

// The registered definitions, in table order, where the registry refers to them.
std::array<OptionDefinition, kSimulatorOptionCount> definitions;

// Fills the definitions and registers them in one step. An option that takes
// another's limits copies those of the latest earlier row of that name
// (ignoring case).
bool registerAll() {
  for (std::size_t i = 0; i < kSimulatorOptionCount; ++i) {
    OptionDefinition& definition = definitions[i] = definitionOf(kSimulatorOptions[i]);
    const char* limitsFrom = kSimulatorOptions[i].limitsFrom;
    if (!limitsFrom)
      continue;
    for (std::size_t earlier = i; earlier-- > 0;) {
      if (sp_EqualNoCase(definitions[earlier].keyword, limitsFrom)) {
        definition.minValue = definitions[earlier].minValue;
        definition.maxValue = definitions[earlier].maxValue;
        break;
      }
    }
  }
  OptionRegistry::instance().add(definitions);
  return true;
}

const bool registered = registerAll();

constexpr OptionDefinition classicOption(const char* name, int id, int type, IFparamDefault value) {
  OptionDefinition definition{};
  definition.keyword = name;
  definition.id = id;
  definition.type = type;
  definition.physicalType = "PT_UNKNOWN";
  definition.defaultValue = value;
  definition.givenOffset = 0;
  definition.description = "";
  // Ask-only options are undocumented.
  definition.listed = (type & (IF_ASK | IF_SET)) != IF_ASK;
  return definition;
}

constexpr std::array<OptionDefinition, 4> classicOptions = {
    classicOption("gmin", 1, IF_ASK | IF_SET | IF_REAL, IFparamDefault::ofReal(1e-12)),
    classicOption("diaggmin", 2, IF_ASK | IF_REAL, IFparamDefault::ofReal(0.0)),
    classicOption("iteration", 3, IF_ASK | IF_INTEGER, IFparamDefault::ofInteger(0)),
    classicOption("global_iteration", 4, IF_ASK | IF_INTEGER, IFparamDefault::ofInteger(0)),
};

} // namespace

std::span<const OptionDefinition> classicOptionDefinitions() {
  return classicOptions;
}
