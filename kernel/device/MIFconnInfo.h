// One connection row of a code model's static description: its name, its
// direction and the port types and counts the netlist may give it.
#pragma once

#include <cstdint>

enum MIFdirection : std::int32_t { MIF_IN = 0, MIF_OUT = 1, MIF_INOUT = 2 };

struct MIFconnInfo {
  const char* name;
  const char* description;
  std::int32_t direction; // MIFdirection
  std::int32_t defaultPortType;
  const char* defaultPortTypeName;
  std::int32_t numAllowedTypes;
  const std::int32_t* allowedTypes;
  const char* const* allowedTypeNames;
  bool isArray;
  bool hasLowerBound;
  std::int32_t lowerBound;
  bool hasUpperBound;
  std::int32_t upperBound;
  bool nullAllowed;
};
