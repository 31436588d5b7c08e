// The MESFET's setup (polarity, state slots, the internal drain and source
// behind the series resistances), matrix binding, model preprocessing and
// initial conditions.
#include <array>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/mesfet/Mes.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
// The gate charge limits the junction voltage to Vmax = 0.5 V and continues
// linearly beyond it with the slope at Vmax, sqrt(1 - Vmax / pb).
constexpr double kChargeVmax = 0.5;

// The internal source and drain behind RS and RD.
std::array<InternalNodeRule, 2> seriesResistanceRules(MES_instance& z, const MES_model& model) {
  return {{{&z.sourceNode, &z.sourcePrimeNode, "source", model.rs == 0, "RS==0"},
           {&z.drainNode, &z.drainPrimeNode, "drain", model.rd == 0, "RD==0"}}};
}

} // namespace

int MESsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int* stateCount) {
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    MES_model& model = mesModel(m);
    if (model.polarity != 1 && model.polarity != -1)
      model.polarity = 1;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MES_instance& z = mesInstance(instance);
      circuit->currentInstanceName = instance->name;
      instance->firstState = *stateCount;
      *stateCount += kMesStateCount;
      // A zero resistance joins its internal node to the terminal, whatever
      // number the node was given before (a nodeset's node included).
      const auto rules = seriesResistanceRules(z, model);
      for (const InternalNodeRule& rule : rules)
        if (rule.collapsed)
          *rule.inner = *rule.outer;
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
    }
  }
  return OK;
}

void mesEntryNodes(const MES_instance& z, int (&rows)[mesEntryCount][2]) {
  const int d = z.drainNode, g = z.gateNode, s = z.sourceNode, dp = z.drainPrimeNode, sp = z.sourcePrimeNode;
  const int pairs[mesEntryCount][2] = {{d, dp},  {g, dp},  {g, sp}, {s, sp}, {dp, d},  {dp, g},  {dp, sp}, {sp, g},
                                       {sp, s}, {sp, dp}, {d, d},   {g, g},  {s, s},  {dp, dp}, {sp, sp}};
  for (int k = 0; k < mesEntryCount; ++k) {
    rows[k][0] = pairs[k][0];
    rows[k][1] = pairs[k][1];
  }
}

int MESbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  MES_instance& z = mesInstance(instance);
  z.quadElementsBound = 0; // a new matrix: the binary128 cells are looked up again
  int rows[mesEntryCount][2];
  mesEntryNodes(z, rows);
  for (int k = 0; k < mesEntryCount; ++k)
    z.elements[k] = bindInstanceCell(circuit, instance, rows[k][0], rows[k][1], pass);
  const int core = instance->loadPartition;
  z.gateRhs = devif_GetRhsIndexMP(circuit, core, z.gateNode, pass);
  z.drainPrimeRhs = devif_GetRhsIndexMP(circuit, core, z.drainPrimeNode, pass);
  z.sourcePrimeRhs = devif_GetRhsIndexMP(circuit, core, z.sourcePrimeNode, pass);
  z.sourceRhs = devif_GetRhsIndexMP(circuit, core, z.sourceNode, pass);
  z.drainRhs = devif_GetRhsIndexMP(circuit, core, z.drainNode, pass);
  return OK;
}

// The gate charge has no value with a junction potential at or below Vmax:
// such a model is refused, which stops the analysis.
int MEStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    devif_DefaultModelFields(circuit, m);
    MES_model& model = mesModel(m);
    if (!(model.pb > kChargeVmax)) {
      devif_Error(circuit, "Model '%s':%s", m->name, "Parameter PB (VBI) must be greater than 0.5");
      clean = false;
    }
    model.drainConductance = model.rd != 0 ? 1 / model.rd : 0.0;
    model.sourceConductance = model.rs != 0 ? 1 / model.rs : 0.0;
    model.vcrit = kMesThermalVoltage * std::log(kMesThermalVoltage / (model.is * kSqrt2));
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      devif_DefaultInstanceFields(circuit, instance);
      clean = checkCollapseSinceSetup(circuit, instance, seriesResistanceRules(mesInstance(instance), model)) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}

int MESinitialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MES_instance& z = mesInstance(instance);
      if (!z.given[mesGivenIcVds])
        z.icVds = static_cast<double>(circuit->rhs[z.drainNode] - circuit->rhs[z.sourceNode]);
      if (!z.given[mesGivenIcVgs])
        z.icVgs = static_cast<double>(circuit->rhs[z.gateNode] - circuit->rhs[z.sourceNode]);
    }
  return OK;
}
