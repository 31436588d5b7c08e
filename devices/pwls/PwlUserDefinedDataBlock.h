// A PWLS block that draws its points from a waveform, started
// afresh after every rewind.
#pragma once

#include "devices/pwls/PwlDataBlock.h"

class PwlUserSpec;

class PwlUserDefinedDataBlock : public PwlDataBlock {
public:
  // The waveform is owned by the reader.
  explicit PwlUserDefinedDataBlock(PwlUserSpec* spec) : spec_(spec) {}

  bool getNextPoint(PwlPoint& point, double refTime) override;
  bool isFinished() const override { return flags_.finished; }
  void rewind() override { flags_ = Flags(); }
  void mark() override;
  void restore() override;
  bool hasState() const override { return true; }
  int exactValue(double t, double* value) override;
  bool isPulseType() const override;

private:
  // Points in a row at one time before the waveform counts as stalled: a
  // corner of zero width gives two, while a waveform whose step is lost in
  // rounding against its start time gives them forever.
  static constexpr int kMaxPointsAtOneTime = 64;
  struct Flags {
    bool finished = false;
    bool needsStart = true;
    int pointsAtLastTime = 0;
    double lastTime = 0.0;
  };
  PwlUserSpec* spec_;
  Flags flags_;
  Flags marked_;
};
