// The period search over the 12-point discrete Fourier transform of the last
// values: a period P puts all the energy above bin 0 into the multiples of
// bin 12 / P.
#include "runcontrol/OscillationPattern.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr int kPoints = 12;

std::array<double, kPoints> magnitudes(const double* x) {
  std::array<double, kPoints> m{};
  double scale = 0.0;
  for (int k = 0; k < kPoints; ++k)
    scale += std::fabs(x[k]);
  for (int i = 0; i < kPoints; ++i) {
    std::complex<double> sum = 0.0;
    for (int k = 0; k < kPoints; ++k)
      sum += x[k] * std::polar(1.0, 2.0 * std::numbers::pi * i * k / kPoints);
    m[i] = std::abs(sum);
    // What rounding leaves in a bin the signal does not reach is no swing.
    if (m[i] <= 1e-12 * scale)
      m[i] = 0.0;
  }
  return m;
}

} // namespace

std::string classifyOscillation(const std::vector<double>& values) {
  if (values.size() < kPoints)
    return "UNKNOWN";
  const std::array<double, kPoints> m = magnitudes(values.data() + values.size() - kPoints);
  for (const int period : {2, 3, 4, 6}) {
    const int v = kPoints / period;
    double rest = 0.0;
    for (int w = 1; w < kPoints; ++w)
      if (w % v != 0)
        rest += m[w] * m[w];
    if (rest == 0.0) {
      if (m[v] == 0.0)
        return "UNKNOWN";
      return std::to_string(period);
    }
    if (m[v] * m[v] / rest > 1e6)
      return std::to_string(period);
  }
  return "RANDOM";
}
