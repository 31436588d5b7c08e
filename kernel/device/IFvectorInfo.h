// One output vector that a device type writes itself, as a whole: its name
// in the result group and the name of its unit ("V", "A", "Hz" ...).
#pragma once

#include "platform/support/YString.h"

struct IFvectorInfo {
  YString name;
  YString unit;
};
