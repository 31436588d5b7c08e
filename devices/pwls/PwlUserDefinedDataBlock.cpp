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
