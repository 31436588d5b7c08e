// The basic capacitor's setup (batched or loaded, branch form for an initial
// condition), matrix binding, temperature pass and initial conditions.
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/capacitors/Capacitor.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/BranchCreation.h"
#include "devices/support/InstanceBinding.h"

namespace {

// Decides for each capacitor whether the batch or its own load handles it, then prepares what that
// load needs. CAPsetup comes first: it fixes the batch handle, the state offset and the branch
// node. CAPbindMatrix uses the branch choice to fetch cells, and CAPtemperature uses the handle to
// send the batch its final capacitance. CAPinitialConditions fills in starting voltages from a
// solution.
constexpr double kCelsiusToKelvin = 273.15;

// The flags count, not the values: "esr" given as 0 still keeps the instance out of the batch.
// useBranch must be settled before this is called.
bool loadsItself(const CAPinstance& c, bool modelAllowsBatch) {
  return !modelAllowsBatch || c.given[capGivenIc] || c.given[capGivenEsr] || c.given[capGivenVc1] ||
         c.given[capGivenVc2] || c.given[capGivenPtaVal] || c.useBranch;
}

// 0, or the failure to create the branch equation.
int setupInstance(Circuit* circuit, DEVinstance* instance, const CAPmodel& model, bool modelAllowsBatch,
                  int* stateCount) {
  CAPinstance& c = capInstance(instance);
  devif_DefaultInstanceFields(circuit, instance);
  // An explicit "_branch" wins, so "_branch" 0 with "ic" keeps the two-terminal form.
  if (c.given[capGivenIc] && !c.given[capGivenBranch] && circuit->optionBlock->initCondMode == 1)
    c.useBranch = 1;
  if (!loadsItself(c, modelAllowsBatch)) {
    // This capacitance has no temperature correction yet; CAPtemperature replaces it through the
    // handle.
    devif_AddCapacitor(circuit, c.posNode, c.negNode, c.capacitance * model.scale * c.m * instance->multiplier,
                       &c.batchHandle, instance->name);
    instance->firstState = -1;
    instance->excludedFromLoad = 1;
    return OK;
  }
  // Both marks are rewritten so that an instance batched by an earlier setup does not keep its old
  // handle.
  c.batchHandle = -1;
  instance->excludedFromLoad = 0;
  if (c.useBranch) {
    // A branch node from an earlier setup is reused, not created twice.
    if (c.branchNode == 0)
      if (int result = DEVcreateBranch(circuit, &c.branchNode, instance->name, "p", instance))
        return result;
    // With both terminals on one node the branch row's +1 and -1 cancel, so no voltage can be
    // forced.
    if (c.posNode == c.negNode)
      devif_Error(circuit, "Instance '%s': shorted capacitor with initial condition", instance->name);
  }
  // Offsets are handed out in sequence: from 10, an instance with "esr" takes 10 to 14 and the
  // next starts at 15. The two extra states keep the companion values from which the next load
  // removes the resistance's voltage drop.
  instance->firstState = *stateCount;
  *stateCount += c.given[capGivenEsr] ? 5 : 3;
  return OK;
}

} // namespace

int CAPsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int* stateCount) {
  for (DEVmodel* m = models; m; m = m->next) {
    CAPmodel& model = capModel(m);
    devif_DefaultModelFields(circuit, m);
    // Instances inherit these coefficients, so a model that gives one keeps all its instances out
    // of the batch.
    const bool allowsBatch = !model.given[capModelGivenVc1] && !model.given[capModelGivenVc2];
    bool anyLoaded = false;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      if (int result = setupInstance(circuit, instance, model, allowsBatch, stateCount))
        return result;
      anyLoaded = anyLoaded || !instance->excludedFromLoad;
    }
    // A model without instances also counts as batched, and the AC load skips it.
    model.allBatched = anyLoaded ? 0 : 1;
  }
  return OK;
}

int CAPbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  CAPinstance& c = capInstance(instance);
  const int p = c.posNode, n = c.negNode, br = c.branchNode, core = instance->loadPartition;
  // Only the cells of the chosen form are bound; the loads test the same flag before touching
  // them.
  if (c.useBranch) {
    c.branchCells[capPosBr] = bindInstanceCell(circuit, instance, p, br, pass);
    c.branchCells[capNegBr] = bindInstanceCell(circuit, instance, n, br, pass);
    c.branchCells[capBrNeg] = bindInstanceCell(circuit, instance, br, n, pass);
    c.branchCells[capBrPos] = bindInstanceCell(circuit, instance, br, p, pass);
    c.branchCells[capBrBr] = bindInstanceCell(circuit, instance, br, br, pass);
    c.branchRhs = devif_GetRhsIndexMP(circuit, core, br, pass);
  } else {
    c.cells[capPP] = bindInstanceCell(circuit, instance, p, p, pass);
    c.cells[capNN] = bindInstanceCell(circuit, instance, n, n, pass);
    c.cells[capPN] = bindInstanceCell(circuit, instance, p, n, pass);
    c.cells[capNP] = bindInstanceCell(circuit, instance, n, p, pass);
  }
  c.posRhs = devif_GetRhsIndexMP(circuit, core, p, pass);
  c.negRhs = devif_GetRhsIndexMP(circuit, core, n, pass);
  return OK;
}

int CAPtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next) {
    CAPmodel& model = capModel(m);
    devif_DefaultModelFields(circuit, m);
    double temperature = circuit->temperature;
    // The absolute setting replaces the relative one: at 300.15 K, t_rel_global 10 gives 310.15,
    // but t_abs 85 gives 358.15 whatever the offset.
    if (model.given[capModelGivenTRelGlobal])
      temperature += model.tRelGlobal;
    if (model.given[capModelGivenTAbs])
      temperature = model.tAbs + kCelsiusToKelvin;
    const double nominal =
        model.given[capModelGivenTnom] ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      CAPinstance& c = capInstance(instance);
      devif_DefaultInstanceFields(circuit, instance);
      if (!c.given[capGivenTc1])
        c.tc1 = model.tc1;
      if (!c.given[capGivenTc2])
        c.tc2 = model.tc2;
      if (!c.given[capGivenVc1])
        c.vc1 = model.vc1;
      if (!c.given[capGivenVc2])
        c.vc2 = model.vc2;
      // "dtemp" has no effect once "temp" is given.
      if (!c.given[capGivenTemp])
        c.tempK = temperature + c.dtemp;
      // For dT = 10, tc1 = 1e-3 and tc2 = 1e-5 the factor is 1.011.
      const double dT = c.tempK - nominal;
      c.capTemp = model.scale * c.capacitance * (1 + dT * (c.tc1 + c.tc2 * dT));
      if (c.batchHandle >= 0)
        CKTcapSetCapacitance(circuit, c.capTemp * c.m * instance->multiplier, c.batchHandle);
      if (!c.given[capGivenPtaVal])
        c.ptaVal = c.capTemp;
    }
  }
  return OK;
}

int CAPinitialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      CAPinstance& c = capInstance(instance);
      // The given flag stays clear, so a later call computes the voltage afresh.
      if (!c.given[capGivenIc])
        c.ic = static_cast<double>(circuit->rhs[c.posNode] - circuit->rhs[c.negNode]);
    }
  return OK;
}
