// The partner edition's part lists for the two "From Orlant Library" menus:
// per part its category path, name and symbol. The lists are the partner's
// to supply and none has been supplied to this build, so the menus hold no
// parts yet; the script's form does not depend on them.
#pragma once

#include <array>

#include "scriptlib/MenuScript.h"

// The companion simulator's menu: categories "DC-DC Switching Controllers",
// "DC-DC Switching Converters" and "DC-DC Switching Modules" with their
// subgroups, and "Sources and Loads".
inline constexpr std::array<MenuPart, 0> kTarvixParts{};
// The main simulator's menu: "Analog switches", "Comparators", "Counters",
// "Drivers", "LED Drivers", "Miscellaneous", "Op-amps", "PSU Controllers"
// and "Voltage References".
inline constexpr std::array<MenuPart, 0> kQuorvaneParts{};
