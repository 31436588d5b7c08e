// Numbers as text in engineering notation (exponent a multiple of three), as
// the event log writes times and steps.
#pragma once

#include "platform/kelvar/YString.h"

// `digits` significant digits, trailing zeros dropped: 1.5e-9 gives "1.5e-9",
// 2200 gives "2.2e3", 0 gives "0".
YString engineeringText(double value, int digits);
