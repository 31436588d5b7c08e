// The Tormag winding's setup passes: the winding-current branch and the core
// node, state blocks, matrix binding, and the temperature pass that settles
// the geometry and the effective gap.
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/client/PluginCells.h"
#include "plugins/tormag/Tormag.h"

namespace {

constexpr int kBranchNode = 0;
constexpr int kVoltageNode = 1;

// The air gap in metres unless given so: "gap" is in centimetres.
void defaultGap(Tormag_model& model) {
  if (!model.given[tmGivenGapm])
    model.gapm = model.gap / 100;
}

// Geometry not given on the instance comes from the model (cm and cm^2).
void defaultGeometry(const Tormag_model& model, Tormag_instance& d) {
  if (!d.given[tmGivenLe])
    d.le = model.path / 100;
  if (!d.given[tmGivenAe])
    d.ae = model.area / 10000;
  if (!d.given[tmGivenUe])
    d.ue = model.modue;
}

} // namespace

int TormagSetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    devif_DefaultModelFields(circuit, m);
    Tormag_model& model = tormagModel(m);
    // The field is scaled by a: without it the curve has no slope to follow.
    if (!(model.a > 0)) {
      devif_Error(circuit, "Model '%s': a must be positive, not %g", m->name, model.a, PrintfArg(), PrintfArg(),
                  PrintfArg());
      return E_PARMVAL;
    }
    defaultGap(model);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      Tormag_instance& d = tormagInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      defaultGeometry(model, d);
      if (d.branchNode == 0)
        devif_MakeInternalNode(circuit, instance->name, "P", "", kBranchNode, &d.branchNode, instance);
      if (d.coreNode == 0)
        devif_MakeInternalNode(circuit, instance->name, "Hcore", "", kVoltageNode, &d.coreNode, instance);
    }
  }
  return OK;
}

int TormagAssignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  reservePluginStates(circuit, instance, nextState, kTormagStateCount, kTormagStateCountWide);
  return OK;
}

int TormagBindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  auto& d = tormagInstance(instance);
  bindPluginCells(circuit, instance, d, pass);
  const int p = d.posNode, n = d.negNode, h = d.coreNode, b = d.branchNode;
  const int core = instance->loadPartition;
  d.posRhs = devif_GetRhsIndexMP(circuit, core, p, pass);
  d.negRhs = devif_GetRhsIndexMP(circuit, core, n, pass);
  d.coreRhs = devif_GetRhsIndexMP(circuit, core, h, pass);
  d.branchRhs = devif_GetRhsIndexMP(circuit, core, b, pass);
  return OK;
}

int TormagTemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    Tormag_model& model = tormagModel(m);
    defaultGap(model);
    // The slope of M(H) at H = 0.
    const double chi = model.ahmode != 0 ? model.ms * 0.333333333333333 / model.a : model.ms / model.a;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      Tormag_instance& d = tormagInstance(instance);
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1;
      devif_DefaultInstanceFields(circuit, instance);
      defaultGeometry(model, d);
      d.lg = d.ue > 0 ? (chi - d.ue) * d.le / (d.ue * chi) : model.gapm;
      d.leOverN = d.le / d.n;
    }
  }
  return OK;
}
