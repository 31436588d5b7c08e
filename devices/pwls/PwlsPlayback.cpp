// PWLS playback: the three newest points, pulled from the tree as time moves
// on, the value at a time between them, and mark and restore for going back.
#include <algorithm>
#include <cfloat>
#include <limits>

#include "devices/pwls/PwlsWaveform.h"

namespace {

constexpr double kNotStarted = -1e100;
constexpr double kEnded = 1e100;
constexpr int kOutsideHistory = 5;
// Points are produced one at a time, so a waveform whose own time zero
// lies far behind the present time (a fast pulse train after literal points
// at a late time) would take astronomically many pulls to catch up, and a
// dense stream would take as long to scan. Both are bounded: the catch-up
// ends the stream, the scan gives the shortest interval seen so far.
constexpr long kMaxPulledPoints = 10'000'000;

} // namespace

void PwlsWaveform::clearHistory() {
  std::fill(std::begin(times_), std::end(times_), 0.0);
  std::fill(std::begin(values_), std::end(values_), 0.0);
  std::fill(std::begin(markedTimes_), std::end(markedTimes_), 0.0);
  std::fill(std::begin(markedValues_), std::end(markedValues_), 0.0);
  times_[0] = kNotStarted;
}

int PwlsWaveform::reset() {
  root_->rewind();
  clearHistory();
  lastQueryTime = -1.0;
  return 0;
}

int PwlsWaveform::advance(double* time, double* value) {
  const double t0 = times_[0];
  times_[0] = std::max(times_[0], 0.0);
  PwlPoint point;
  point.time = times_[0];
  // The first pull after a reset refers to time zero and keeps whatever the
  // stream delivers first; its reference lies just before zero, so that a
  // literal point written at time zero is delivered too.
  const double firstReference = t0 < 0 ? -std::numeric_limits<double>::denorm_min() : times_[0];
  bool delivered = root_->getNextPoint(point, firstReference);
  for (long skipped = 0; delivered && t0 >= 0 && point.time <= times_[0]; ++skipped)
    delivered = skipped < kMaxPulledPoints && root_->getNextPoint(point, times_[0]);
  const double newTime = delivered ? point.time : kEnded;
  const double newValue = delivered ? point.value : values_[0];
  times_[2] = times_[1];
  values_[2] = values_[1];
  times_[1] = times_[0];
  values_[1] = values_[0];
  times_[0] = newTime;
  values_[0] = newValue;
  *time = newTime * timeScale_;
  *value = newValue * valueScale_;
  return 0;
}

int PwlsWaveform::valueAt(double t, double* value) {
  int older = -1; // index of the older point of the interval
  if (times_[2] * timeScale_ <= t && t <= times_[1] * timeScale_)
    older = 2;
  else if (times_[1] * timeScale_ <= t && t <= times_[0] * timeScale_)
    older = 1;
  if (older < 0) {
    // Outside the history the newest value holds, rather than whatever the
    // caller's slot held.
    *value = values_[0] * valueScale_;
    return kOutsideHistory;
  }
  const double local = t / timeScale_;
  int code = root_->exactValue(local, value);
  if (code != pwlExactValue) {
    const double ta = times_[older];
    const double tb = times_[older - 1];
    const double va = values_[older];
    const double vb = values_[older - 1];
    *value = ta == tb ? vb : va + (local - ta) / (tb - ta) * (vb - va);
    // A waveform that has not started yet cannot answer; the straight
    // line stands in for its value.
    if (code != pwlExactNotStarted)
      code = 0;
  }
  *value *= valueScale_;
  return code;
}

void PwlsWaveform::mark() {
  std::copy(std::begin(times_), std::end(times_), markedTimes_);
  std::copy(std::begin(values_), std::end(values_), markedValues_);
  root_->mark();
}

void PwlsWaveform::restore() {
  root_->restore();
  std::copy(std::begin(markedTimes_), std::end(markedTimes_), times_);
  std::copy(std::begin(markedValues_), std::end(markedValues_), values_);
}

double PwlsWaveform::minimumInterval(double stopTime) {
  double result = DBL_MAX;
  double previous = 0.0;
  PwlPoint point;
  bool delivered = root_->getNextPoint(point, 0.0);
  for (long scanned = 0; delivered && scanned < kMaxPulledPoints && point.time * timeScale_ < stopTime; ++scanned) {
    const double d = (point.time - previous) * timeScale_;
    if (d > 0)
      result = std::min(result, d);
    previous = point.time;
    delivered = root_->getNextPoint(point, point.time);
  }
  return result;
}
