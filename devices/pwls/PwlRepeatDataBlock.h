// Repeats of a PWLS body: counted (REPEAT FOR n) and endless (REPEAT FOREVER).
// Each pass starts where the last point of the previous pass ended. A pass
// that does not move time forward ends the repeat: every later pass would
// deliver the same points at the same times, so an endless repeat of such a
// body would otherwise never yield its next point.
#pragma once

#include "devices/pwls/PwlSetDataBlock.h"

class PwlPassRepeatDataBlock : public PwlDataBlock {
public:
  void append(PwlDataBlock* child) { body_.append(child); }

  bool getNextPoint(PwlPoint& point, double refTime) override;
  void rewind() override;
  void mark() override;
  void restore() override;
  bool hasState() const override { return true; }
  int exactValue(double t, double* value) override;

protected:
  virtual bool passesLeft() const = 0;
  // One pass is over; `last` ends the repeat.
  virtual void passCompleted(bool last) = 0;
  virtual void rewindPasses() = 0;
  virtual void markPasses() = 0;
  virtual void restorePasses() = 0;

private:
  struct Anchor {
    double base = -1.0;   // absolute time of the body's local zero; -1 means not yet anchored
    double lastEnd = 0.0; // time of the last point delivered
    bool deliveredInPass = false;
  };
  PwlSetDataBlock body_;
  Anchor anchor_;
  Anchor marked_;
};

class PwlRepeatDataBlock : public PwlPassRepeatDataBlock {
public:
  explicit PwlRepeatDataBlock(int count) : count_(count) {}
  bool isFinished() const override { return iteration_ >= count_; }

protected:
  bool passesLeft() const override { return iteration_ < count_; }
  void passCompleted(bool last) override { iteration_ = last ? count_ : iteration_ + 1; }
  void rewindPasses() override { iteration_ = 0; }
  void markPasses() override { markedIteration_ = iteration_; }
  void restorePasses() override { iteration_ = markedIteration_; }

private:
  int count_;
  int iteration_ = 0;
  int markedIteration_ = 0;
};

class PwlInfiniteRepeatDataBlock : public PwlPassRepeatDataBlock {
public:
  bool isFinished() const override { return ended_; }

protected:
  bool passesLeft() const override { return !ended_; }
  void passCompleted(bool last) override { ended_ = last; }
  void rewindPasses() override { ended_ = false; }
  void markPasses() override { markedEnded_ = ended_; }
  void restorePasses() override { ended_ = markedEnded_; }

private:
  bool ended_ = false;
  bool markedEnded_ = false;
};
