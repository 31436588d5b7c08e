// The table of unit class names and their physical-type codes.
#include "platform/support/PhysType.h"

#include "platform/support/YString.h"

namespace {

// Maps unit class names to their codes through a fixed table that sp_GetPhysTypeFromString
// searches from the top.
struct PhysTypeName {
  const char* name;
  PhysType code;
};

constexpr PhysTypeName kPhysTypeNames[] = {
    {"PT_UNKNOWN", PT_UNKNOWN}, {"PT_NONE", PT_NONE},     {"PT_VOLT", PT_VOLT},     {"PT_AMP", PT_AMP},
    {"PT_SECOND", PT_SECOND},   {"PT_HERTZ", PT_HERTZ},   {"PT_OHM", PT_OHM},       {"PT_SIEMEN", PT_SIEMEN},
    {"PT_FARAD", PT_FARAD},     {"PT_COULOMB", PT_COULOMB}, {"PT_WATT", PT_WATT},
};

} // namespace

PhysType sp_GetPhysTypeFromString(const char* name) {
  if (!name)
    return PT_UNKNOWN;
  // PT_DIGITAL has no row in the table, so looking up its name gives PT_UNKNOWN.
  for (const PhysTypeName& entry : kPhysTypeNames)
    if (sp_EqualNoCase(entry.name, name))
      return entry.code;
  return PT_UNKNOWN;
}
