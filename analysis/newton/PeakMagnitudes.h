// The running largest solution magnitude and the per-equation peaks that a
// converged point raises.
#pragma once

#include "kernel/Precision.h"

// Raises `largest` by each of solution[1] to solution[n] taken to double, as
// std::max(|v|, largest) in turn, and, with peaks, each peaks[i] to |v| rounded
// to float (capped at FLT_MAX). A value that is not a number becomes the
// largest and leaves its peak alone. Returns the new largest.
double notePeakMagnitudes(const Real80* solution, int n, double largest, float* peaks);

// The same for solution values already taken to double as
// narrowStoredToDouble takes them: values[i - 1] is equation i's, and values
// lies on a 16-byte boundary.
double notePeakMagnitudesOf(const double* values, int n, double largest, float* peaks);
