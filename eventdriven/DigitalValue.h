// The twelve-state value of a digital node (a state 0, 1 or unknown and a
// strength strong, resistive, high impedance or undetermined) and what the
// engine does with values: resolve several drivers, invert, compare, name
// and plot them.
#pragma once

#include <cstdint>

enum DigitalState : std::int32_t { STATE_0 = 0, STATE_1 = 1, STATE_U = 2 };
enum DigitalStrength : std::int32_t { STRENGTH_S = 0, STRENGTH_R = 1, STRENGTH_Z = 2, STRENGTH_U = 3 };

struct DigitalValue {
  std::int32_t state = STATE_0;
  std::int32_t strength = STRENGTH_U; // a node starts as "0u"

  friend bool operator==(const DigitalValue&, const DigitalValue&) = default;
};

// The value that several drivers give a node together; one driver gives its
// own value. `count` is at least 1.
DigitalValue digitalResolve(const DigitalValue* drivers, int count);
// 0 and 1 swap; the unknown state and the strength stay.
void digitalInvert(DigitalValue& value);
// The two-letter name ("0s" ... "Uu"), "??" for a value out of range.
const char* digitalName(const DigitalValue& value);
// The value a plot shows: the state as 0, 1 or 0.5 (-1 out of range).
double digitalPlotValue(const DigitalValue& value);
