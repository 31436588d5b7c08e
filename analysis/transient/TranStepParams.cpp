// The step settings of a transient run, derived from the job's parameters
// and the simulator options.
#include "analysis/transient/TranJob.h"

#include <algorithm>
#include <strings.h>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"

namespace {

// Any text beginning with "trap" matches in either case, but "gear" must match in full, so "gear2"
// gives the warning and the trapezoidal rule. A null text is treated as empty and does the same.
int integrationMethod(Circuit* circuit, const char* text) {
  const char* method = text ? text : "";
  if (strncasecmp(method, "trap", 4) == 0)
    return 1;
  if (strcasecmp(method, "gear") == 0)
    return 2;
  CKTwriteWarning(circuit, "Unknown integration method '%s'. Using TRAPEZOIDAL RULE", method);
  return 1;
}

} // namespace

void tranStepParamsFromJob(TranStepParams& params, Circuit* circuit) {
  const TRANan* job = CKTcurrentTranJob(circuit);
  OptionBlock& options = *circuit->optionValues;
  params.tstop = job->tstop;
  params.tstep = job->tstep;
  params.tstart = job->tstart;
  params.maxStep = job->tmax;
  params.uic = job->uic != 0;
  params.initFix = 0;
  // The largest step is settled first because the floor, the minimum step and tlMinBreak derive
  // from it. A span of 1 us without delmax gives 20 ns, hence a default floor of 1e-18 and a
  // minimum step of 1e-14.
  if (params.maxStep == 0)
    params.maxStep = options.delmax > 0 ? options.delmax : 0.02 * (params.tstop - params.tstart);
  if (params.tstep == 0) {
    params.tstep = 0.01 * (params.tstop - params.tstart);
    params.outputAtStepsOnly = 0;
  } else {
    params.outputAtStepsOnly = options.noraw != 0;
  }
  params.floorStep = options.minTimeStep > 0 ? options.minTimeStep : std::min(1e-9 * params.maxStep, 1e-18);
  params.setMinStep(options.minBreak > 0 ? options.minBreak : std::max(1e-7 * params.maxStep, 1e-14));
  params.method = integrationMethod(circuit, options.method);
  // Orders below 2 become 1; the upper cap is 6 for Gear and 2 for the trapezoidal rule.
  params.maxOrder = options.maxOrd < 2 ? 1 : options.maxOrd;
  params.maxOrder = std::min(params.maxOrder, params.method == 2 ? 6 : 2);
  // Stays in force for later runs on the same circuit.
  if (!(options.tlMinBreak > 0))
    options.tlMinBreak = 5e-5 * params.maxStep;
}
