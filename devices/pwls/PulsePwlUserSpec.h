// The pulse family of waveforms: "PULSE", "PUL" (levels given
// as base and pulse value) and "TRI" (a triangle of the given duty ratio).
// One generator produces the corners of every member's pulse train.
#pragma once

#include "devices/pwls/PwlUserSpec.h"

class PulsePwlUserSpecBase : public PwlUserSpec {
public:
  using PwlUserSpec::PwlUserSpec;

  int nextPoint(double* time, double* value) override;
  int start(double startTime) override;
  void mark() override { marked_ = running_; }
  void restore() override { running_ = marked_; }
  bool isPulseType() const override { return true; }

  double idleValue = 0.0; // before the delay and after the last cycle
  double high = 1.0;
  double low = -1.0;
  double rise = 0.0;
  double fall = 0.0;
  double width = 0.0;
  double period = 0.0;
  double delay = 0.0;
  int cycles = -1; // -1: endless
  bool offUntilDelay = true;
  double initialRise = 0.0; // the first rise, from idleValue to high
  double remainder = 0.0;   // time at low at the end of a cycle

protected:
  // Settles the first rise and the time at low from the parsed values; 1
  // with a message when the parts do not fit in the period.
  int checkPeriod(YString& error);
  // The pulse parse shared by "PULSE" and "PUL".
  int parsePulse(const YString& text, YString& error);

private:
  struct Running {
    int cycleCount = 1;
    bool started = false;
    double localTime = 0.0; // time of the latest corner from the generator's zero
    int state = 0;
  };
  // The first point of a train that runs from time zero shifted by the delay.
  double phaseShiftedStart();

  Running running_;
  Running marked_;
};

class PulsePwlUserSpec : public PulsePwlUserSpecBase {
public:
  PulsePwlUserSpec() : PulsePwlUserSpecBase("PULSE") {}
  PwlUserSpec* create() const override { return new PulsePwlUserSpec; }
  int parse(const YString& text, YString& error) override { return parsePulse(text, error); }
};

class Pulse2PwlUserSpec : public PulsePwlUserSpecBase {
public:
  Pulse2PwlUserSpec() : PulsePwlUserSpecBase("PUL") {}
  PwlUserSpec* create() const override { return new Pulse2PwlUserSpec; }
  int parse(const YString& text, YString& error) override;
};

class TriangleSawPwlUserSpec : public PulsePwlUserSpecBase {
public:
  using PulsePwlUserSpecBase::PulsePwlUserSpecBase;

protected:
  int parseTriangle(const YString& text, YString& error, double defaultRatio);
};

class TrianglePwlUserSpec : public TriangleSawPwlUserSpec {
public:
  TrianglePwlUserSpec() : TriangleSawPwlUserSpec("TRI") {}
  PwlUserSpec* create() const override { return new TrianglePwlUserSpec; }
  int parse(const YString& text, YString& error) override { return parseTriangle(text, error, 0.5); }
};
