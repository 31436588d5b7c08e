// The real-time noise generator.
#include "loadservices/RealTimeNoiseGenerator.h"

#include <cmath>

namespace {

struct GeneratorState {
  std::uint32_t seed = 1;
  std::uint32_t word = 0;
  bool hasCached = false;
  double cached = 0.0;
};

// One per thread: each analysis thread draws and re-seeds its own sequence.
thread_local GeneratorState state;

} // namespace

void CKTseedRealTimeNoise(int seed) {
  state.seed = static_cast<std::uint32_t>(seed);
  state.word = 0;
  state.hasCached = false;
}

std::int32_t rtnRandomInteger() {
  // A 64-bit linear congruential step over the two words; the top 31 bits are returned.
  std::uint64_t x = (static_cast<std::uint64_t>(state.seed) << 32) | state.word;
  x = x * 6364136223846793005ULL + 1442695040888963407ULL;
  state.seed = static_cast<std::uint32_t>(x >> 32);
  state.word = static_cast<std::uint32_t>(x);
  return static_cast<std::int32_t>(x >> 33);
}

double rtnGaussian() {
  if (state.hasCached) {
    state.hasCached = false;
    return state.cached;
  }
  double u1, u2, s;
  do {
    u1 = rtnRandomInteger() * 0x1p-30 - 1.0;
    u2 = rtnRandomInteger() * 0x1p-30 - 1.0;
    s = u1 * u1 + u2 * u2;
  } while (s >= 1.0 || s == 0.0);
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  state.cached = u1 * f;
  state.hasCached = true;
  return u2 * f;
}
