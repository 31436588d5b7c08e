// The step settings of a transient run, derived from the job's parameters
// and the simulator options.
#include "analysis/engine/TranJob.h"

#include <algorithm>
#include <strings.h>

#include "Ckt/Circuit.h"
#include "Ckt/CktErrorList.h"
#include "Ckt/OptionBlock.h"

namespace {

// Derives a transient run's step settings from the current job and the circuit's options. The
// maximum step is settled before the floor step, the minimum break step and tlMinBreak, because
// their fallbacks scale with it.
int integrationMethod(Circuit* circuit, const char* text) {
  const char* method = text ? text : "";
  // Only the first four letters count, so "trapezoidal" matches too; "gear" must match in full.
  if (strncasecmp(method, "trap", 4) == 0)
    return 1;
  if (strcasecmp(method, "gear") == 0)
    return 2;
  CKTwriteWarning(circuit, "Unknown integration method '%s'. Using TRAPEZOIDAL RULE", method);
  return 1;
}

} // namespace

void TranStepParams::fromJob(Circuit* circuit) {
  const TRANan* job = CKTcurrentTranJob(circuit);
  OptionBlock& options = *circuit->optionValues;
  tstop = job->tstop;
  tstep = job->tstep;
  tstart = job->tstart;
  maxStep = job->tmax;
  uic = job->uic != 0;
  initFix = 0;
  if (maxStep == 0)
    maxStep = options.delmax > 0 ? options.delmax : 0.02 * (tstop - tstart);
  if (tstep == 0) {
    tstep = 0.01 * (tstop - tstart);
    outputAtStepsOnly = 0;
  } else {
    outputAtStepsOnly = options.noraw != 0;
  }
  // For maxStep 2e-5 the product is 2e-14, so the fallback is 1e-18; the product wins only for
  // maxStep below 1e-9.
  floorStep = options.minTimeStep > 0 ? options.minTimeStep : std::min(1e-9 * maxStep, 1e-18);
  setMinStep(options.minBreak > 0 ? options.minBreak : std::max(1e-7 * maxStep, 1e-14));
  method = integrationMethod(circuit, options.method);
  maxOrder = options.maxOrd < 2 ? 1 : options.maxOrd;
  // A maxOrd of 5 stays 5 with gear but becomes 2 with trapezoidal.
  maxOrder = std::min(maxOrder, method == 2 ? 6 : 2);
  // Stays in force for later runs on the same circuit.
  if (!(options.tlMinBreak > 0))
    options.tlMinBreak = 5e-5 * maxStep;
}
