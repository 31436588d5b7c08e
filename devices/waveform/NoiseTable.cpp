// The random noise waveform: a table of normally distributed values, one per
// interval, drawn at preparation and extended as the transient runs past its
// end; served as an ordinary PWL table.
#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "devices/waveform/SourceWaveform.h"

namespace {

constexpr double kMaxPoints = 134217727;

std::uint32_t secureRandom() {
  std::uint32_t r = 0;
  while (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
  }
  return r;
}

// The number of points from start to stop; 0 when it is no count a table can hold.
std::size_t pointCount(double start, double stop, double interval) {
  const double p = std::trunc((stop - start) / interval + 1);
  if (!(p >= 0) || p > static_cast<double>(std::numeric_limits<std::size_t>::max() / 4))
    return 0;
  return static_cast<std::size_t>(p);
}

// Resizes the table to `points` points; false when memory runs out.
bool grow(std::vector<double>& table, std::size_t points) {
  try {
    table.resize(2 * points);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

} // namespace

double gaussianRandom() {
  // One spare value per thread: the analyses of several run threads draw
  // without sharing it.
  thread_local double spare = 0.0;
  thread_local bool spareValid = false;
  if (spareValid) {
    spareValid = false;
    return spare;
  }
  double u1 = 0, u2 = 0, s = 0;
  do {
    u1 = 2.0 * secureRandom() / 4294967295.0 - 1;
    u2 = 2.0 * secureRandom() / 4294967295.0 - 1;
    s = u1 * u1 + u2 * u2;
  } while (s >= 1 || s == 0);
  const double w = std::sqrt(-2 * std::log(s) / s);
  spare = u1 * w;
  spareValid = true;
  return u2 * w;
}

int makeNoiseTable(Circuit* circuit, SourceWaveform& w, const char* name, double x) {
  if (!w.prepared) {
    // The user's list moves aside once, also when it is refused below, so
    // that a refused table is not tried again at every evaluation.
    w.userCoefficients.assign(w.coefficients.begin(), w.coefficients.begin() + std::min<std::size_t>(
                                                                                w.coefficients.size(), w.count));
    w.userCount = w.count;
    w.preparedKind = waveNoise;
    w.coefficients.clear();
    w.count = 0;
    w.prepared = 1;
  }
  const std::vector<double>& u = w.userCoefficients;
  const int n = w.userCount;
  const double interval = n >= 1 ? u[0] : 0.0;
  if (!(interval > 0)) {
    devif_Error(circuit, "Instance '%s': Zero or negative interval for Noise Source", name);
    return ER_GENERAL;
  }
  const double amplitude = n >= 2 ? u[1] : 0.0;
  const double start = n >= 3 ? u[2] : 0.0;
  const double limit = 2 * interval + x;
  double stop = n >= 4 ? u[3] : limit;
  if (stop == 0 || stop > limit)
    stop = limit;
  const double factor = n >= 5 ? u[4] : 0.25;
  if (start >= stop) {
    devif_Error(circuit, "Instance '%s': Start time is greater than end time for Noise Source", name);
    return ER_GENERAL;
  }

  double wanted = std::trunc((stop - start) / interval + 1) + (start != 0 ? 1 : 0);
  if (!(wanted > 0))
    wanted = start == 0 ? 1 : 2;
  const std::size_t existing = static_cast<std::size_t>(w.count / 2);
  // A table only grows.
  std::size_t points = std::max(static_cast<std::size_t>(std::min(wanted, kMaxPoints)), existing);
  if (!grow(w.coefficients, points)) {
    points = std::max(pointCount(start, limit, interval), existing);
    if (points == 0 || !grow(w.coefficients, points)) {
      devif_Error(circuit, "%s: Insufficent memory to allocate noise source", name);
      return ER_GENERAL;
    }
  }

  double* table = w.coefficients.data();
  std::size_t first = 0;
  double t = 0;
  if (existing > 0) {
    first = existing - 1; // the last point keeps its time and gets a new value
    t = table[2 * first];
  } else if (start != 0) {
    table[0] = table[1] = 0.0;
    table[2] = start;
    table[3] = 0.0;
    first = 2;
    t = start + interval;
  }
  w.count = static_cast<int>(2 * points);
  w.kind = wavePwl;
  double previous = 0;
  for (std::size_t i = first; i + 1 < points; ++i) {
    table[2 * i] = t;
    t += interval;
    const double y = amplitude * gaussianRandom();
    previous = y + (y - previous) * factor;
    table[2 * i + 1] = previous;
  }
  table[2 * (points - 1)] = t;
  table[2 * (points - 1) + 1] = 0.0;
  return OK;
}
