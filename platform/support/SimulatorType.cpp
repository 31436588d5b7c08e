// Simulator names and their types.
#include "platform/support/SimulatorType.h"

#include <array>

#include "platform/support/YString.h"

namespace {

struct SimulatorName {
  const char* name;
  int type;
};

constexpr std::array<SimulatorName, 3> kSimulatorNames = {{
    {"quorvane", 1},
    {"tarvix", 2},
    {"spice", 3},
}};

} // namespace

int support_CrackSimulatorType(const char* name) {
  // A null name is compared as an empty string; the first row equal but for letter case decides,
  // so "TARVIX" gives 2.
  for (const SimulatorName& row : kSimulatorNames)
    if (sp_EqualNoCase(name ? name : "", row.name))
      return row.type;
  return 0;
}
