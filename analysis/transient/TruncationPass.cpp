// One truncation pass per converged time point: device types in active-list
// order, then the batched capacitors; then the step pair from the worst
// state, the minimum LTE step and the node-voltage limit.
#include "analysis/transient/TruncationPass.h"

#include <algorithm>
#include <cmath>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "loadservices/IterationData.h"
#include "loadservices/NodeVoltageStates.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/TruncData.h"
#include "devices/batch/CapacitorLoad.h"
#include "platform/support/Seconds.h"

namespace {

constexpr int kTrapezoidal = 1;
constexpr int kGear = 2;

bool truncationOff(const Circuit* circuit) { return circuit->inPseudoTransient && !circuit->optionBlock->ptaEnableLte; }

// The error constant of a method and order, as stored decimals.
double errorConstant(int method, int order) {
  static constexpr double gear[6] = {0.5, 0.2222222222, 0.1363636364, 0.096, 0.07299270073, 0.0583090379};
  static constexpr double trapezoidal[2] = {0.5, 0.08333333333};
  if (method == kGear && order >= 1 && order <= 6)
    return gear[order - 1];
  if (method == kTrapezoidal && order >= 1 && order <= 2)
    return trapezoidal[order - 1];
  return 1.0;
}

// The truncation pass measures the (n + 1)-th divided difference, which is
// the (n + 1)-th derivative over (n + 1)!, while the error constants weigh
// the derivative. Orders 1 and 2 take the difference as it is and leave the
// factorial to trtol (whose default 7 stands for the 3! of the second order).
// The Gear formulas above order 2 are not A-stable: an error understated by
// (n + 1)!, up to 5040, would let the step grow into the range where they
// diverge on a lightly damped oscillation, so they weigh the derivative
// itself.
double derivativeWeight(int method, int order) {
  if (method != kGear || order <= 2)
    return 1.0;
  double factorial = 1.0;
  for (int k = 2; k <= order + 1; ++k)
    factorial *= k;
  return factorial;
}

int truncateDeviceTypes(Circuit* circuit, TruncData* data) {
  circuit->activeDeviceTypes->update(circuit);
  for (int type : circuit->activeDeviceTypes->typeIndices) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    if (!device || !device->DEVtrunc)
      continue;
    DEVtruncFn trunc = device->DEVtrunc;
    if (circuit->precisionMode == 1 && device->DEVtruncExt)
      trunc = device->DEVtruncExt;
    else if (circuit->precisionMode == 2 && device->DEVtruncQuad)
      trunc = device->DEVtruncQuad;
    if (const int result = trunc(circuit->modelLists[type], circuit, data))
      return result;
  }
  CKTcapTrunc(circuit, data);
  return 0;
}

YString limitEventText(const TruncData& data) {
  YString text(data.worstName ? data.worstName : "");
  text += ",";
  text += YString(data.limitedStep).view();
  text += ",";
  text += YString(data.limitThreshold).view();
  return text;
}

void logDiscontinuityLimit(Circuit* circuit) {
  YList<YString> names;
  CKTgetDiscontinuityNames(circuit, names);
  YString text;
  for (const YString& name : names) {
    text += name.view();
    text += ",";
  }
  logSimEvent(circuit, 31, false, text);
}

} // namespace

int CKTtrunc(Circuit* circuit, TruncData* data) {
  if (truncationOff(circuit))
    return 0;
  const bool timed = circuit->optionBlock->acct != 0;
  const double started = timed ? seconds() : 0.0;
  const int result = truncateDeviceTypes(circuit, data);
  if (timed)
    circuit->statistics->lteTime += seconds() - started;
  return result;
}

void CKTtruncProposeStep(Circuit* circuit, TruncData* data) {
  const int order = circuit->integOrder;
  const double c = errorConstant(circuit->integMethod, order) * derivativeWeight(circuit->integMethod, order);
  double step = 1e30;
  if (data->worstError > data->worstRoundoff) {
    const double r = circuit->optionBlock->trtol * data->worstTol / (c * std::max(1e-100, data->worstError));
    step = order == 1 ? std::sqrt(r) : std::pow(r, 1.0 / (order + 1));
  }
  if (data->limitedStep + data->limitThreshold > 2 * step) {
    data->limitedStep = step;
    data->limitThreshold = step;
  }
}

int CKTtruncLimitStep(Circuit* circuit, TruncData* data, double limits[2], const char** worstName) {
  if (truncationOff(circuit))
    return 0;
  const OptionBlock& options = *circuit->optionBlock;
  if (data->worstState >= 0) {
    CKTtruncProposeStep(circuit, data);
    *worstName = data->worstName;
  }
  limits[0] = std::min(limits[0], data->limitedStep);
  limits[1] = std::min(limits[1], data->limitThreshold);
  const bool discontinuity = CKThasDiscontinuity(circuit);
  const double minimum =
      discontinuity ? std::max(options.minDiscontinuousLteTime, options.minLteTime) : options.minLteTime;
  bool raised = false;
  for (int k = 0; k < 2; ++k)
    if (limits[k] < minimum) {
      limits[k] = minimum;
      raised = true;
    }
  if (raised) {
    logSimEvent(circuit, options.reportLteLimit ? 27 : 26, false, limitEventText(*data));
    if (CKTeventReportEnabled(circuit) && discontinuity && options.minDiscontinuousLteTime > options.minLteTime)
      logDiscontinuityLimit(circuit);
  }
  if (options.maxVDeltaRel > 0 && !circuit->inPseudoTransient) {
    if (options.softVDelta) {
      CKTmaxVDeltaLimitStep(circuit, &limits[0]);
    } else {
      CKTmaxVDeltaLimitStep(circuit, &limits[1]);
      limits[0] = std::min(limits[1], limits[0]);
    }
  }
  return 0;
}
