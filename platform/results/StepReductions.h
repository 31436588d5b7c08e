// Reductions of one step of a result vector, its values y over its x values
// (the group's reference vector), to one value: what a measure of a waveform
// or a curve takes. Both spans have the same length, at least one point.
#pragma once

#include <complex>
#include <optional>
#include <span>

using StepX = std::span<const double>;
using StepY = std::span<const std::complex<double>>;

// The largest and smallest real part, and their difference; a NaN among
// the values gives NaN.
double vec_StepMax(StepY y);
double vec_StepMin(StepY y);
double vec_StepPeakToPeak(StepY y);

// The integral over x by the trapezoidal rule (0 for one point).
std::complex<double> vec_StepIntegral(StepX x, StepY y);
// The integral divided by the x span; over a span of zero width the mean
// of the values.
std::complex<double> vec_StepMean(StepX x, StepY y);
// The root of the mean of |y|^2, taken as `vec_StepMean` takes it.
double vec_StepRms(StepX x, StepY y);

// The value at `at`, interpolated linearly between the two points around
// it (x ascending or descending); none when `at` lies outside the x values.
std::optional<std::complex<double>> vec_StepValueAt(StepX x, StepY y, double at);

enum class CrossDirection { Either, Rise, Fall };

// The x at which the real part first crosses `level` in the direction
// given, interpolated linearly; none when it never does. A rise starts
// below the level and ends at or above it, a fall the other way round.
std::optional<double> vec_StepCrossing(StepX x, StepY y, double level, CrossDirection direction);
