// Builds a digital model's two parameter tables from its rows.
#include "eventdriven/models/DigitalModelTables.h"

namespace {

// Turns each parameter row into a netlist entry and a model-function entry, pushed in the same
// pass so that one index finds a parameter in both tables; a value type the switch does not list
// takes the code for reals.
std::int32_t netlistType(std::int32_t valueType) {
  switch (valueType) {
  case MIF_BOOLEAN:
    return 0x3001;
  case MIF_INTEGER:
    return 0x3002;
  case MIF_STRING:
    return 0x3020;
  default:
    return 0x3004;
  }
}

} // namespace

DigitalParamTables::DigitalParamTables(std::initializer_list<DigitalParamRow> rows) {
  std::int32_t id = 0;
  for (const DigitalParamRow& row : rows) {
    // Non-real defaults are cut to an integer, so a boolean's 1.0 becomes 1.
    const IFparamDefault netlistDefault = row.valueType == MIF_REAL ? IFparamDefault::ofReal(row.real)
                                                                    : IFparamDefault::ofInteger(static_cast<int>(row.real));
    netlist.push_back(IFparamInfo{row.name, id++, netlistType(row.valueType), "PT_UNKNOWN", netlistDefault, -1, 0.0,
                                  0.0, row.description});
    model.push_back(MIFparamInfo{row.name, row.description, row.valueType, 1, static_cast<std::int32_t>(row.real),
                                 static_cast<std::int32_t>(row.real), row.real, {}, row.string, 0, 0, 1});
  }
}
