// The truncation check of a converged time point: reject it when the error
// asks for a much shorter step, otherwise propose the next step and try the
// next higher integration order.
#include <algorithm>
#include <limits>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "analysis/transient/TranJob.h"
#include "analysis/transient/TranLoop.h"
#include "analysis/transient/TruncationPass.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/TruncData.h"

namespace {

constexpr int kGear = 2;

YString stepEventText(const char* name, double step) {
  YString text(name ? name : "");
  text += ",";
  text += YString(step).view();
  return text;
}

// One pass at the present order; the proposal is replaced by the limited
// step when it exceeds the threshold.
int truncationPass(Circuit* circuit, double limits[2], double* proposal, const char** worstName, TruncData* data) {
  const int result = CKTtrunc(circuit, data);
  CKTtruncLimitStep(circuit, data, limits, worstName);
  if (result != 0)
    return result;
  if (*proposal > limits[1])
    *proposal = limits[0];
  return 0;
}

// A Gear formula of order n + 1 reaches n + 1 points back; over a history of
// quickly growing steps its parasitic roots grow and the solution rings. So
// it is tried only after n + 1 points in a row at order n. The trapezoidal
// rule tries order 2 at every accepted point.
bool mayRaiseOrder(const Circuit* circuit, TRANan* job) {
  TranStepState& state = job->stepState;
  if (state.heldOrder == circuit->integOrder) {
    state.pointsAtHeldOrder += 1;
  } else {
    state.heldOrder = circuit->integOrder;
    state.pointsAtHeldOrder = 1;
  }
  if (circuit->integOrder >= job->stepParams.maxOrder)
    return false;
  return circuit->integMethod != kGear || state.pointsAtHeldOrder > circuit->integOrder;
}

// Above order 2 the Gear formulas are not A-stable: on a lightly damped
// oscillation they grow at steps the error estimate allows. So an order
// above 2 is taken only when its estimate allows a longer step than the
// present order's, and left as soon as the next lower order allows a longer
// one; orders 1 and 2, and the trapezoidal rule, change as before.
bool raisedOrderKept(const Circuit* circuit, const TruncData& present, const TruncData& raised) {
  return circuit->integMethod != kGear || circuit->integOrder <= 2 || raised.limitedStep > present.limitedStep;
}

// The accepted point's estimate at the next lower order, with the step
// limits left alone: the order falls when that allows a longer step than
// `present`. 0, or the failure of a device's truncation.
int lowerGearOrderIfLonger(Circuit* circuit, const TruncData& present) {
  if (circuit->integMethod != kGear || circuit->integOrder <= 2)
    return 0;
  circuit->integOrder -= 1;
  TruncData lower;
  const int result = CKTtrunc(circuit, &lower);
  if (result == 0 && lower.worstState >= 0)
    CKTtruncProposeStep(circuit, &lower);
  if (result != 0 || lower.limitedStep <= present.limitedStep)
    circuit->integOrder += 1;
  return result;
}

} // namespace

int CKTtranCheckStep(Circuit* circuit, TRANan* job, int iterationsThisStep, double* newStep, bool* reject,
                     const char** deviceName) {
  const OptionBlock& options = *circuit->optionBlock;
  const double delta = circuit->timeStep;
  const bool pseudo = circuit->inPseudoTransient;
  const double floorPair = 2 * job->stepParams.floorStep;
  double proposal = options.deltaIncFactor * delta;
  if (pseudo)
    proposal = iterationsThisStep < 4 ? 2 * delta : iterationsThisStep < 7 ? 1.25 * delta : delta;

  double limits[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  const char* worstName = nullptr;
  TruncData first;
  if (const int result = truncationPass(circuit, limits, &proposal, &worstName, &first)) {
    job->timing.stop(circuit);
    return result;
  }
  proposal = std::max(proposal, delta / 100);
  if (pseudo)
    proposal = std::max(proposal, floorPair);

  if (proposal <= options.deltaAcceptRatio * delta) {
    logSimEvent(circuit, 19, false, stepEventText(worstName, proposal));
    *deviceName = worstName;
    circuit->advanceTime(-delta);
    circuit->statistics->rejectedPoints += 1;
    circuit->timeStep = proposal;
    *newStep = proposal;
    *reject = true;
    return 0;
  }

  const TruncData* last = &first;
  TruncData raised;
  const int order = circuit->integOrder;
  if (mayRaiseOrder(circuit, job)) {
    proposal = options.deltaIncFactor * delta;
    circuit->integOrder += 1;
    const char* raisedName = nullptr;
    if (const int result = truncationPass(circuit, limits, &proposal, &raisedName, &raised)) {
      job->timing.stop(circuit);
      return result;
    }
    if (pseudo)
      proposal = std::max(proposal, floorPair);
    if (proposal <= 1.05 * delta || !raisedOrderKept(circuit, first, raised))
      circuit->integOrder -= 1;
    last = &raised;
  }
  if (circuit->integOrder == order) {
    if (const int result = lowerGearOrderIfLonger(circuit, first)) {
      job->timing.stop(circuit);
      return result;
    }
  }
  if (CKTeventReportEnabled(circuit))
    logSimEvent(circuit, 20, false, stepEventText(last->worstName, proposal));
  *newStep = proposal;
  return 0;
}
