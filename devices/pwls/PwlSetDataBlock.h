// An ordered set of PWLS blocks, asked one after another; the root of every
// waveform and the body of every repeat. The children are not owned.
#pragma once

#include <cstddef>
#include <vector>

#include "devices/pwls/PwlDataBlock.h"

class PwlSetDataBlock : public PwlDataBlock {
public:
  // Ignores a null child; a new child sends the set back to its first child.
  void append(PwlDataBlock* child);
  std::size_t childCount() const { return children_.size(); }

  bool getNextPoint(PwlPoint& point, double refTime) override;
  bool isFinished() const override { return index_ >= children_.size(); }
  void rewind() override;
  void mark() override;
  void restore() override;
  bool hasState() const override { return true; }
  int exactValue(double t, double* value) override;
  bool isPulseType() const override;

private:
  std::vector<PwlDataBlock*> children_;
  std::vector<std::size_t> statefulChildren_;
  std::size_t index_ = 0;
  PwlDataBlock* current_ = nullptr; // the child asked last; null once the set has run out
  std::size_t markedIndex_ = 0;
  PwlDataBlock* markedCurrent_ = nullptr;
};
