// The sweep iterators of statistical runs: Monte Carlo (every step draws
// every random variable afresh) and sensitivity (a nominal step, then one
// step per random variable, which alone takes its deviation).
#pragma once

#include "analysis/multistep/SweepIterators.h"

// The runs are counted from 1; the job's "monte" value is their number,
// whatever start, stop or step the job's analysis gives.
class MonteSweepIterator : public ValueSweepIterator {
public:
  MonteSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job);
  void apply(Circuit*, RunContext*) override {}
  int countPoints() override { return runs_; }
  bool stepsValue(int) override { return false; }
  double getValue() override { return index + 1; }
  double getStepSize() override { return 0.0; }
  // "Run " and the run's number.
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "Monte Carlo"; }
  int getRunKind() override { return 2; }
  bool isMonteCarlo() override { return true; }

protected:
  YString divisionName() override { return "Run"; }

private:
  int runs_;
};

// Its steps come from the random-variable table, which the job's set-up
// fills after construction: they are counted when the job is prepared.
class SensitivitySweepIterator : public ValueSweepIterator {
public:
  explicit SensitivitySweepIterator(const SWEEPan& job);
  void apply(Circuit*, RunContext*) override {}
  void prepare(Circuit* circuit, RunContext* context, JOB* job) override;
  int countPoints() override { return stepCount_; }
  bool stepsValue(int) override { return false; }
  double getValue() override { return index; }
  // The case number of the step.
  double getDisplayValue(Circuit* circuit) override;
  // The variable's name, then ";Case " and the case number.
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "sensitivity"; }
  DivisionData getDivisionData(Circuit* circuit, RunContext* context) override;
  double getStepSize() override { return 0.0; }
  bool isSensitivity() override { return true; }

protected:
  YString divisionName() override { return "case"; }

private:
  SweepStepping stepping_;
  int stepCount_ = 0;
};
