// The sweep form of the optimiser: an analysis with "opt" runs once per
// trial of a Nelder-Mead search, each step's fit computed from the data of
// that step, until the search converges.
#pragma once

#include <limits>
#include <vector>

#include "analysis/multistep/SweepIterator.h"
#include "platform/support/NelderMeadContext.h"
#include "statistics/optimiser/OptimiserRun.h"

class SWEEPan;

class OptimiserSweepIterator : public SweepIterator {
public:
  OptimiserSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job);
  static YRef<SweepIterator> create(Circuit* circuit, RunContext* context, const SWEEPan& job);

  void apply(Circuit* circuit, RunContext* context) override;
  int getPointCount() override { return isFinished() ? 1 : 0; }
  void advance(Circuit* circuit, RunContext* context, bool noApply) override;
  bool isAtStartPoint() override { return index == 1; }
  bool isFinished() override { return search_->converged || failed_ || search_->limitReached(); }
  bool isLastPoint() override { return isFinished(); }
  bool isOptimiser() override { return true; }
  // "Run " and the step's number.
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "optimise"; }
  DivisionData getDivisionData(Circuit* circuit, RunContext* context) override;
  bool stepsValue(int) override { return false; }
  double getValue() override { return index; }

  // The trial applied last with the best step and fit.
  void getResults(OptimiserResults& results) const;

private:
  // Lists the message and fails the iterator's set-up.
  void refuse(Circuit* circuit, const YString& message);
  bool computeFit(RunContext* context, double& fit, YString& message) const;
  void writeReport(RunContext* context) const;

  int n_;
  std::vector<YString> names_;
  std::vector<double> currentValues_;
  std::vector<double> lowerLimits_;
  std::vector<double> upperLimits_;
  YRef<NelderMeadContext> search_;
  YString script_;
  bool failed_ = false;
  double bestFit_ = std::numeric_limits<double>::max();
  int bestStep_ = -1;
};

// The results of the circuit's current optimiser sweep; false, `results`
// untouched, when its current sweep is no optimiser.
bool CKTgetOptimiserResults(Circuit* circuit, YRef<OptimiserResults>& results);
