// A literal point of a PWLS waveform, delivered only when its time lies after
// the reference time.
#pragma once

#include "devices/pwls/PwlDataBlock.h"

class PwlSingleDataBlock : public PwlDataBlock {
public:
  PwlSingleDataBlock(double time, double value, bool relativeTime, bool relativeValue)
      : time_(time), value_(value), relativeTime_(relativeTime), relativeValue_(relativeValue) {}

  bool getNextPoint(PwlPoint& point, double refTime) override;
  bool isFinished() const override { return true; }
  void rewind() override {}
  void mark() override {}
  void restore() override {}
  bool hasState() const override { return false; }

  bool getPoint(double* time, double* value) const;

private:
  double time_;
  double value_;
  bool relativeTime_;
  bool relativeValue_;
};
