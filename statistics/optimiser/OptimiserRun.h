// One optimisation of a netlist: the Nelder-Mead search over the parameters
// of its ".optimiser" lines, the trials checked against their limits, the
// fit of each simulated trial from the goals or the fit script, and the best
// result, which the script function "GetOptimiserResults" reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/support/NelderMeadContext.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "statistics/optimiser/OptimiserSpec.h"

class Circuit;
class RunContext;

struct OptimiserResultEntry {
  YString name;
  double value = 0.0;
};

struct OptimiserResults {
  std::int64_t step = 0; // of the best result; only the sweep form writes it
  double fit = 0.0;
  bool finished = false;
  std::vector<OptimiserResultEntry> parameters;
  std::vector<OptimiserResultEntry> measures; // one per goal: its measure and measured value

  void clear() {
    parameters.clear();
    measures.clear();
  }
};

class OptimiserRun {
public:
  explicit OptimiserRun(const YRef<OptimiserSpec>& spec);

  // The search has converged, n trials in a row have failed, or the search
  // has used its trial limit.
  bool isFinished() const;
  // Whether the run ended at the trial limit without converging.
  bool stoppedAtTrialLimit() const;
  // Whether the run has finished by converging: not at its trial limit, and
  // not after as many failed trials in a row as it has parameters.
  bool converged() const;
  // Fetches the next trial; false when it lies outside the limits (it is
  // then not simulated).
  bool nextTrial();
  // A trial whose analyses did not converge.
  void penaliseTrial();
  void setTrialValue(double value);
  // The fit of the trial just simulated; false when it cannot be computed.
  bool computeFit(RunContext& context, double& fit);
  // The current state, or the best result once the run is finished; false
  // before the first successful fit.
  bool getResults(YRef<OptimiserResults>& results);
  // Defines every optimiser parameter with its trial value in a circuit
  // that is being built, before the netlist's own definitions.
  void applyParameters(Circuit* circuit) const;
  // The first parameter name that the circuit built for a trial neither
  // defines nor uses; empty when it knows them all.
  YString unknownParameter(Circuit* circuit) const;

  // The list-file line of the trial just simulated or penalised.
  void writeTrialLine(std::FILE* file) const;
  // The result: how the search ended, after how many simulated trials, the
  // best trial's fit, parameter values and measured goals.
  void writeReport(std::FILE* file) const;
  // Trials simulated so far (those outside the limits are not).
  int simulatedTrials() const { return simulatedTrials_; }

  const YString& errorMessage() const { return errorMessage_; }
  int searchParameterCount() const { return search_->parameterCount; }
  int failedTrials() const { return failedTrials_; }
  const std::vector<double>& currentValues() const { return currentValues_; }

private:
  void fillResults(OptimiserResults& results) const;

  YRef<NelderMeadContext> search_;
  std::vector<YString> names_;
  YString script_;
  YString errorMessage_;
  std::vector<double> currentValues_;
  std::vector<double> lowerLimits_;
  std::vector<double> upperLimits_;
  std::vector<double> measuredValues_;
  std::vector<OptimiserGoal> goals_;
  int failedTrials_ = 0;
  int simulatedTrials_ = 0;
  int bestTrial_ = 0;
  bool lastFitOk_ = false;
  double lastFit_ = 0.0;
  double bestFit_ = std::numeric_limits<double>::max();
  YRef<OptimiserResults> bestResults_;
};
