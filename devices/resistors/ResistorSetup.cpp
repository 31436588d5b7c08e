// Resistor setup (the choice between batched, conductance and branch form),
// matrix binding of the two forms, and the temperature pass.
#include <cmath>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ParameterExpression.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/hostif/DeviceLookupServices.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/resistors/Resistor.h"
#include "devices/support/InstanceBinding.h"

namespace {

constexpr double kCelsiusToKelvin = 273.15;

bool branchFormWanted(const Circuit* circuit, const RESinstance& r, const RESmodel& model) {
  if (r.given[resGivenAcRes] && resRare(r).acRes == 0)
    return true;
  return circuit->optionBlock->resThresh >= std::fabs(model.r * r.resistance);
}

// Gives the instance its branch equation, named after the instance and its
// first terminal, kept with the rare fields; the node table's status.
int makeBranch(Circuit* circuit, DEVinstance* instance) {
  ResistorRareFields* rare = resEnsureRare(instance);
  if (!rare)
    return E_NOMEM;
  SPICEdev* device = nullptr;
  devif_GetDevice(circuit, instance->model->type, &device);
  return devif_MakeInternalNode(circuit, instance->name, device->termNames[0], "", 0, &rare->branch, instance);
}

int setupInstance(Circuit* circuit, DEVinstance* instance, const RESmodel& model) {
  RESinstance& r = resInstance(instance);
  devif_DefaultInstanceFields(circuit, instance);
  const ResistorRareFields& rare = resRare(r);
  if (!r.given[resGivenResistance] && rare.l != 0 && rare.w != 0 && model.rsh != 0)
    r.resistance = rare.l * model.rsh / rare.w;

  r.batchHandle = -1;
  r.useBranch = 0;
  instance->excludedFromLoad = 0;
  if (branchFormWanted(circuit, r, model)) {
    // An expression may still change the value, and a shorted pair needs no
    // equation: both stay in conductance form with a load of their own.
    if (DEVhasExpressionParams(instance) || r.posNode == r.negNode)
      return OK;
    r.useBranch = 1;
    return makeBranch(circuit, instance);
  }
  if (r.given[resGivenAcRes] || model.given[resModelGivenKf] || circuit->analysisMode == AnalysisSensitivity)
    return OK;
  devif_AddConductance(circuit, r.posNode, r.negNode, rare.m * instance->multiplier / (model.r * r.resistance),
                       &r.batchHandle, instance->name);
  instance->excludedFromLoad = 1;
  return OK;
}

// The temperature factor of the resistance at dT from the nominal temperature.
double temperatureFactor(const RESinstance& r, const RESmodel& model, double dT) {
  if (model.given[resModelGivenTce])
    return std::pow(1.01, model.tce * dT);
  const double tc1 = r.given[resGivenTc1] ? resRare(r).tc1 : model.tc1;
  const double tc2 = r.given[resGivenTc2] ? resRare(r).tc2 : model.tc2;
  return 1.0 + tc1 * dT + tc2 * dT * dT;
}

// False when the instance has no resistance to work with.
bool temperatureInstance(Circuit* circuit, DEVinstance* instance, DEVmodel* m, double modelTemperature) {
  RESinstance& r = resInstance(instance);
  const RESmodel& model = resModel(m);
  devif_DefaultInstanceFields(circuit, instance);
  if (!r.given[resGivenTemp])
    r.temperature = modelTemperature + resRare(r).dtemp;
  if (r.posNode == r.negNode) {
    r.conductance = 0.0;
    return true;
  }
  if (r.given[resGivenResistance]) {
    if (r.resistance == 0 && !r.useBranch) {
      devif_Warning(circuit, "Instance '%s': Resistance=0, set to 1E-6", instance->name);
      r.resistance = 1e-6;
    }
  } else if (resRare(r).l == 0 || resRare(r).w == 0 || model.rsh == 0) {
    devif_Error(circuit, "Instance '%s': Resistance not specified", instance->name);
    return false;
  } else {
    r.resistance = model.rsh * resRare(r).l / resRare(r).w;
  }

  const double factor = temperatureFactor(r, model, r.temperature - model.tnom);
  // A scale given as 0 counts as 1 (only a record with the given value can hold 0).
  if (r.rare && r.rare->scale == 0)
    r.rare->scale = 1.0;
  const double parallel = resRare(r).m * instance->multiplier / resRare(r).scale;
  if (r.resistance != 0) {
    r.conductance = 1.0 / (r.resistance * factor * model.r) * parallel;
    if (factor < 0 && r.conductance < 0)
      devif_Warning(circuit, "Resistor '%s': Resistance is negative at temperature %g", instance->name,
                    r.temperature - kCelsiusToKelvin);
  } else {
    r.conductance = 0.0;
  }
  if (r.batchHandle >= 0)
    devif_SetConductance(circuit, r.conductance, r.batchHandle);
  return true;
}

} // namespace

int RESsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  int result = OK;
  for (DEVmodel* model = models; model; model = model->next) {
    devif_DefaultModelFields(circuit, model);
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      const int status = setupInstance(circuit, instance, resModel(model));
      if (resInstance(instance).useBranch)
        result = status;
    }
  }
  return result;
}

int RESbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  RESinstance& r = resInstance(instance);
  // A new setup brings a new matrix: the binary128 cells are looked up again,
  // into the rare fields, which the quad load then finds in place.
  r.quadBound = 0;
  // Only a resistor that loads itself is bound: its cells are rare fields.
  ResistorRareFields* rare = resEnsureRare(instance);
  if (!rare)
    return E_NOMEM;
  Real80** cells = rare->cells;
  const int p = r.posNode, n = r.negNode;
  if (r.useBranch) {
    const int b = rare->branch;
    cells[resPosB] = bindInstanceCell(circuit, instance, p, b, pass);
    cells[resNegB] = bindInstanceCell(circuit, instance, n, b, pass);
    cells[resBNeg] = bindInstanceCell(circuit, instance, b, n, pass);
    cells[resBPos] = bindInstanceCell(circuit, instance, b, p, pass);
    cells[resBB] = bindInstanceCell(circuit, instance, b, b, pass);
  } else {
    cells[resPP] = bindInstanceCell(circuit, instance, p, p, pass);
    cells[resNN] = bindInstanceCell(circuit, instance, n, n, pass);
    cells[resPN] = bindInstanceCell(circuit, instance, p, n, pass);
    cells[resNP] = bindInstanceCell(circuit, instance, n, p, pass);
  }
  if (circuit->optionBlock->enableIncrementalIteration) {
    rare->posRhs = devif_GetRhsIndexMP(circuit, instance->loadPartition, p, pass);
    rare->negRhs = devif_GetRhsIndexMP(circuit, instance->loadPartition, n, pass);
    if (r.useBranch)
      rare->branchRhs = devif_GetRhsIndexMP(circuit, instance->loadPartition, rare->branch, pass);
  }
  return OK;
}

int REStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  // An instance without a resistance is reported and left out; the pass then
  // fails, so that no analysis runs on the zero the record still holds.
  bool complete = true;
  for (DEVmodel* m = models; m; m = m->next) {
    RESmodel& model = resModel(m);
    devif_DefaultModelFields(circuit, m);
    if (!model.given[resModelGivenTnom])
      model.tnom = circuit->optionBlock->nomTemp;
    double temperature = circuit->temperature;
    if (model.given[resModelGivenTRelGlobal])
      temperature += model.tRelGlobal;
    if (model.given[resModelGivenTAbs])
      temperature = model.tAbs + kCelsiusToKelvin;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next)
      complete = temperatureInstance(circuit, instance, m, temperature) && complete;
  }
  return complete ? OK : ER_GENERAL;
}
