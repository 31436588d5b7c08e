// A literal PWLS point.
#include "devices/pwls/PwlSingleDataBlock.h"

bool PwlSingleDataBlock::getNextPoint(PwlPoint& point, double refTime) {
  point.time = relativeTime_ ? time_ + refTime : time_;
  point.value = value_;
  point.relativeTime = relativeTime_;
  point.relativeValue = relativeValue_;
  // The point is filled in even when the answer is false: "+ 2" asked at reference time 3 gives
  // time 5.
  return refTime < point.time;
}

bool PwlSingleDataBlock::getPoint(double* time, double* value) const {
  *time = time_;
  *value = value_;
  return true;
}
