// Host services that reach the running transient job.
#include "loadservices/TransientJobAccess.h"

#include <cstddef>
#include <typeinfo>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"

TransientStepAccess* CKTtransientJob(Circuit* circuit) {
  if (!circuit || !circuit->currentJob)
    return nullptr;
  JOB* job = circuit->currentJob;
  // The cross cast walks the class hierarchy and is asked several times an
  // iteration. For one dynamic type its answer is a fixed offset, so the last
  // type's answer is kept; a type seen anew (or from another library) casts.
  struct LastCast {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
    bool transient = false;
  };
  thread_local LastCast last;
  const std::type_info* type = &typeid(*job);
  char* base = reinterpret_cast<char*>(job);
  if (type != last.type) {
    TransientStepAccess* access = dynamic_cast<TransientStepAccess*>(job);
    last = {type, access ? reinterpret_cast<char*>(access) - base : 0, access != nullptr};
    return access;
  }
  return last.transient ? reinterpret_cast<TransientStepAccess*>(base + last.offset) : nullptr;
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
