// The acceptance passes: every device type takes an accepted point; pause and
// finish requests are merged by priority, and errors outrank them.
#include "devices/load/AcceptancePasses.h"

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "loadservices/NodeVoltageStates.h"
#include "loadservices/RealTimeNoise.h"

namespace {

bool isRequest(int code) { return code == E_PAUSE || code == E_FINISH || code == E_FINISH_ANAL; }

// OK and error codes share rank 0, so callers must sort out errors before they compare ranks.
int requestRank(int code) {
  switch (code) {
  case E_FINISH_ANAL:
    return 3;
  case E_FINISH:
    return 2;
  case E_PAUSE:
    return 1;
  default:
    return 0;
  }
}

// Calls the selected acceptance operation of the type when it has one and
// has models; folds its result into `merged`. False once a device reported an
// error.
template <class Select>
bool acceptOne(Circuit* circuit, int type, Select select, bool flag, int& merged) {
  const SPICEdev* device = circuit->deviceDatabase->device(type);
  DEVmodel* models = circuit->modelLists[type];
  const DEVacceptFn accept = device ? select(*device) : nullptr;
  // A type with nothing to do leaves the merged result alone and lets the pass go on.
  if (!accept || !models)
    return true;
  merged = CKTmergeAcceptResult(merged, accept(circuit, models, flag, circuit->modelLists));
  // Pause and finish requests do not stop the pass; the remaining types must still take the point.
  return merged == OK || isRequest(merged);
}

int reportException(Circuit* circuit, const QuorvaneException& fault, const char* when) {
  CKTwriteError(circuit, "%s.\n%s", fault.what(), when);
  return ER_GENERAL;
}

} // namespace

// Folds one result into the running one. With 1 held, 68 replaces it; a following 67 changes
// nothing; a following 34 is an error and wins, and from then on it stays. Equal ranks keep the
// current value.
int CKTmergeAcceptResult(int current, int next) {
  if (current != OK && !isRequest(current))
    return current;
  if (next != OK && !isRequest(next))
    return next;
  return requestRank(next) > requestRank(current) ? next : current;
}

int CKTaccept(Circuit* circuit, bool finalPoint) {
  // The list of active types must be current before the loop below reads it.
  circuit->activeDeviceTypes->update(circuit);
  int merged = OK;
  try {
    for (int type : circuit->activeDeviceTypes->typeIndices)
      if (!acceptOne(
              circuit, type, [](const SPICEdev& d) { return d.DEVaccept; }, finalPoint, merged))
        return merged;
    // A non-zero noise result replaces a pause or finish request gathered from the devices.
    if (int noise = CKTacceptRealTimeNoise(circuit))
      return noise;
    // Reached only when every type and the noise took the point, so a device error leaves the
    // stored states as they were.
    CKTstoreNodeVoltageStates(circuit);
  } catch (const QuorvaneException& fault) {
    // The exception's code outranks a request already merged, which is dropped here.
    return reportException(circuit, fault, "The error occurred during time point acceptance");
  }
  return merged;
}

// Merges and stops like the transient pass, but has no noise step and stores no node voltage
// states.
int CKTacceptOp(Circuit* circuit, bool operatingPoint) {
  circuit->activeDeviceTypes->update(circuit);
  int merged = OK;
  try {
    for (int type : circuit->activeDeviceTypes->typeIndices)
      if (!acceptOne(
              circuit, type, [](const SPICEdev& d) { return d.DEVacceptOp; }, operatingPoint, merged))
        return merged;
  } catch (const QuorvaneException& fault) {
    return reportException(circuit, fault, "The error occurred during DC acceptance");
  }
  return merged;
}
