// The optimiser's sweep: step 1 simulates the circuit's own parameter
// values; every advance values the step just simulated, asks the search for
// the next trial within the limits and applies it, until convergence.
#include "statistics/optimiser/OptimiserSweepIterator.h"

#include <algorithm>

#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/RunContext.h"
#include "analysis/swept/SweepJob.h"
#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/ProvisionalConstant.h"
#include "kernel/expr/VariableContext.h"
#include "platform/support/BoxedText.h"

namespace {

// Runs the search as a sweep inside one job. The constructor checks the parameters and starts the
// search at the circuit's own values; each advance grades the step just simulated, passes the fit
// to search_ and moves to the next trial. apply writes currentValues_ into the circuit, so these
// must be set before it is called. bestStep_ and bestFit_ follow the best step for the report and
// for CKTgetOptimiserResults.
constexpr double kPenalty = 1e100;

// The job's limit list, one entry per parameter at least.
std::vector<double> limitsOf(const YVector<double>& given, int n, double missing) {
  std::vector<double> limits(given.begin(), given.end());
  // A short list is filled up, since limits are indexed by parameter: with n = 3, a single upper
  // limit of 2 becomes 2, 1e100, 1e100.
  if (static_cast<int>(limits.size()) < n)
    limits.resize(static_cast<std::size_t>(n), missing);
  return limits;
}

} // namespace

OptimiserSweepIterator::OptimiserSweepIterator(Circuit* circuit, RunContext*, const SWEEPan& job)
    : n_(static_cast<int>(job.optParams.size())), names_(job.optParams.begin(), job.optParams.end()),
      currentValues_(static_cast<std::size_t>(n_), 0.0), lowerLimits_(limitsOf(job.optMinValues, n_, -kPenalty)),
      upperLimits_(limitsOf(job.optMaxValues, n_, kPenalty)), script_(job.optScript) {
  sweepType = job.sweepType;
  writeDcop = job.writeDcop;
  singleStep = job.single;
  outFile = job.outFile;
  index = 1;
  startIndex = 1;
  std::vector<double> start(static_cast<std::size_t>(n_), 0.0);
  std::vector<double> second(static_cast<std::size_t>(n_), 0.0);
  // refuse records the failure and returns here, so the constructor goes on and reports each bad
  // parameter, not just the first.
  if (n_ == 0)
    refuse(circuit, YString("no parameters to optimise (optparams)"));
  for (int i = 0; i < n_; ++i) {
    const auto k = static_cast<std::size_t>(i);
    CKTmarkParamVarying(circuit, names_[k].c_str());
    double value = 0.0;
    if (CKTgetParamValue(circuit, names_[k].c_str(), &value) != OK || CKTparamUnknownToCircuit(circuit, names_[k]))
      refuse(circuit, YString("'" + names_[k].str() + "' (optparams) is not a parameter of the circuit"));
    if (const YString problem = optimiserLimitsProblem(names_[k], lowerLimits_[k], upperLimits_[k]);
        !problem.isEmpty())
      refuse(circuit, problem);
    // Step 1 simulates these same values, so the first fit that advance passes on belongs to the
    // search's start point.
    start[k] = value;
    // Has to differ from the start: 50 gives 60, and 0 gives 0.01.
    second[k] = value == 0.0 ? 0.01 : value * 1.2;
  }
  search_ = YRef<NelderMeadContext>(new NelderMeadContext(n_, 0.01, start.data(), second.data()));
}

void OptimiserSweepIterator::refuse(Circuit* circuit, const YString& message) {
  CKTwriteError(circuit, "Optimisation analysis failed: %s", message);
  status = ER_GENERAL;
  failed_ = true;
}

YRef<SweepIterator> OptimiserSweepIterator::create(Circuit* circuit, RunContext* context, const SWEEPan& job) {
  return YRef<SweepIterator>(new OptimiserSweepIterator(circuit, context, job));
}

void OptimiserSweepIterator::apply(Circuit* circuit, RunContext*) {
  for (std::size_t i = 0; i < names_.size(); ++i)
    CKTsetParamValue(circuit, names_[i].c_str(), currentValues_[i]);
}

