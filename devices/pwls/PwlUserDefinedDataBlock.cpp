// A PWLS block driven by a waveform.
#include "devices/pwls/PwlUserDefinedDataBlock.h"

#include "devices/pwls/PwlUserSpec.h"
#include "devices/pwls/PwlsCodes.h"

bool PwlUserDefinedDataBlock::getNextPoint(PwlPoint& point, double) {
  if (flags_.needsStart) {
    spec_->start(point.time);
    flags_.needsStart = false;
  }
  point.relativeTime = false;
  point.relativeValue = false;
  // The waveform's points are not compared with the reference time
  // here; the playback skips those that are not after its current time.
  const int code = spec_->nextPoint(&point.time, &point.value);
  if (code == pwlsEnd || code == pwlExactEnded) {
    flags_.finished = true;
    return false;
  }
  // A waveform that no longer moves forward in time ends there, holding its
  // last delivered value, instead of being pulled without end.
  if (flags_.pointsAtLastTime > 0 && point.time <= flags_.lastTime) {
    if (++flags_.pointsAtLastTime > kMaxPointsAtOneTime) {
      flags_.finished = true;
      return false;
    }
  } else {
    flags_.pointsAtLastTime = 1;
    flags_.lastTime = point.time;
  }
  return true;
}

void PwlUserDefinedDataBlock::mark() {
  spec_->mark();
  marked_ = flags_;
}

void PwlUserDefinedDataBlock::restore() {
  flags_ = marked_;
  spec_->restore();
}

int PwlUserDefinedDataBlock::exactValue(double t, double* value) {
  if (flags_.needsStart)
    return pwlExactNotStarted;
  if (flags_.finished && t > 0.0)
    return pwlExactEnded;
  return spec_->exactValue(t, value);
}

bool PwlUserDefinedDataBlock::isPulseType() const { return spec_->isPulseType(); }
