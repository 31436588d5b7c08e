// The transient job record: construction with its fast start-up entries,
// the final-step query, the per-step limit and the fast tolerance ramp.
#include "analysis/transient/TranJob.h"

#include <algorithm>
#include <new>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

// Keeps the state of one transient run and moves four option values from relaxed to normal during
// a fast start-up. The constructor records each option's address with its normal and fast value,
// tranPrepare clears the state and writes the fast values, and rampFastTolerances brings them back
// until checkFastDone ends the ramp. The normal values are those in force at construction. Without
// an owner or options the entries keep null targets, and the ramp passes over them.
TRANan::TRANan(Circuit* owner) : JOB(owner) {
  OptionBlock* options = owner ? owner->optionValues : nullptr;
  if (!options)
    return;
  const double pointTolNormal = options->truncPointTol == -1 ? options->pointTol : options->truncPointTol;
  fastRamp[0] = {&options->reltol, options->reltol, options->fastRelTol};
  fastRamp[1] = {&options->bpLimit, options->bpLimit, options->fastBpLimit};
  fastRamp[2] = {&options->deltaAcceptRatio, options->deltaAcceptRatio, options->fastDeltaAcceptRatio};
  fastRamp[3] = {&options->truncPointTol, pointTolNormal, options->fastPointTol};
}

bool TRANan::isFinalStep(Circuit*) {
  return stepState.targetBreakId != 0 && stepState.targetBreakId == stepState.stopBreakId;
}

void TRANan::limitMaxStep(double maxStep) { stepState.stepLimit = std::min(stepState.stepLimit, maxStep); }

int TRANan::targetBreakId() const { return stepState.targetBreakId > 0 ? stepState.targetBreakId : -1; }

void TRANan::rampFastTolerances(double time) {
  // With fastTime 100 the ramp starts at 95, and at 97.5 each option stands halfway between its
  // fast and normal value.
  if (fastDone || fastTime <= 0 || time < 0.95 * fastTime)
    return;
  for (FastTolRampEntry& entry : fastRamp) {
    if (!entry.target)
      continue;
    if (time > fastTime)
      *entry.target = entry.normalValue;
    else
      // 0.050000000000000044 is 1 - 0.95 in double arithmetic.
      *entry.target = entry.fastValue + (time - 0.95 * fastTime) *
                                            ((entry.normalValue - entry.fastValue) / 0.050000000000000044 / fastTime);
  }
}

// Once this sets fastDone, rampFastTolerances changes nothing more, so the ramp for the same time
// has to run first.
void TRANan::checkFastDone(double time) {
  if (time >= fastTime)
    fastDone = true;
}

TRANan* tranCreate(Circuit* circuit) { return new (std::nothrow) TRANan(circuit); }

TRANan* CKTcurrentTranJob(Circuit* circuit) {
  return circuit ? dynamic_cast<TRANan*>(circuit->currentJob) : nullptr;
}

int tranPrepare(Circuit* circuit) {
  TRANan* job = CKTcurrentTranJob(circuit);
  if (!job)
    return 0;
  job->stepParams = TranStepParams();
  job->stepState = TranStepState();
  job->fastDone = false;
  // The run works on this copy, so fast itself keeps the value the user set.
  job->fastTime = job->fast;
  if (job->fastTime > 0)
    for (FastTolRampEntry& entry : job->fastRamp)
      if (entry.target)
        *entry.target = entry.fastValue;
  tranStepParamsFromJob(job->stepParams, circuit);
  circuit->integMethod = job->stepParams.method;
  return 0;
}
