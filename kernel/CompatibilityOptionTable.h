// The options that the compatibility modes ("pspicecompat",
// "pspicecompatibility", "hspicecompatibility") imply once their level reaches
// a row's smallest level. The netlist reader generates ".options" lines from
// it; the run control reports the implied names among the changed options.
#pragma once

#include <array>

struct CompatibilityOptionRow {
  const char* modeOption;
  int smallestLevel;
  const char* impliedOption;
  double value;  // 0 for flag-only rows
  bool flagOnly; // the generated line names the option without a value
};

inline constexpr std::array<CompatibilityOptionRow, 15> kCompatibilityOptionTable = {{
    {"pspicecompat", 1, "icres", 0.002, false},
    {"pspicecompat", 1, "initCondMode", 2, false},
    {"pspicecompat", 1, "inhibitAttoISource", 1, false},
    {"pspicecompat", 1, "allowdivzero", 1, false},
    {"pspicecompatibility", 1, "inhibitAttoISource", 1, false},
    {"pspicecompatibility", 1, "icres", 0.002, false},
    {"pspicecompatibility", 1, "initCondMode", 2, false},
    {"pspicecompatibility", 1, "allowdivzero", 1, false},
    {"pspicecompatibility", 2, "spiceMosChargeModel", 1, false},
    {"pspicecompatibility", 2, "pspicegmin", 0, true},
    {"hspicecompatibility", 1, "mcHspice", 0, true},
    {"hspicecompatibility", 1, "TEMP", 25, false},
    {"hspicecompatibility", 1, "TNOM", 25, false},
    {"hspicecompatibility", 1, "hspiceModels", 1, false},
    {"hspicecompatibility", 1, "BJTgminMode", 1, false},
}};
