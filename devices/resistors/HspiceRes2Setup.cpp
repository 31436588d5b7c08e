// The level-2 resistor's parameters (whole values that hold a number or an
// expression text), setup with its expressions, state assignment, binding
// and the temperature pass with the resistance, AC resistance and
// capacitance from values, geometry and the model.
#include <cmath>
#include <memory>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/resistors/BulkCapacitance.h"
#include "devices/resistors/HspiceRes2.h"
#include "devices/resistors/LevelTwoResistorFields.h"
#include "devices/resistors/ResistanceCurrentExpression.h"
#include "devices/support/GenericParams.h"
#include "devices/support/InstanceBinding.h"

namespace {

// Turns the given parameters into the resistances, capacitance and expressions that the load uses.
// HR2param stores raw values, HR2setup fills in dependent defaults and builds expressions from
// texts, and HR2temperature then computes the numbers at the circuit's temperature. The given
// flags steer nearly every choice, and filling a default does not set them, so a later pass can
// derive it afresh. Setup and temperature both carry on past a bad instance and report failure at
// the end.
constexpr double kDefaultValue = 1000.0;
constexpr double kVacuumPermittivity = 8.8542149e-12; // F/m
// Stands in for the whole product of permittivity and "di" when the model leaves "di" at 0.
constexpr double kOxidePermittivity = 3.453148e-11;   // F/m

bool holdsText(const IFparamValue& value) { return value.kind == IF_VALUE_STRING; }

void modelDefaults(Circuit* circuit, HspiceRes2model& model) {
  // Runs in both setup and the temperature pass. The flag stays clear, so a changed dw or nominal
  // temperature is picked up the next time.
  if (!model.given[hr2mDl])
    model.dl = model.dw;
  if (!model.given[hr2mTref])
    model.tref = circuit->optionBlock->nomTemp;
}

// The defaults one parameter takes from another.
void instanceDefaults(HspiceRes2instance& r, const HspiceRes2model& model) {
  // The order matters, since "value" feeds "r" and "r" feeds "ac": with only value = 50 given, all
  // three hold 50. The 1000 shows up in readbacks but not in the resistance, which comes from
  // geometry or the model's "res" when neither "value" nor "r" is given.
  if (!r.given[hr2GivenValue])
    r.valueParam.setReal(kDefaultValue);
  if (!r.given[hr2GivenR])
    r.rParam = r.valueParam;
  if (!r.given[hr2GivenTc1])
    r.tc1 = r.value1;
  if (!r.given[hr2GivenTc2])
    r.tc2 = r.value2;
  if (!r.given[hr2GivenAc])
    r.acParam = r.rParam;
  if (!r.given[hr2GivenL])
    r.l = model.ml;
  if (!r.given[hr2GivenW])
    r.w = model.mw;
}

// The capacitance per area: "cox", else the dielectric over its thickness.
double areaCapacitance(const HspiceRes2model& model) {
  // A given "cox" wins even when it is 0, which then switches the area formula off in
  // instanceTemperature.
  if (model.given[hr2mCox])
    return model.cox;
  // With di = 3.9 and thick = 1e-8 this gives 8.8542149e-12 * 3.9 / 1e-8, about 3.45e-3 F/m2. A
  // zero thickness skips the division and yields 0.
  if (model.thick != 0)
    return (model.di != 0 ? kVacuumPermittivity * model.di : kOxidePermittivity) / model.thick;
  return 0;
}

// Builds the expressions of a resistance text; false when one failed.
bool setupExpressions(Circuit* circuit, DEVinstance* instance, const HspiceRes2model& model) {
  HspiceRes2instance& r = hr2Instance(instance);
  // Setup can run again on the same instance, so the old expressions go first. Clearing the
  // pointers keeps a failed build from leaving one that dangles.
  delete r.dcExpression;
  delete r.acExpression;
  r.dcExpression = r.acExpression = nullptr;
  bool clean = true;
  if (holdsText(r.rParam)) {
    // release() hands ownership to the instance; HR2freeInstance or the next setup deletes it.
    r.dcExpression = makeResistanceCurrent(circuit, instance, r.posNode, r.negNode, r.rParam.string()).release();
    clean = r.dcExpression != nullptr;
  }
  // Skipped when the DC text already failed.
  if (clean && holdsText(r.acParam)) {
    r.acExpression = makeResistanceValue(circuit, instance, r.acParam.string()).release();
    clean = r.acExpression != nullptr;
  }
  double a = model.acresmod;
  if (std::trunc(a) == 1 && r.given[hr2GivenAc])
    a = 0;
  // Mode 2 lets the DC expression do the AC load, mode 1 uses the AC expression's value, and 0 a
  // plain conductance or none. With acresmod = 1 and a text in "r" but no "ac", the mode is 2;
  // giving "ac" as a text turns a into 0 and the mode into 1. An acresmod of 1.5 without "ac"
  // matches neither and gives 0.
  r.acMode = r.dcExpression && a == 1 && !r.given[hr2GivenAc] ? 2 : r.acExpression && a == 0 ? 1 : 0;
  if (r.dcExpression)
    r.dcExpression->setup(circuit, instance);
  return clean;
}

// The number a parameter holds, or 1 for an expression text (which then
// gives the resistance itself).
double numberOrOne(const IFparamValue& value) { return holdsText(value) ? 1.0 : value.real(); }

// False after a listed message.
bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const HspiceRes2model& model, double cu) {
  HspiceRes2instance& r = hr2Instance(instance);
  if (!instance->multiplierGiven)
    instance->multiplier = 1.0;
  // Repeated from setup so that a value changed since then also reaches the parameters that
  // default to it.
  instanceDefaults(r, model);
  const double ws = r.w * model.shrink, ls = r.l * model.shrink;
  // The instance's coefficient wins if either "tc1" or "value_1" is given, because tc1 has already
  // taken value1 by now; otherwise the model's applies.
  const double tcR1 = r.given[hr2GivenTc1] || r.given[hr2GivenValue1] ? r.tc1 : model.tc1r;
  const double tcR2 = r.given[hr2GivenTc2] || r.given[hr2GivenValue2] ? r.tc2 : model.tc2r;
  r.temperature = circuit->temperature + r.dtemp;
  const double dT = r.temperature - model.tref;
  // With tcR1 = 0.001, tcR2 = 0 and dT = 50, the factor is 1.05.
  const double fR = 1 + tcR1 * dT + tcR2 * dT * dT;
  const double fC = 1 + model.tc1c * dT + model.tc2c * dT * dT;
  r.effWidth = ws - 2 * model.dw;
  // The resistance shortens the length by dlr, while the capacitance below uses dl.
  r.effLength = ls - 2 * model.dlr;

  bool clean = true;
  double r0;
  // A given value comes first, then sheet resistance, then the model's "res". With rsh = 100,
  // length 10 um, width 2 um and all factors 1, the second form gives 500 ohms. The product test
  // sends a zero width, length or rsh on to "res". For a text the number is 1, so r0 is just the
  // factor applied to the expression.
  if (r.given[hr2GivenValue] || r.given[hr2GivenR])
    r0 = numberOrOne(r.rParam) * fR * r.scale / r.m;
  else if (r.effWidth * r.effLength * model.rsh > 0)
    r0 = fR * r.scale * model.rsh * r.effLength / (r.effWidth * r.m);
  else
    r0 = fR * r.scale * model.res / r.m;
  if (r0 == 0) {
    devif_Error(circuit, "Instance '%s':%s", instance->name, "Zero resistance not supported");
    clean = false;
  }
  // Keeps the resistance above 0, because the load divides by it.
  r.resistance = r0 > 0 ? r0 : 1.0;

  double rac0;
  if (r.given[hr2GivenAc])
    rac0 = numberOrOne(r.acParam) * fR * r.scale / r.m;
  else if (model.given[hr2mRac])
    rac0 = fR * r.scale * model.rac / r.m;
  else
    rac0 = r.resistance;
  // The same rule protects the division by the AC resistance in the load and the AC code.
  r.acResistance = rac0 > 0 ? rac0 : 1.0;

  const bool drawn = r.given[hr2GivenL] || r.given[hr2GivenW] || model.given[hr2mMl] || model.given[hr2mMw];
  // A given "c" comes first, then drawn geometry, then the model's "cap". The factor m multiplies
  // here, where it divides the resistance.
  if (r.given[hr2GivenC]) {
    r.capacitance = fC * r.m * r.scale * r.c;
  } else if (drawn && cu != 0) {
    const double lc = ls - 2 * model.dl, wc = ws - 2 * model.dw;
    // Area plus side walls: lc = 10 um, wc = 2 um, cu = 1e-3 and capsw = 1e-10 give 2e-14 +
    // 2.4e-15 = 2.24e-14 F before the factors.
    r.capacitance = (lc * wc * cu + 2 * (lc + wc) * model.capsw) * fC * r.m * r.scale;
  } else if (model.given[hr2mCap]) {
    r.capacitance = fC * r.m * r.scale * model.cap;
  } else {
    r.capacitance = 0;
  }
  return clean;
}

} // namespace

