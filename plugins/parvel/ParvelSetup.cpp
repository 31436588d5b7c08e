// The Parvel diode's setup passes: internal nodes, state blocks, matrix
// binding and the temperature pass.
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/client/PluginCells.h"
#include "plugins/parvel/Parvel.h"

namespace {

// Prepares the records for loading: setup makes the internal nodes, state assignment reserves the
// history slots, binding turns node numbers into matrix cells and right-hand-side rows, and the
// temperature pass derives the junction constants. Nodes must exist before binding, and the
// derived values before a load. Whether PP merges with P is decided at setup from rs and only
// checked afterwards.
constexpr int kVoltageNode = 1;
constexpr double kCelsiusToKelvin = 273.15;
// Without saturation current no forward step is limited.
constexpr double kNoCriticalVoltage = 1e100;

// Makes the internal nodes once: QMS always; PP merged with P while rs is 0,
// else a node of its own.
void assignNodes(Circuit* circuit, DEVinstance* instance, bool collapsed) {
  PARVEL_instance& d = parvelInstance(instance);
  // An index of 0 means not made yet, so a repeated setup keeps the QMS node it already has.
  if (d.chargeNode == 0)
    devif_MakeInternalNode(circuit, instance->name, "QMS", "", kVoltageNode, &d.chargeNode, instance);
  if (collapsed && d.innerNode == 0)
    d.innerNode = d.posNode;
  if (d.innerNode == 0)
    devif_MakeInternalNode(circuit, instance->name, "PP", "", kVoltageNode, &d.innerNode, instance);
  // A nodeset or initial condition on PP's name leaves it a node of its own.
  if (collapsed && d.innerNode != d.posNode)
    devif_Error(circuit,
                "Instance '%s': '%s' is not valid for this device.\nThis is possibly caused by a nodeset/initial "
                "condition\nattached to an internal node",
                instance->name, "RS==0", PrintfArg(), PrintfArg(), PrintfArg());
}

} // namespace

int PARVELsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    // Defaults come first, since tt and rs are tested below whether or not the user set them.
    devif_DefaultModelFields(circuit, m);
    const PARVEL_model& model = parvelModel(m);
    // The junction current divides by the transit time.
    if (!(model.tt > 0)) {
      devif_Error(circuit, "Model '%s': tt must be positive, not %g", m->name, model.tt, PrintfArg(), PrintfArg(),
                  PrintfArg());
      // The negated comparison also rejects a NaN. Models earlier in the list already have their
      // nodes when this returns.
      return E_PARMVAL;
    }
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      assignNodes(circuit, instance, model.rs == 0);
    }
  }
  return OK;
}

int PARVELassignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  // Both sizes must cover the load's slot layout: the wide depletion charge begins at slot 10,
  // just past the end of the double block.
  reservePluginStates(circuit, instance, nextState, kParvelStateCount, kParvelStateCountWide);
  return OK;
}

int PARVELbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  auto& d = parvelInstance(instance);
  bindPluginCells(circuit, instance, d, pass);
  const int p = d.posNode, n = d.negNode, pp = d.innerNode, q = d.chargeNode;
  const int core = instance->loadPartition;
  // The rows belong to the same partition from which the load takes its cells. With PP merged into
  // P, posRhs and innerRhs are looked up for the same node and their contributions add up.
  d.posRhs = devif_GetRhsIndexMP(circuit, core, p, pass);
  d.negRhs = devif_GetRhsIndexMP(circuit, core, n, pass);
  d.innerRhs = devif_GetRhsIndexMP(circuit, core, pp, pass);
  d.chargeRhs = devif_GetRhsIndexMP(circuit, core, q, pass);
  return OK;
}

int PARVELtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    PARVEL_model& model = parvelModel(m);
    model.fcVj = model.fc * model.vj;
    model.halfMjOverVj = 0.5 * model.mj / model.vj;
    model.oneMinusMj = 1 - model.mj;
    // Constants for depletion beyond fc vj: with fc and mj 0.5 and vj 1, f1 is 0.586 (the charge
    // over cj0 at fc vj), f2 0.354 and f3 0.25. Both vj and 1 - mj are divisors in this block, so
    // neither may be zero.
    model.f1 = (1 - std::pow(1 - model.fc, 1 - model.mj)) * model.vj / (1 - model.mj);
    model.f2 = std::pow(1 - model.fc, 1 + model.mj);
    model.f3 = 1 - model.fc * (1 + model.mj);
    const double tn = model.tnom + kCelsiusToKelvin;
    const double en = (model.eg - 7.02e-4 * tn * tn / (1108 + tn)) / (model.n * kParvelBoltzmannOverCharge * tn);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      PARVEL_instance& d = parvelInstance(instance);
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1;
      devif_DefaultInstanceFields(circuit, instance);
      // PP is made or merged with P at setup only: a step may not move rs across 0.
      if ((model.rs == 0) != (d.innerNode == d.posNode)) {
        devif_Error(circuit,
                    "Instance '%s': a step of this run changes whether '%s' holds; the internal node it decides is "
                    "made or removed only when the circuit is set up",
                    instance->name, "RS==0", PrintfArg(), PrintfArg(), PrintfArg());
        // The loop goes on, so one pass reports each affected instance before the error is
        // returned.
        clean = false;
      }
      // The given byte decides, not the value of temp: an instance without its own temperature
      // follows the circuit's, which is used as kelvin.
      const double t = d.given[pvGivenTemp] ? d.temp + kCelsiusToKelvin : circuit->temperature;
      d.nVt = model.n * kParvelBoltzmannOverCharge * t;
      // At t equal to tn the logarithm is zero and the two band-gap terms cancel, so isT equals
      // is.
      d.isT = model.is * std::exp(std::log(t / tn) * model.xti / model.n + en -
                                  (model.eg - 7.02e-4 * t * t / (t + 1108)) / d.nVt);
      // With n 1, 27 degrees Celsius and isT 1e-15 A, nVt is 0.02586 V and vcrit about 0.79 V.
      d.vcrit = d.isT > 0 ? d.nVt * std::log(0.707106781186547 * d.nVt / d.isT) : kNoCriticalVoltage;
    }
  }
  return clean ? OK : ER_GENERAL;
}
