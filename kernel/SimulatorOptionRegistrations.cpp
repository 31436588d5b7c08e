// The static registrations of the simulator options, one object per row of the
// option table in its (ascending identifier) order, and the classic options.
#include <array>
#include <utility>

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

template <std::size_t... I>
std::array<OptionRegistration, sizeof...(I)> registerAll(std::index_sequence<I...>) {
  return {OptionRegistration(definitions[I] = definitionOf(kSimulatorOptions[I]), kSimulatorOptions[I].limitsFrom)...};
}

const auto registrations = registerAll(std::make_index_sequence<kSimulatorOptionCount>{});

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

OptionRegistration::OptionRegistration(OptionDefinition& definition, const char* limitsFrom) {
  if (limitsFrom) {
    bool copied = false;
    OptionRegistry::instance().forEachRegistered([&](const OptionDefinition& earlier) {
      if (!copied && sp_EqualNoCase(earlier.keyword, limitsFrom)) {
        definition.minValue = earlier.minValue;
        definition.maxValue = earlier.maxValue;
        copied = true;
      }
    });
  }
  OptionRegistry::instance().add(definition);
}

std::span<const OptionDefinition> classicOptionDefinitions() {
  return classicOptions;
}
