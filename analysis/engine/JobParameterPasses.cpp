// The job's parameter passes by dependency level (1 constant, 2 distribution,
// 3 swept quantity): the circuit's parameters, then the expressions of
// instances, models and nodes, then model switching.
#include "analysis/engine/JobParameterPasses.h"

#include "Ckt/AnalysisJob.h"
#include "Ckt/Circuit.h"
#include "Ckt/SimErrorCode.h"
#include "Ckt/expr/MonteCarloContext.h"
#include "Ckt/expr/ParameterExpressionPasses.h"
#include "Ckt/expr/VariableContext.h"
#include "analysis/engine/DoJob.h"
#include "analysis/engine/RunContext.h"
#include "devices/ModelSwitch.h"

namespace {

// Every pass runs even after one failed.
bool evaluateLevels(Circuit* circuit, int lo, int hi, MonteCarloContext& pass) {
  bool ok = CKTevaluateParams(circuit, lo, hi, &pass);
  ok = CKTevaluateInstanceExpressions(circuit, lo, hi, &pass) && ok;
  ok = CKTevaluateModelExpressions(circuit, lo, hi, &pass) && ok;
  ok = CKTevaluateNodeExpressions(circuit, lo, hi, &pass) && ok;
  return ok;
}

bool modelSwitch(Circuit* circuit, RunContext* context) {
  return CKTmodelSwitchPass(circuit, context ? context->listFile : nullptr) == OK;
}

} // namespace

int CKTsetupStepParameters(Circuit* circuit, RunContext* context) {
  MonteCarloContext nominal;
  bool ok = evaluateLevels(circuit, 1, 3, nominal);
  ok = modelSwitch(circuit, context) && ok;
  return ok ? OK : ER_GENERAL;
}

int CKTevaluateStepParameters(Circuit* circuit, RunContext* context, YRef<SweepIterator> iterator) {
  // A statistical step draws the distributions again; any other step
  // changes the swept quantities, with distributions at their nominal 1.0.
  const bool sensitivity = iterator->isSensitivity();
  const bool statistical = sensitivity || iterator->isMonteCarlo() || iterator->isWorstCase();
  const int level = statistical ? 2 : 3;
  MonteCarloContext pass(!statistical, false);
  if (sensitivity)
    pass.span = CKTsensitivitySpan(circuit);
  bool ok = evaluateLevels(circuit, level, level, pass);
  if (!CKTisMonteCarloSweep(circuit) && !iterator->isMonteCarlo())
    ok = modelSwitch(circuit, context) && ok;
  return ok ? OK : ER_GENERAL;
}

JOB* CKTsensitivityJob(Circuit* circuit) {
  return CKTisSensitivityJob(circuit) ? circuit->currentJob : circuit->sweepJob;
}

double CKTsensitivitySpan(Circuit* circuit) { return JOB::paramAsReal(CKTsensitivityJob(circuit), "span"); }
