// The controlled oscillator's frequency law and phase advance.
#include "eventdriven/models/OscillatorFrequency.h"

#include <algorithm>

namespace {

// Evaluates a piecewise-linear frequency law and integrates it over a control move.
// oscPhaseAdvance orders the two control values, gets the limited frequency at each from
// oscFrequency and uses oscSegment to find the points between them. No state is kept between
// calls.
double line(double c0, double f0, double c1, double f1, double u) {
  // Two points at the same control value would divide by zero, so the first one's frequency
  // stands.
  return c1 == c0 ? f0 : f0 + (f1 - f0) * (u - c0) / (c1 - c0);
}

} // namespace

double oscFrequency(const double* c, const double* f, int n, double u, double minStep) {
  double result = 0.0;
  if (u <= c[0]) {
    result = line(c[0], f[0], c[1], f[1], u);
  } else if (u >= c[n - 1]) {
    result = line(c[n - 2], f[n - 2], c[n - 1], f[n - 1], u);
  } else {
    for (int k = 0; k + 1 < n; ++k)
      if (c[k] <= u && u < c[k + 1]) {
        result = line(c[k], f[k], c[k + 1], f[k + 1], u);
        break;
      }
  }
  if (minStep > 0.0)
    result = std::min(result, 1.0 / minStep);
  return result;
}

int oscSegment(const double* c, int n, double u) {
  if (u < c[0])
    return 0;
  if (u >= c[n - 1])
    return n;
  for (int k = 0; k + 1 < n; ++k)
    if (c[k] <= u && u < c[k + 1])
      return k + 1;
  return 0;
}

double oscPhaseAdvance(const double* c, const double* f, int n, double uOld, double u, double dt, double minStep) {
  const double uLo = std::min(uOld, u), uHi = std::max(uOld, u);
  const double fLo = std::max(0.0, oscFrequency(c, f, n, uLo, minStep));
  const double fHi = std::max(0.0, oscFrequency(c, f, n, uHi, minStep));
  const int kLo = oscSegment(c, n, uLo), kHi = oscSegment(c, n, uHi);
  // Control points that do not increase give no ordered path between the
  // two values: the trapezoid of the ends then stands for the mean.
  if (kLo >= kHi || !(uHi > uLo))
    return dt * (fLo + fHi) / 2;
  // Sums doubled trapezoid areas, halved at the return. With c = 0, 1, 2 and f = 10, 20, 40, a
  // move from 0.5 to 1.5 gives 0.5 * 35 + 0.5 * 50 = 42.5, a mean of 21.25.
  double sum = (c[kLo] - uLo) * (fLo + f[kLo]);
  for (int k = kLo; k <= kHi - 2; ++k)
    sum += (f[k] + f[k + 1]) * (c[k + 1] - c[k]);
  sum += (uHi - c[kHi - 1]) * (fHi + f[kHi - 1]);
  return dt * sum / (2 * (uHi - uLo));
}
