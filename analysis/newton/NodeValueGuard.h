// The node-value guard's scan: the first value not a number or beyond a
// limit in magnitude.
#pragma once

#include "kernel/Precision.h"

// The first of values[0] to values[n] that is not a number or whose
// magnitude exceeds limit, a number, or n + 1.
int firstValueBeyond(const Real80* values, int n, Real80 limit);
