// Host services that reach the running transient job.
#include "loadservices/TransientJobAccess.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"

TransientStepAccess* CKTtransientJob(Circuit* circuit) {
  if (!circuit || !circuit->currentJob)
    return nullptr;
  return dynamic_cast<TransientStepAccess*>(circuit->currentJob);
}

bool CKTisUicTransient(Circuit* circuit) {
  const TransientStepAccess* job = CKTtransientJob(circuit);
  return job && job->useInitialConditions();
}

double devif_GetMinTimeStep(Circuit* circuit) {
  const TransientStepAccess* job = CKTtransientJob(circuit);
  return job ? job->minStep() : 0.0;
}

void devif_LimitMaxStep(Circuit* circuit, double maxStep) {
  if (!circuit || circuit->inPseudoTransient)
    return;
  if (TransientStepAccess* job = CKTtransientJob(circuit))
    job->limitMaxStep(maxStep);
}
