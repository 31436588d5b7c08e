// The job's parameter passes by dependency level (1 constant, 2 distribution,
// 3 swept quantity): the circuit's parameters, then the expressions of
// instances, models and nodes, then model switching; in a statistical run the
// preparation of the statistical analyses around them.
#include "analysis/job/JobParameterPasses.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ParameterExpressionPasses.h"
#include "kernel/expr/JobFlagAccess.h"
#include "kernel/expr/StatisticalServices.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/RunContext.h"
#include "devices/ModelSwitch.h"

namespace {

constexpr const char* kStatisticsMissing =
    "Statistical analyses are not available: a Monte Carlo, sensitivity or worst-case run cannot be prepared";

// Every pass runs even after one failed.
bool evaluateLevels(Circuit* circuit, int lo, int hi, MonteCarloContext& pass) {
  bool ok = CKTevaluateParams(circuit, lo, hi, &pass);
  ok = CKTevaluateInstanceExpressions(circuit, lo, hi, &pass) && ok;
  ok = CKTevaluateModelExpressions(circuit, lo, hi, &pass) && ok;
  ok = CKTevaluateNodeExpressions(circuit, lo, hi, &pass) && ok;
  return ok;
}

// The random-variable keys of every level up to swept quantities, in the
// reverse order of the evaluation; nothing is stored.
bool collectKeys(Circuit* circuit, MonteCarloContext& pass) {
  bool ok = CKTevaluateModelExpressions(circuit, 1, 3, &pass);
  ok = CKTevaluateInstanceExpressions(circuit, 1, 3, &pass) && ok;
  ok = CKTevaluateParams(circuit, 1, 3, &pass) && ok;
  return ok;
}

bool modelSwitch(Circuit* circuit, RunContext* context) {
  return CKTmodelSwitchPass(circuit, context ? context->listFile : nullptr) == OK;
}

// Sensitivity and worst-case runs number their steps by random variable;
// the option asks the same of a plain Monte Carlo run.
bool collectsKeys(Circuit* circuit) {
  return CKTisSensitivitySweep(circuit) || CKTisSensitivityJob(circuit) || CKTisWorstCaseSweep(circuit) ||
         CKTisWorstCaseJob(circuit) || circuit->optionBlock->overrideMCbug704 != 0;
}

bool setupStatistical(Circuit* circuit, RunContext* context, const StatisticalPassServices& services) {
  bool ok = services.CKTapplyInstanceTolerances(circuit);
  {
    MonteCarloContext nominal;
    ok = evaluateLevels(circuit, 1, 3, nominal) && ok;
  }
  ok = modelSwitch(circuit, context) && ok;
  bool changed = false;
  services.CKTsplitStatisticalModels(circuit, &changed);
  if (collectsKeys(circuit)) {
    MonteCarloContext collecting(true, true);
    ok = collectKeys(circuit, collecting) && ok;
    services.resetToNominal(circuit);
    services.setVariables(circuit, collecting.keyTable());
  }
  return ok;
}

// A statistical run without the statistical analyses must not pass for a
// nominal one.
const StatisticalPassServices* statisticalServices(Circuit* circuit) {
  const StatisticalPassServices* services = CKTstatisticalPassServices();
  if (!services)
    CKTwriteError(circuit, kStatisticsMissing);
  return services;
}

} // namespace

int CKTsetupStepParameters(Circuit* circuit, RunContext* context) {
  bool ok = true;
  if (CKTisStatisticalRun(circuit)) {
    const StatisticalPassServices* services = statisticalServices(circuit);
    if (!services)
      return ER_GENERAL;
    ok = setupStatistical(circuit, context, *services);
  } else {
    MonteCarloContext nominal;
    ok = evaluateLevels(circuit, 1, 3, nominal);
    ok = modelSwitch(circuit, context) && ok;
  }
  return ok ? OK : ER_GENERAL;
}

int CKTevaluateStepParameters(Circuit* circuit, RunContext* context, YRef<SweepIterator> iterator) {
  // A statistical step draws the distributions again; any other step
  // changes the swept quantities, with distributions at their nominal 1.0.
  const int step = static_cast<int>(iterator->getValue());
  const bool sensitivity = iterator->isSensitivity();
  const bool monteCarlo = !sensitivity && iterator->isMonteCarlo();
  const bool worstCase = !sensitivity && !monteCarlo && iterator->isWorstCase();
  const bool statistical = sensitivity || monteCarlo || worstCase;
  const StatisticalPassServices* services = statistical ? statisticalServices(circuit) : nullptr;
  if (statistical && !services)
    return ER_GENERAL;

  double span = 0;
  YString modeName;
  if (sensitivity) {
    span = CKTsensitivitySpan(circuit);
    modeName = services->CKTrandomVarName(circuit, step);
  } else if (worstCase) {
    services->setWorstCaseStep(circuit, step, iterator->meritName());
  }
  const int level = statistical ? 2 : 3;
  bool ok = true;
  {
    MonteCarloContext pass(!statistical, false, span, modeName, iterator.shared());
    ok = evaluateLevels(circuit, level, level, pass);
  }
  if (sensitivity)
    services->applySensitivityStep(circuit, step);
  if (!CKTisMonteCarloSweep(circuit) && !iterator->isMonteCarlo())
    ok = modelSwitch(circuit, context) && ok;
  return ok ? OK : ER_GENERAL;
}

SweepIterator* CKTpassSweepIterator(const MonteCarloContext& pass) {
  return static_cast<SweepIterator*>(pass.sweep.get());
}

JOB* CKTsensitivityJob(Circuit* circuit) {
  return CKTisSensitivityJob(circuit) ? circuit->currentJob : circuit->sweepJob;
}

double CKTsensitivitySpan(Circuit* circuit) { return JOB::paramAsReal(CKTsensitivityJob(circuit), "span"); }
