// Counted and endless repeats of a PWLS body.
#include "devices/pwls/PwlRepeatDataBlock.h"

bool PwlPassRepeatDataBlock::getNextPoint(PwlPoint& point, double refTime) {
  if (anchor_.base == -1.0) {
    anchor_.base = point.time; // local zero of the first pass
    point.time = 0.0;
  } else if (point.time != 0.0) {
    point.time -= anchor_.base; // a time of exactly 0 is already local
  }
  // The passes run as a loop: a pass that yields nothing moves on at once.
  while (passesLeft()) {
    if (body_.getNextPoint(point, refTime - anchor_.base)) {
      point.time += anchor_.base;
      anchor_.lastEnd = point.time;
      anchor_.deliveredInPass = true;
      return true;
    }
    const bool progressed = anchor_.deliveredInPass && anchor_.lastEnd > anchor_.base;
    body_.rewind();
    passCompleted(!progressed);
    anchor_.base = anchor_.lastEnd;
    anchor_.deliveredInPass = false;
    point.time = 0.0;
  }
  return false;
}

void PwlPassRepeatDataBlock::rewind() {
  rewindPasses();
  anchor_ = Anchor();
  body_.rewind();
}

void PwlPassRepeatDataBlock::mark() {
  body_.mark();
  markPasses();
  marked_ = anchor_;
}

void PwlPassRepeatDataBlock::restore() {
  restorePasses();
  anchor_ = marked_;
  body_.restore();
}

int PwlPassRepeatDataBlock::exactValue(double t, double* value) { return body_.exactValue(t - anchor_.base, value); }
