// Connection rows of the storage and converter models: a single digital port
// that may be left unconnected, and a digital bus with bounds on its size.
#pragma once

#include "eventdriven/models/DigitalModelTables.h"

constexpr MIFconnInfo optionalDigitalConnection(const char* name, const char* description, MIFdirection direction) {
  return MIFconnInfo{name, description, direction, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames,
                     false, false, 0, false, 0, true};
}

// A bus of `lower` ports or more; at most `upper` when that is above 0.
constexpr MIFconnInfo digitalBusConnection(const char* name, const char* description, MIFdirection direction,
                                           int lower, int upper = 0) {
  return MIFconnInfo{name, description, direction, MIF_DIGITAL, "d", 1, kDigitalTypes, kDigitalTypeNames,
                     true, true, lower, upper > 0, upper, false};
}

// The state an initial-state parameter stands for: 0 or 1, anything else
// unknown.
constexpr int stateCode(int value) { return value == STATE_0 || value == STATE_1 ? value : STATE_U; }
