// The netlist form of the optimiser: the run loop asks for a trial, builds
// and simulates the circuit with it, and hands back its fit.
#include "statistics/optimiser/OptimiserRun.h"

#include "analysis/job/RunContext.h"
#include "kernel/expr/ProvisionalConstant.h"
#include "kernel/expr/VariableContext.h"
#include "platform/support/BoxedText.h"

namespace {

// The value of a trial that is not simulated or that failed.
constexpr double kPenalty = 1e100;

} // namespace

// The spec must have been scanned before: its start and second values, one per parameter, seed the
// search. Names, limits and goals are copied, so nextTrial and computeFit work without the spec.
OptimiserRun::OptimiserRun(const YRef<OptimiserSpec>& spec)
    : search_(new NelderMeadContext(spec->parameterCount(), 0.01, spec->startValues.data(),
                                    spec->secondValues.data())),
      script_(spec->script), currentValues_(spec->parameters.size(), 0.0), goals_(spec->goals),
      bestResults_(YRef<OptimiserResults>::make()) {
  for (int i = 0; i < search_->parameterCount; ++i)
    names_.push_back(spec->parameterName(i));
  for (const OptimiserParam& parameter : spec->parameters) {
    lowerLimits_.push_back(parameter.lowerLimit);
    upperLimits_.push_back(parameter.upperLimit);
  }
}

// Failures count in a row, since setTrialValue clears them: with three parameters, two failures, a
// success and two more failures do not end the run, but three together do.
bool OptimiserRun::isFinished() const {
  return failedTrials_ >= search_->parameterCount || search_->converged || search_->limitReached();
}

bool OptimiserRun::stoppedAtTrialLimit() const {
  return search_->limitReached() && !search_->converged && failedTrials_ < search_->parameterCount;
}

bool OptimiserRun::converged() const {
  return isFinished() && !stoppedAtTrialLimit() && failedTrials_ < search_->parameterCount;
}

bool OptimiserRun::nextTrial() {
  const double* trial = search_->getNextTrial();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // The search's array counts from one, so parameter i sits at i + 1. Values are stored as they
    // pass, so currentValues_ is sure to hold one whole trial when the method returns true.
    const double x = trial[i + 1];
    if (x < lowerLimits_[i] || x > upperLimits_[i])
      return false;
    currentValues_[i] = x;
  }
  return true;
}

// Counts the trial itself, as computeFit does, so a trial must go through one of the two, or it is
// counted twice. The huge value makes the minimising search turn away from this point.
void OptimiserRun::penaliseTrial() {
  simulatedTrials_ += 1;
  failedTrials_ += 1;
  search_->trialValue = kPenalty;
}

void OptimiserRun::setTrialValue(double value) {
  failedTrials_ = 0;
  search_->trialValue = value;
}

bool OptimiserRun::computeFit(RunContext& context, double& fit) {
  simulatedTrials_ += 1;
  bool ok = true;
  double sum = 0.0;
  if (!script_.isEmpty()) {
    ok = evaluateFitScript(script_, context.sourceName, sum, errorMessage_);
    if (!ok && errorMessage_.isEmpty())
      errorMessage_ = YString("Fit script '" + script_.str() + "' gives no value");
  } else {
    // Reset first, so that goals after one that fails show 0 and not the value of an earlier
    // trial.
    measuredValues_.assign(goals_.size(), 0.0);
    for (std::size_t i = 0; i < goals_.size() && ok; ++i) {
      double contribution = 0.0;
      ok = goals_[i].evaluate(context, 0, contribution, measuredValues_[i], &errorMessage_);
      sum += contribution;
    }
  }
  if (ok)
    fit = sum;
  lastFitOk_ = ok;
  if (ok)
    lastFit_ = sum;
  // A tie keeps the earlier trial, and a NaN from the script fails the comparison, so it cannot
  // become the best.
  if (lastFitOk_ && bestFit_ > lastFit_) {
    bestFit_ = lastFit_;
    bestTrial_ = simulatedTrials_;
    // fillResults appends, so without the clearing the former best's entries would stay in front.
    bestResults_->clear();
    fillResults(*bestResults_);
  }
  return ok;
}

bool OptimiserRun::getResults(YRef<OptimiserResults>& results) {
  if (!lastFitOk_)
    return false;
  // A finished run hands out bestResults_ itself, not a copy. Before that the caller's own object
  // is filled, which must exist and hold no entries, because fillResults appends.
  if (isFinished()) {
    results = bestResults_;
    bestResults_->finished = converged();
    return true;
  }
  fillResults(*results);
  return true;
}

void OptimiserRun::fillResults(OptimiserResults& results) const {
  results.fit = lastFit_;
  results.finished = false;
  for (std::size_t i = 0; i < names_.size(); ++i)
    results.parameters.push_back({names_[i], currentValues_[i]});
  // With a fit script measuredValues_ stays empty, and each goal is listed with 0.
  for (std::size_t i = 0; i < goals_.size(); ++i)
    results.measures.push_back({goals_[i].measure, i < measuredValues_.size() ? measuredValues_[i] : 0.0});
}

// currentValues_ starts as zeros, so nextTrial must have accepted a trial first.
void OptimiserRun::applyParameters(Circuit* circuit) const {
  if (!circuit)
    return;
  for (std::size_t i = 0; i < names_.size(); ++i)
    CKTdefineOptimiserParam(circuit, names_[i], currentValues_[i]);
}

YString OptimiserRun::unknownParameter(Circuit* circuit) const {
  for (const YString& name : names_)
    if (CKTparamUnknownToCircuit(circuit, name))
      return name;
  return YString();
}

void OptimiserRun::writeTrialLine(std::FILE* file) const {
  if (!file)
    return;
  std::fprintf(file, "Optimiser trial %d:", simulatedTrials_);
  for (std::size_t i = 0; i < names_.size(); ++i)
    std::fprintf(file, " %s=%g", names_[i].c_str(), currentValues_[i]);
  // The count tells how this trial ended once penaliseTrial or setTrialValue has dealt with it, so
  // the line is written after them.
  if (failedTrials_ > 0)
    std::fputs(", no convergence\n", file);
  else
    std::fprintf(file, ", fit=%g\n", lastFit_);
}

void OptimiserRun::writeReport(std::FILE* file) const {
  if (!file)
    return;
  sp_PrintBoxedText(file, "Optimiser Results", 80);
  if (converged())
    std::fprintf(file, "Converged after %d trials\n", simulatedTrials_);
  else if (stoppedAtTrialLimit())
    std::fprintf(file, "Stopped at the trial limit without converging, after %d trials\n", simulatedTrials_);
  else
    std::fprintf(file, "Stopped after %d failed trials in a row, after %d trials\n", failedTrials_, simulatedTrials_);
  // Trials are counted from 1, so 0 means that no fit has become the best.
  if (bestTrial_ == 0) {
    std::fputs("No trial could be valued\n", file);
    return;
  }
  std::fprintf(file, "Best result: trial %d, fit=%g\n\n", bestTrial_, bestFit_);
  std::fputs("Parameter values:\n", file);
  for (const OptimiserResultEntry& entry : bestResults_->parameters)
    std::fprintf(file, "%s=%g\n", entry.name.c_str(), entry.value);
  if (!bestResults_->measures.empty())
    std::fputs("\nGoal values:\n", file);
  for (const OptimiserResultEntry& entry : bestResults_->measures)
    std::fprintf(file, "%s=%g\n", entry.name.c_str(), entry.value);
}
