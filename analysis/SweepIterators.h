// The iterators of value sweeps made from a swept job: a circuit parameter,
// a device's value, the temperature and the frequency, with the set-up of
// their points from the job's stepping rule.
#pragma once

#include "analysis/SweepIterator.h"

class SWEEPan;
struct DEVinstance;

// What the value sweeps share: construction from the job and the set-up of the points.
class ValueSweepIterator : public SweepIterator {
public:
  explicit ValueSweepIterator(const SWEEPan& job);

  // Sets up the points from the job; false (the message reported) when the
  // stepping values are unusable.
  bool initialise(Circuit* circuit, RunContext* context, const SWEEPan& job);

  int countPoints() override { return 0; }
  bool stepsValue(int) override { return true; }
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  DivisionData getDivisionData(Circuit*, RunContext*) override {
    return DivisionData(divisionName(), getValue(), physType, YString());
  }

protected:
  virtual YString divisionName() = 0;
};

class ParamSweepIterator : public ValueSweepIterator {
public:
  ParamSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "parameter sweep"; }

protected:
  YString divisionName() override { return targetName; }
};

class DeviceSweepIterator : public ValueSweepIterator {
public:
  DeviceSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "device sweep"; }
  void updateTarget(Circuit* circuit) override;

  YString deviceName;
  DEVinstance* instance = nullptr;

protected:
  YString divisionName() override { return deviceName; }
};

class TempSweepIterator : public ValueSweepIterator {
public:
  TempSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "temperature sweep"; }

protected:
  YString divisionName() override { return "Temp"; }
};

class FreqSweepIterator : public ValueSweepIterator {
public:
  FreqSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly);
  void apply(Circuit* circuit, RunContext* context) override;
  YString getTypeName() override { return "frequency sweep"; }
  // Without a stepping rule: the one point at the job's own frequency.
  int countPoints() override { return 1; }

protected:
  YString divisionName() override { return "Frequency"; }
};
