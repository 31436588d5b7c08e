// The Monte Carlo generator's state and its draws.
#include "kernel/MonteCarloGenerator.h"

#include <cmath>
#include <limits>

#include "platform/support/Random.h"

namespace {

thread_local std::uint32_t generatorWords[2] = {1, 0};
// One raw standard normal value waits here between the two halves of a pair.
thread_local bool gaussCached = false;
thread_local double gaussCache = 0.0;

// Below this many sigmas a draw inside [-1, 1] is too rare to wait for: about
// one normal value in 1,250 falls inside at this bound, and fewer below it.
constexpr double kSmallestSigmas = 1e-3;

// Two uniform numbers in the unit disc (not at its centre) and the factor
// that turns them into two independent standard normal values.
double polarPair(double* u1) {
  double u2 = 0.0;
  double s = 0.0;
  do {
    *u1 = CKTmcUniform();
    u2 = CKTmcUniform();
    s = *u1 * *u1 + u2 * u2;
  } while (s >= 1.0 || s == 0.0);
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  *u1 *= f;
  return u2 * f;
}

} // namespace

std::uint64_t CKTmcGetSeed() {
  gaussCached = false;
  return (static_cast<std::uint64_t>(generatorWords[1]) << 32) | generatorWords[0];
}

void CKTmcSetSeed(std::uint64_t seed) {
  generatorWords[0] = static_cast<std::uint32_t>(seed);
  generatorWords[1] = static_cast<std::uint32_t>(seed >> 32);
  gaussCached = false;
}

double CKTmcUniform() { return sp_Random(generatorWords) * (1.0 / 1073741824.0) - 1.0; }

double CKTmcSign() { return CKTmcUniform() >= 0.0 ? 1.0 : -1.0; }

double CKTmcNextGauss() {
  if (gaussCached) {
    gaussCached = false;
    return gaussCache;
  }
  double first = 0.0;
  const double second = polarPair(&first);
  gaussCache = first;
  gaussCached = true;
  return second;
}

double CKTmcTruncatedGauss(double sigmas) {
  if (!(sigmas >= kSmallestSigmas))
    return std::numeric_limits<double>::quiet_NaN();
  if (gaussCached) {
    gaussCached = false;
    const double g = gaussCache / sigmas;
    if (std::fabs(g) <= 1.0)
      return g;
  }
  for (;;) {
    double first = 0.0;
    const double g = polarPair(&first) / sigmas;
    gaussCache = first;
    if (std::fabs(g) <= 1.0) {
      gaussCached = true;
      return g;
    }
    gaussCached = false;
    const double h = first / sigmas;
    if (std::fabs(h) <= 1.0)
      return h;
  }
}
