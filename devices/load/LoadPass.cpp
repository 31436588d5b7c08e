// The load pass of one Newton iteration and the device loads inside it.
#include "devices/load/LoadPass.h"

#include <cassert>
#include <cstring>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/solver/SolverValueViews.h"
#include "loadservices/LoadMode.h"
#include "loadservices/RealTimeNoise.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/load/LoadFailureText.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionLoad.h"
#include "platform/support/Seconds.h"

namespace {

// Times the steps of the pass when "acct" is on.
class LoadTimer {
public:
  // When disabled, the clock is not read at all, here or in the laps.
  explicit LoadTimer(bool enabled) : enabled_(enabled), stamp_(enabled ? seconds() : 0.0) {}
  // Seconds since the last stamp (0 when disabled); takes a new stamp.
  double lap() {
    if (!enabled_)
      return 0.0;
    const double now = seconds();
    const double elapsed = now - stamp_;
    // Each lap starts where the last one ended, so successive laps add up without gaps.
    stamp_ = now;
    return elapsed;
  }

private:
  bool enabled_;
  double stamp_;
};

// With "rhsPred" and the predictor bit: extrapolates the solution from the
// two previous states of each equation.
void predictSolution(Circuit* circuit) {
  const double previous = circuit->previousSteps[1];
  // The ratio of the present step to the previous one. Without a previous step it is 0, and the
  // prediction is just the latest state.
  const Real80 r = previous == 0.0 ? Real80(0) : Real80(circuit->timeStep) / Real80(previous);
  const bool quad = circuit->precisionMode == PrecisionQuad;
  for (int i = 0; i < circuit->predictorStateCount; ++i) {
    const int k = circuit->predictorStateStart + i;
    // Continues the straight line through the last two states. With a step of 2 after a step of 1,
    // and states 5 (latest) and 4, r is 2 and the value is 3 * 5 - 2 * 4 = 7.
    const Real80 value = (1 + r) * Real80(circuit->states[1][k]) - r * Real80(circuit->states[2][k]);
    circuit->solution[i] = value;
    if (quad)
      circuit->solutionQuad[i] = Quad(value);
    // The present state takes the prediction too, rounded to double.
    circuit->states[0][k] = static_cast<double>(value);
  }
}

bool wantsInitialConditions(Circuit* circuit, const LoadMode& loadMode) {
  if (circuit->inPseudoTransient && circuit->analysisMode == AnalysisTran)
    return true;
  // A "uic" transient is left out here.
  if (loadMode.mode == 4 && !CKTisUicTransient(circuit))
    return true;
  return circuit->optionBlock->initCondMode == 2 && circuit->analysisMode != AnalysisDCTransfer;
}

void forceNodes(Circuit* circuit, const LoadMode& loadMode) {
  const bool forcingMode = loadMode.mode == 1 || loadMode.mode == 4 || loadMode.mode == 5;
  // Outside the three forcing modes, nodes are forced only during a pseudo-transient.
  if (!forcingMode && !circuit->inPseudoTransient)
    return;
  // Outside a pseudo-transient the progress is 1, so the last test holds nodesets only while a
  // ramp is still running.
  if (loadMode.initMode == 2 || loadMode.initFix || CKTptaRampProgress(circuit) < 1.0)
    CKTforceNodesets(circuit, loadMode);
  if (wantsInitialConditions(circuit, loadMode))
    CKTforceInitialConditions(circuit);
}

} // namespace

int loadCircuit(Circuit* circuit, int /*iteration*/, bool finalIteration, const LoadMode& loadMode) {
  assert(circuit && circuit->solver && circuit->optionBlock);
  const OptionBlock& options = *circuit->optionBlock;
  LoadTimer timer(options.acct != 0);
  const bool quad = circuit->precisionMode == PrecisionQuad;

  // All-zero bytes are +0 in both precisions: a block fill, not an x87
  // store per cell.
  const std::size_t cells = static_cast<std::size_t>(circuit->solver->getSize(circuit->matrix)) + 1;
  // The size is that of the matrix plus one, for row 0.
  std::memset(static_cast<void*>(circuit->rhs), 0, cells * sizeof(Real80));
  if (quad)
    std::memset(static_cast<void*>(circuit->rhsQuad), 0, cells * sizeof(Quad));
  circuit->solver->clear(circuit->matrix, quad);
  // This lap also restarts the timer, so the total taken further down does not include the
  // clearing.
  if (circuit->statistics)
    circuit->statistics->loadClearTime += timer.lap();

  CKTsetLoadMode(circuit, loadMode);
  circuit->activeDeviceTypes->update(circuit);
  // Taken before the devices load, because they may raise the count; the event below needs both
  // values.
  const bool convergedBefore = circuit->nonConvergedCount == 0;
  // Variables that depend on circuit quantities take their present values.
  CKTevaluateCircuitParams(circuit);
  if (circuit->resetOrderRequested) {
    // The request is used up here, so the order drops to 1 for one load and may rise again
    // afterwards.
    circuit->resetOrderRequested = false;
    circuit->integOrder = 1;
  }
  // The prediction must precede the device loads, which work from the solution it writes.
  if (options.rhsPred && (circuit->mode & initPredict))
    predictSolution(circuit);

  int result = CKTloadDevices(circuit);
  if (result == OK)
    result = CKTloadRealTimeNoise(circuit);
  // Logged only when this final iteration itself turned a converged circuit into a non-converged
  // one.
  if (finalIteration && convergedBefore && circuit->nonConvergedCount != 0)
    logSimEvent(circuit, EventLoadFailed, false, YString(""));
  // Forcing comes after all loads and is skipped when one of them failed.
  if (result == OK)
    forceNodes(circuit, loadMode);

  if (circuit->statistics)
    circuit->statistics->totalLoadTime += timer.lap();
  // Done after a failed load as well, so the views are refreshed on every return.
  CKTrefreshSolverValueViews(circuit);
  return result;
}

