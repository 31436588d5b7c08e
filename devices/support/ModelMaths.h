// The maths routines that device model code calls out of line: the double
// natural logarithm and the binary128 wrappers of the quad-precision loads,
// each one call into its library with the arguments passed through.
#pragma once

#include "kernel/Precision.h"

double realLog(double x);

Quad quadPow(Quad x, Quad y);
// x to the power of the double y, widened exactly (not the binary128 value
// nearest y's decimal).
Quad quadPowReal(Quad x, double y);
Quad quadLog(Quad x);
Quad quadSqrt(Quad x);
Quad quadExp(Quad x);
Quad quadCos(Quad x);
Quad quadTan(Quad x);
