// The mutual inductance's parameters, setup (the two branch equations),
// state assignment with its registration at both inductors, matrix binding
// and temperature pass (the mutual inductance and the checks of the pair).
#include <cmath>
#include <cstddef>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceQuantity.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "devices/CouplingRegistration.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/inductors/MutualInductance.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/GenericParams.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/ParamRows.h"
#include "devices/support/StateReservation.h"
#include "platform/support/YString.h"

namespace {

constexpr int given(int index) { return paramFieldId(offsetof(MUT1instance, given)) + index; }

// A quantity of a named instance; 0 when it cannot be read.
double quantity(Circuit* circuit, const char* instanceName, const char* name) {
  double value = 0.0;
  if (!instanceName || !devif_AskInstanceQuantity(circuit, instanceName, name, &value))
    return 0.0;
  return value;
}

void drawDefaults(Circuit* circuit, DEVinstance* instance) {
  MUT1instance& k = mutInstance(instance);
  devif_DefaultInstanceFields(circuit, instance);
  if (!k.given[mutGivenM])
    k.m = std::sqrt(quantity(circuit, k.inductor1, "M") * quantity(circuit, k.inductor2, "M"));
}

int findBranch(Circuit* circuit, DEVinstance* instance, const char* inductor) {
  const int branch = inductor ? devif_FindBranch(circuit, inductor) : 0;
  if (branch == 0)
    devif_Error(circuit, "Instance '%s': Unknown controlling source '%s'", instance->name, inductor ? inductor : "");
  return branch;
}

// Tells the named inductor the state index of its coupled flux in each
// precision layout.
void registerWith(Circuit* circuit, DEVinstance* instance, const char* inductor, int base, int value) {
  int type = -1;
  DEVinstance* target = nullptr;
  if (!inductor || devif_FindInstance(circuit, &type, &target, inductor, false) != OK) {
    devif_Error(circuit, "Instance '%s': coupling to non-existent instance '%s'", instance->name,
                inductor ? inductor : "");
    return;
  }
  CKTaddCoupling(circuit, target, base + value, base + 2 * value, base + 2 * value);
}

// False, with the message, for a nodal inductor.
bool checkNotNodal(Circuit* circuit, DEVinstance* instance, const char* inductor) {
  if (quantity(circuit, inductor, "_N") == 0)
    return true;
  devif_Error(circuit, "Instance '%s': Cannot couple to inductor %s as it is nodal - i.e. has an initial condition",
              instance->name, inductor);
  return false;
}

} // namespace

const IFparamInfo kMutualInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(mutGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(mutGivenMultiplier), 0, 0, ""},
    {"coefficient", paramFieldId(offsetof(MUT1instance, coefficient)), 0x83004, "PT_UNKNOWN", realDefault(1),
     given(mutGivenCoefficient), 0, 0, ""},
    {"m", paramFieldId(offsetof(MUT1instance, m)), 0x83004, "PT_UNKNOWN", realDefault(0), given(mutGivenM), 0, 0, ""},
    {"inductor1", kMutParamInductor1, 0x3040, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(mutGivenInductor1), 0,
     0, ""},
    {"inductor2", kMutParamInductor2, 0x3040, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(mutGivenInductor2), 0,
     0, ""},
};
const int kMutualInstanceParmCount = static_cast<int>(std::size(kMutualInstanceParms));

int MUT1param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  MUT1instance& k = mutInstance(instance);
  if (id == kMutParamInductor1 || id == kMutParamInductor2) {
    const char* text = value->kind == IF_VALUE_STRING ? value->payload.text : nullptr;
    const char* stored = text ? devif_InternString(circuit, text) : nullptr;
    (id == kMutParamInductor1 ? k.inductor1 : k.inductor2) = stored;
    return OK;
  }
  return genericInstanceParam<MUT1instance>(circuit, id, value, instance, select);
}

int MUT1setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next) {
    devif_DefaultModelFields(circuit, model);
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      MUT1instance& k = mutInstance(instance);
      circuit->currentInstanceName = instance->name;
      drawDefaults(circuit, instance);
      k.branch1 = findBranch(circuit, instance, k.inductor1);
      k.branch2 = findBranch(circuit, instance, k.inductor2);
    }
  }
  return OK;
}

int MUT1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  const int base = reserveStateBlock({48, 8}, {96, 16}, {96, 16}, circuit->precisionMode == PrecisionQuad,
                                     circuit->precisionMode == PrecisionExtended, nextState);
  instance->firstState = base;
  MUT1instance& k = mutInstance(instance);
  registerWith(circuit, instance, k.inductor2, base, kMutualFluxIn2);
  registerWith(circuit, instance, k.inductor1, base, kMutualFluxIn1);
  return OK;
}

int MUT1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  MUT1instance& k = mutInstance(instance);
  k.quadBound = 0; // a new matrix: the binary128 cells are looked up again
  const int core = instance->loadPartition;
  k.cells[mut12] = bindInstanceCell(circuit, instance, k.branch1, k.branch2, pass);
  k.cells[mut21] = bindInstanceCell(circuit, instance, k.branch2, k.branch1, pass);
  k.rhs2 = devif_GetRhsIndexMP(circuit, core, k.branch2, pass);
  k.rhs1 = devif_GetRhsIndexMP(circuit, core, k.branch1, pass);
  return OK;
}

// A coupling that cannot be made is reported, and the pass then fails.
int MUT1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool sound = true;
  for (DEVmodel* model = models; model; model = model->next) {
    circuit->currentInstanceName = model->name;
    devif_DefaultModelFields(circuit, model);
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      MUT1instance& k = mutInstance(instance);
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      drawDefaults(circuit, instance);
      const double product =
          quantity(circuit, k.inductor1, "INDUCTANCE") * quantity(circuit, k.inductor2, "INDUCTANCE");
      double mutual = 0.0;
      // Neither coupling has a physical meaning; both would leave a singular
      // matrix with no word of the line that caused it.
      if (k.inductor1 && k.inductor2 && sp_EqualNoCase(k.inductor1, k.inductor2)) {
        devif_Error(circuit, "Instance '%s': Cannot couple inductor %s to itself", instance->name, k.inductor1);
        sound = false;
      } else if (std::fabs(k.coefficient) > 1.0) {
        devif_Error(circuit, "Instance '%s': Coupling coefficient %g is greater than 1 in magnitude", instance->name,
                    k.coefficient);
        sound = false;
      } else if (product < 0) { // no real mutual inductance: nothing is stamped
        devif_Error(circuit, "Instance '%s': Cannot couple inductors %s and %s of opposite signs", instance->name,
                    k.inductor1, k.inductor2);
        sound = false;
      } else {
        mutual = std::sqrt(product) * k.coefficient;
      }
      sound = checkNotNodal(circuit, instance, k.inductor1) && sound;
      sound = checkNotNodal(circuit, instance, k.inductor2) && sound;
      // Kept whatever the mode: the group load leaves it out of DC points, and
      // a temperature pass during an operating point must not lose it.
      k.mutualFor1 = k.mutualFor2 = -mutual;
    }
  }
  return sound ? OK : ER_GENERAL;
}
