// Reductions of one step of a result vector to one value.
#include "platform/results/StepReductions.h"

#include <cmath>
#include <limits>

namespace {

using Complex = std::complex<double>;

template <typename Better>
double extreme(StepY y, Better better) {
  // `y` must hold at least one point: the search starts from its first value.
  double best = y[0].real();
  for (const Complex& v : y) {
    // Every ordering test against a NaN is false, so without this return a NaN after the first
    // value would be passed over unseen.
    if (std::isnan(v.real()))
      return std::numeric_limits<double>::quiet_NaN();
    if (better(v.real(), best))
      best = v.real();
  }
  return best;
}

// The mean of f(y) over x: its trapezoidal integral over the x span, or the
// plain mean of its values where the span has no width.
template <typename T, typename F>
T meanOf(StepX x, StepY y, F f) {
  const std::size_t n = y.size();
  const double span = x[n - 1] - x[0];
  T sum{};
  // A step of one point lands here too; the division by the span below could not serve it.
  if (span == 0.0) {
    for (const Complex& v : y)
      sum += f(v);
    return sum / static_cast<double>(n);
  }
  // With x descending, both the sum and the span are negative and the mean keeps its sign: values
  // 2 and 4 over x = 1, 0 give -3 / -1 = 3.
  for (std::size_t k = 1; k < n; ++k)
    sum += (f(y[k - 1]) + f(y[k])) * (0.5 * (x[k] - x[k - 1]));
  return sum / span;
}

} // namespace

double vec_StepMax(StepY y) {
  return extreme(y, [](double a, double b) { return a > b; });
}

double vec_StepMin(StepY y) {
  return extreme(y, [](double a, double b) { return a < b; });
}

double vec_StepPeakToPeak(StepY y) { return vec_StepMax(y) - vec_StepMin(y); }

Complex vec_StepIntegral(StepX x, StepY y) {
  Complex sum = 0.0;
  for (std::size_t k = 1; k < y.size(); ++k)
    sum += (y[k - 1] + y[k]) * (0.5 * (x[k] - x[k - 1]));
  return sum;
}

Complex vec_StepMean(StepX x, StepY y) {
  return meanOf<Complex>(x, y, [](Complex v) { return v; });
}

double vec_StepRms(StepX x, StepY y) {
  return std::sqrt(meanOf<double>(x, y, [](Complex v) { return std::norm(v); }));
}

std::optional<Complex> vec_StepValueAt(StepX x, StepY y, double at) {
  // One point forms no interval for the loop below, so only an exact match counts.
  if (y.size() == 1)
    return x[0] == at ? std::optional<Complex>(y[0]) : std::nullopt;
  for (std::size_t k = 1; k < y.size(); ++k) {
    const double lo = std::fmin(x[k - 1], x[k]), hi = std::fmax(x[k - 1], x[k]);
    if (!(at >= lo && at <= hi))
      continue;
    // Two points at one x would make the interpolation divide by zero; the earlier one gives the
    // value.
    if (at == x[k - 1] || x[k] == x[k - 1])
      return y[k - 1];
    if (at == x[k])
      return y[k];
    return y[k - 1] + (y[k] - y[k - 1]) * ((at - x[k - 1]) / (x[k] - x[k - 1]));
  }
  return std::nullopt;
}

std::optional<double> vec_StepCrossing(StepX x, StepY y, double level, CrossDirection direction) {
  for (std::size_t k = 1; k < y.size(); ++k) {
    const double a = y[k - 1].real(), b = y[k].real();
    // The strict test on `a` means a step that starts exactly on the level has not crossed it
    // there, and it keeps b - a from being zero below.
    const bool rises = a < level && b >= level;
    const bool falls = a > level && b <= level;
    if ((direction != CrossDirection::Fall && rises) || (direction != CrossDirection::Rise && falls))
      return x[k - 1] + (level - a) / (b - a) * (x[k] - x[k - 1]);
  }
  return std::nullopt;
}
