// The device convergence test pass of one Newton iteration.
#include "devices/load/ConvergenceTest.h"

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "devices/load/LoadPass.h"

// Asks each active device type whether its models have converged and turns the circuit's count of
// failures into the answer. A type's full test is preferred to its plain one, and a type with
// neither is skipped. A device error ends the pass at once and is returned as it is.
int CKTconvTest(Circuit* circuit, ConvTestReport* report, const LoadMode& loadMode) {
  CKTsetLoadMode(circuit, loadMode);
  circuit->activeDeviceTypes->update(circuit);
  const OptionBlock& options = *circuit->optionBlock;
  // With diagnostics on every type is tested, so every failure is recorded.
  const bool testAll = options.advConvReport != 0 || options.convDiag > 0;
  for (int type : circuit->activeDeviceTypes->typeIndices) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device)
      continue;
    int result = OK;
    if (device->DEVconvTest)
      result = device->DEVconvTest(models, circuit, report, circuit);
    else if (device->DEVconvTestPlain)
      result = device->DEVconvTestPlain(models, circuit, report->recordFailures, circuit);
    else
      continue;
    if (result != OK)
      return result;
    // One failure already settles the answer, so the remaining types are skipped unless
    // diagnostics need their records.
    if (circuit->nonConvergedCount != 0 && !testAll)
      break;
  }
  return circuit->nonConvergedCount != 0 ? 1 : 0;
}
