// The "sin" waveform: a sine, optionally damped, with a linearly ramped
// frequency, a phase, a limited number of cycles and three ways of treating
// a start delay. It answers exact values between its points.
#pragma once

#include "devices/pwls/PwlUserSpec.h"

class SinePwlUserSpec : public PwlUserSpec {
public:
  SinePwlUserSpec() : PwlUserSpec("sin") {}

  PwlUserSpec* create() const override { return new SinePwlUserSpec; }
  int parse(const YString& text, YString& error) override;
  int nextPoint(double* time, double* value) override;
  int exactValue(double t, double* value) override;
  int start(double startTime) override;
  void mark() override { marked_ = running_; }
  void restore() override { running_ = marked_; }

  double peak = 1.0;
  double offset = 0.0;
  double frequency = 0.0; // at local time zero
  double delay = 0.0;
  double phase = 0.0;     // degrees
  double shift = 0.0;     // time shift of the sine; the delay in delay mode 2
  double cycles = -1.0;   // -1: endless
  double minPoints = 13.0; // points per cycle
  double ramp = 0.0;      // the frequency at local time x is frequency + ramp * x
  double rise = 0.0;      // transition time in delay mode 1
  double damping = 0.0;
  int delayMode = 0;      // 0 hold, 1 off until the delay, 2 shifted

private:
  struct Running {
    double step = 0.0; // local time between points
    double startTime = 0.0;
    double count = 0.0; // points produced since start
    bool done = false;
  };
  double localTimeOfPoint(double n) const;
  // The sine at local time x with the frequency f there.
  double sineAt(double x, double f) const;

  Running running_;
  Running marked_;
};
