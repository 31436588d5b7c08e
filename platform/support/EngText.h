// Numbers written in engineering notation with a scale suffix, so that the
// netlist's number reader reads them back ("1k", "2.5u", "10f").
#pragma once

#include "platform/support/YString.h"

// `digits` significant digits; a suffix f p n u m k Meg G T for values from
// 1e-15 up to below 1e15, plain "%g" form outside that range and for 0.
YString sp_ConvertRealToJSEng(double value, int digits);