bool OptimiserSweepIterator::computeFit(RunContext* context, double& fit, YString& message) const {
  if (!script_.isEmpty()) {
    if (evaluateFitScript(script_, context ? context->sourceName : YString(), fit, message))
      return true;
    message = YString("Script error: " +
                      (message.isEmpty() ? "fit script '" + script_.str() + "' gives no value" : message.str()));
    return false;
  }
  double sum = 0.0;
  if (context && context->optimiserSpec)
    for (const OptimiserGoal& goal : context->optimiserSpec->goals) {
      double contribution = 0.0;
      double value = 0.0;
      // Mode 1 restricts the measure to the step just simulated, where mode 0 would take in the
      // earlier steps too. One goal without a value fails the whole fit.
      if (!goal.evaluate(*context, 1, contribution, value, &message))
        return false;
      sum += contribution;
    }
  fit = sum;
  return true;
}

void OptimiserSweepIterator::advance(Circuit* circuit, RunContext* context, bool) {
  // Flushed first, because the fit is read from the stored results.
  if (circuit->currentJob)
    outputFlushVectors(circuit->currentJob->runDesc);
  double fit = 0.0;
  YString message;
  if (!computeFit(context, fit, message)) {
    failed_ = true;
    CKTwriteError(circuit, "Optimisation analysis failed: %s", message);
    return;
  }
  // index still names the step just simulated; a tie keeps the earlier step.
  if (fit < bestFit_) {
    bestFit_ = fit;
    bestStep_ = index;
  }
  // Has to be set before getNextTrial, which chooses the next point by it.
  search_->trialValue = fit;
  const double* trial = nullptr;
  // Trials outside the limits are penalised and replaced at once, without a simulation or a step
  // number of their own.
  while (!isFinished()) {
    trial = search_->getNextTrial() + 1;
    bool inside = true;
    for (int i = 0; i < n_ && inside; ++i) {
      const auto k = static_cast<std::size_t>(i);
      // Written so that a NaN fails the test and counts as outside.
      inside = lowerLimits_[k] <= trial[i] && trial[i] <= upperLimits_[k];
    }
    if (inside)
      break;
    search_->trialValue = kPenalty;
  }
  // The loop may have ended without a usable trial: the pointer is null if the loop did not run,
  // and the search can finish while giving out its last one. So this return must come before the
  // copy.
  if (isFinished()) {
    if (search_->limitReached() && !search_->converged)
      CKTwriteWarning(circuit, "Optimiser stopped after %d trials without converging", search_->trialCount());
    writeReport(context);
    return;
  }
  std::copy(trial, trial + n_, currentValues_.begin());
  index += 1;
  apply(circuit, context);
}

void OptimiserSweepIterator::writeReport(RunContext* context) const {
  std::FILE* file = context ? context->listFile : nullptr;
  if (!file)
    return;
  sp_PrintBoxedText(file, "Optimiser Results", 80);
  std::fprintf(file, "Best result: step %d, fit=%g\n\n", bestStep_, bestFit_);
  std::fputs("Parameter values:\n", file);
  // These count from 0, unlike the trial array, whose first element advance skips.
  const double* best = search_->getBestValues();
  for (std::size_t i = 0; i < names_.size(); ++i)
    std::fprintf(file, "%s=%g\n", names_[i].c_str(), best[i]);
}

YString OptimiserSweepIterator::describeStep(Circuit*, RunContext*, int) {
  YString text("Run ");
  text += YString(getValue()).view();
  return text;
}

DivisionData OptimiserSweepIterator::getDivisionData(Circuit*, RunContext*) {
  return DivisionData("Run", getValue(), 1, YString());
}

void OptimiserSweepIterator::getResults(OptimiserResults& results) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    results.parameters.push_back({names_[i], currentValues_[i]});
  results.step = bestStep_;
  results.fit = bestFit_;
}

bool CKTgetOptimiserResults(Circuit* circuit, YRef<OptimiserResults>& results) {
  YRef<SweepIterator> iterator;
  if (!circuit || !CKTgetSweepIterator(circuit, &iterator))
    return false;
  // The circuit's sweep may be of another kind; then results is left as it was.
  const auto* optimiser = dynamic_cast<const OptimiserSweepIterator*>(iterator.get());
  if (!optimiser)
    return false;
  if (!results)
    results = YRef<OptimiserResults>::make();
  // getResults appends the parameters, so an object passed in should hold none yet.
  optimiser->getResults(*results);
  return true;
}
