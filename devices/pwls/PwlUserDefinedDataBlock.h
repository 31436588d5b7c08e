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
  struct Flags {
    bool finished = false;
    bool needsStart = true;
  };
  PwlUserSpec* spec_;
  Flags flags_;
  Flags marked_;
};