int CKTapplyLoadMode(Circuit* circuit, const LoadMode& loadMode) {
  CKTsetLoadMode(circuit, loadMode);
  circuit->activeDeviceTypes->update(circuit);
  const bool quad = circuit->precisionMode == PrecisionQuad;
  for (int type : circuit->activeDeviceTypes->typeIndices) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    if (!device || !device->DEVsetMode)
      continue;
    // Every instance of a type that has the operation is visited; there is no early end, and the
    // result is always OK.
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        device->DEVsetMode(circuit, instance, quad, circuit);
  }
  return OK;
}

int CKTgroupLoad(Circuit* circuit, int key) {
  const bool timing = circuit->optionBlock->devacct != 0;
  LoadTimer timer(timing);
  for (const ActiveDeviceTypes::GroupLoadType& entry : circuit->activeDeviceTypes->groupLoadTypes) {
    const int type = entry.type;
    const SPICEdev* device = entry.device;
    // Each call serves one group; types of other groups are left to their own call.
    if (device->loadGroup != key)
      continue;
    // The double-precision load is the fallback when a type has no variant for the active
    // precision.
    DEVgroupLoadFn load = device->DEVgroupLoad;
    if (circuit->precisionMode == PrecisionQuad && device->DEVgroupLoadQuad)
      load = device->DEVgroupLoadQuad;
    else if (circuit->precisionMode == PrecisionExtended && device->DEVgroupLoadExt)
      load = device->DEVgroupLoadExt;
    const int result = load(circuit->modelLists[type], circuit, circuit->modelLists);
    if (timing && circuit->statistics) {
      YVector<double>& times = circuit->statistics->deviceLoadTimes;
      // The table is indexed by type and grows on demand: type 7 with three entries present
      // extends it to eight.
      if (times.size() <= static_cast<std::size_t>(type))
        times.resize(static_cast<std::size_t>(type) + 1);
      times[type] += timer.lap();
    }
    // A failure ends this group only; the caller decides about the others.
    if (result != OK)
      return result;
  }
  return OK;
}

int CKTloadDevices(Circuit* circuit) {
  // Cleared first, so that a fault raised before any instance is named is not blamed on one from
  // an earlier pass.
  circuit->currentInstanceName = nullptr;
  circuit->activeDeviceTypes->update(circuit); // a no-op when the list is current
  int result = OK;
  try {
    // Preparation comes before the first device load of the pass; group 0 and the instance loads
    // follow, then the remaining groups.
    CKTmpPrepareLoad(circuit);
    result = CKTgroupLoad(circuit, 0);
    // The instance load runs even after a failed group load, as it always
    // did; the first failure is the result.
    const int instances = CKTmploadInstances(circuit);
    if (result == OK)
      result = instances;
    for (int group : circuit->activeDeviceTypes->groups) {
      // These groups also run after a failure, and the first failure is kept. An exception, in
      // contrast, leaves the whole sequence at once.
      const int groupResult = CKTgroupLoad(circuit, group);
      if (result == OK)
        result = groupResult;
    }
  } catch (const QuorvaneException& fault) {
    // Only floating-point faults become a result; everything else goes to the caller.
    if (!isFloatingPointFault(fault))
      throw;
    result = E_FPERROR;
  }
  if (result == E_FPERROR) {
    logSimEvent(circuit, EventFloatingPointError, true, CKTloadFailureText(circuit));
    // The iteration sees a floating-point fault as a failure to converge, whether it was thrown or
    // returned.
    result = E_ITERLIM;
  }
  return result;
}

// Gives the finished share of the ramp, from 0 to 1; 1 also stands for having no ramp, so callers
// need a single test.
double CKTptaRampProgress(const Circuit* circuit) {
  if (!circuit->inPseudoTransient)
    return 1.0;
  const double rampTime = circuit->optionBlock->ptaRampTime;
  if (!(rampTime > 0.0)) // no ramp to wait for
    return 1.0;
  // With a start at 2, a ramp time of 4 and a present time of 3, the progress is 0.25.
  const double progress = (circuit->time - circuit->pseudoTransientStart) / rampTime;
  // The negated test also sends a NaN to 0, as it does for the ramp time above.
  if (!(progress > 0.0))
    return 0.0;
  return progress < 1.0 ? progress : 1.0;
}