int HR2param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  HspiceRes2instance& r = hr2Instance(instance);
  // These three may hold a number or a text, so the whole value is copied instead of one real.
  IFparamValue* whole = id == kHr2Ac ? &r.acParam : id == kHr2R ? &r.rParam : id == kHr2Value ? &r.valueParam : nullptr;
  if (whole) {
    *whole = *value;
    // The caller's text pointer is swapped for the interned one, so the stored value does not
    // depend on the caller's buffer.
    if (holdsText(*whole))
      whole->payload.text = devif_InternString(circuit, whole->payload.text);
    return OK;
  }
  if (id == kHr2Multiplier) {
    setInstanceMultiplier(instance, value);
    return OK;
  }
  return genericInstanceParam<HspiceRes2instance>(circuit, id, value, instance, nullptr);
}

int HR2modParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  // kHr2Bulk is passed along because it is the one model id in the table that is not made from a
  // field offset.
  return setLevelTwoModelParam<HspiceRes2model>(circuit, id, value, model, kHr2Bulk);
}

int HR2modAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  return askLevelTwoModelParam<HspiceRes2model>(circuit, id, value, model, kHr2Bulk);
}

// An expression that cannot be built stops the analysis here, so that no
// load evaluates an expression that is not there.
int HR2setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    HspiceRes2model& model = hr2Model(m);
    devif_DefaultModelFields(circuit, m);
    modelDefaults(circuit, model);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      instanceDefaults(hr2Instance(instance), model);
      // The call stands to the left of &&, so it runs for every instance even after a failure.
      // Swapping the operands would skip the rest.
      clean = setupExpressions(circuit, instance, model) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}

int HR2assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  // Wide values take two slots each, so the other branch first rounds the start up to an even
  // slot: 7 becomes 8, while 8 stays. Both wide precisions reserve the Real80 count.
  if (circuit->precisionMode == PrecisionDouble) {
    instance->firstState = *nextState;
    *nextState += kBulkStateSlots<double>;
    return OK;
  }
  *nextState += *nextState % 2;
  instance->firstState = *nextState;
  *nextState += kBulkStateSlots<Real80>;
  return OK;
}

int HR2bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  hr2Instance(instance).quadBound = 0; // a new matrix: the binary128 cells are looked up again
  return bindLevelTwoResistor<HspiceRes2instance>(circuit, instance, pass);
}

// A zero resistance is listed and stops the analysis, which would otherwise
// run on the 1 ohm put in its place.
int HR2temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    HspiceRes2model& model = hr2Model(m);
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    modelDefaults(circuit, model);
    // Depends on the model alone, so it is computed once and shared by its instances.
    const double cu = areaCapacitance(model);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      // As in setup, the call comes first so that every zero resistance gets listed.
      clean = instanceTemperature(circuit, instance, model, cu) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}
