// The step of the next time point: bounded by the per-step limit, shortened
// after leaving a hard breakpoint, and fitted to the next breakpoint.
#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "analysis/transient/TranJob.h"
#include "analysis/transient/TranLoop.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/SimEventLog.h"

// Chooses the step to the next time point so that it lands on a breakpoint instead of passing it
// or stopping just short. CKTtranNextStep bounds the circuit's step, retires the breakpoint just
// reached, then asks CKTfitStepToBreak to fit the step to the next one. The targetBreakId and
// savedStep it leaves in the job are what its next call reads to restart after that breakpoint.
bool CKTfitStepToBreak(double breakTime, double time, double step, double spacing, double* newStep) {
  const double d = breakTime - time;
  if (breakTime <= time + step)
    step = std::max(d, spacing / 10);
  else if (breakTime <= time + step + spacing && d < 1.5 * step)
    step = d;
  else
    return false;
  // Rounding may leave time + step just short of the breakpoint.
  double e = 2.220446049250313e-16 * (time + step);
  // An increment too small to change step is doubled until it does; e > 0 prevents an endless loop
  // when time + step is zero.
  while (breakTime > time + step && e > 0) {
    const double before = step;
    step += e;
    if (step == before)
      e *= 2;
  }
  *newStep = step;
  return true;
}

void CKTtranNextStep(Circuit* circuit, TRANan* job) {
  double& delta = circuit->timeStep;
  delta = std::min(delta, job->stepState.stepLimit);
  int firstId = 0;
  std::uint8_t firstFlag = 0;
  const double first = CKTgetBreak(circuit, 0, &firstId, &firstFlag, nullptr, nullptr);
  const double m = job->stepParams.minStep;
  if (!firstFlag && job->stepState.targetBreakId != 0) {
    int secondId = 0;
    const double second = CKTgetBreak(circuit, 1, &secondId, nullptr, nullptr, nullptr);
    // With savedStep 8, the following breakpoint 5 away and bpLimit 0.1, the restart step is at
    // most 0.5, but not below minStep.
    const double s = std::min(job->stepState.savedStep, second - first);
    circuit->integOrder = 1;
    delta = std::min(delta, circuit->optionBlock->bpLimit * s);
    delta = std::max(delta, m);
  }
  if (job->stepState.targetBreakId != 0) {
    CKTclearBreak(circuit, job->stepState.targetBreakId);
    job->stepState.targetBreakId = 0;
  }
  CKTdropBreaksUpTo(circuit, *circuit->timeQuad);

  int id = 0;
  const char* owner = nullptr;
  double spacing = m;
  const double next = CKTgetBreak(circuit, 0, &id, nullptr, &owner, &spacing);
  double fitted = 0.0;
  if (CKTfitStepToBreak(next, circuit->time, delta, spacing, &fitted)) {
    // Saved before fitting, so a step cut short by the breakpoint does not hold back the restart
    // after it.
    job->stepState.savedStep = delta;
    delta = fitted;
    job->stepState.targetBreakId = id;
    logSimEvent(circuit, 22, false, YString(owner ? owner : ""));
  }
}
