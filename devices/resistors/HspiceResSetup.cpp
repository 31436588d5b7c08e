// The version-8.0 level-2 resistor's parameters, setup (its expressions and
// the bulk node the model names), binding and temperature pass.
#include <cmath>
#include <memory>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/resistors/HspiceRes.h"
#include "devices/resistors/LevelTwoResistorFields.h"
#include "devices/resistors/ResistanceCurrentExpression.h"
#include "devices/support/GenericParams.h"
#include "devices/support/InstanceBinding.h"

namespace {

// Turns the entered parameters into what the loads use. HRparam keeps a resistance as a number or
// as an expression text, HRsetup parses the texts and creates the bulk node, HRbindMatrix binds
// the matrix cells, and HRtemperature computes resistance, AC resistance and capacitance with
// their temperature factors. Setup must precede binding and the temperature pass, which both look
// at whether an expression exists. Failures are collected over the whole list of instances before
// an error is returned, so one run reports them together.
constexpr double kCelsiusToKelvin = 273.15;
constexpr double kVacuumPermittivity = 8.8542149e-12; // F/m
constexpr double kOxidePermittivity = 3.453148e-11;   // F/m

// The text of an expression value, or null for a number.
const char* expressionText(Circuit* circuit, const IFparamValue* value) {
  return value->kind == IF_VALUE_STRING && value->string() ? devif_InternString(circuit, value->string()) : nullptr;
}

bool setupInstance(Circuit* circuit, DEVinstance* instance, const HspiceResmodel& model) {
  HspiceResinstance& r = hrInstance(instance);
  // Setup can run more than once on an instance; without these deletes the earlier expressions
  // would leak.
  delete r.dcExpression;
  delete r.acExpression;
  r.dcExpression = r.acExpression = nullptr;
  bool clean = true;
  if (r.rText) {
    r.dcExpression = makeResistanceCurrent(circuit, instance, r.posNode, r.negNode, r.rText).release();
    clean = r.dcExpression != nullptr;
  }
  // Without an ac value of its own, the instance uses its resistance text for AC too, unless the
  // model gives rac. Reassigning it here also keeps a repeated setup in step with a changed r.
  if (!r.given[hrGivenAc])
    r.acText = model.given[hrmRac] ? nullptr : r.rText;
  if (r.acText && clean) {
    r.acExpression = makeResistanceValue(circuit, instance, r.acText).release();
    clean = r.acExpression != nullptr;
  }
  // Mode 2 lets the current expression make its own AC stamps, mode 1 uses the conductance of the
  // AC expression at the operating point, and mode 0 uses 1/acResistance. An ac given on the
  // instance rules out mode 2 even when acresmod is 1.
  r.acMode = r.dcExpression && model.acresmod == 1 && !r.given[hrGivenAc] ? 2
             : r.acExpression && model.acresmod == 0                      ? 1
                                                                          : 0;
  // The test for 0 keeps a node that already exists, so a second setup does not request another.
  if (r.bulkNode == 0 && model.bulk)
    devif_MakeInternalNode(circuit, model.bulk, nullptr, "", 1, &r.bulkNode, instance);
  if (r.dcExpression)
    r.dcExpression->setup(circuit, instance);
  return clean;
}

// The capacitance per area, with the message of a zero thickness; 0 when the
// model gives the capacitance itself.
double areaCapacitance(Circuit* circuit, const DEVmodel* m, const HspiceResmodel& model, bool* clean) {
  if (model.given[hrmCap])
    return 0;
  if (model.given[hrmCox])
    return model.cox;
  // For example, di 3.9 and a thickness of 1e-7 m give 8.854e-12 * 3.9 / 1e-7, about 3.45e-4 F/m2.
  // Without di the oxide constant gives practically the same.
  if (model.thick != 0)
    return (model.di != 0 ? kVacuumPermittivity * model.di : kOxidePermittivity) / model.thick;
  // Only a thickness explicitly set to zero is an error; one left out just means no area
  // capacitance.
  if (model.given[hrmThick]) {
    devif_Error(circuit, "Model '%s': THICK may not be zero if COX is not specified", m->name);
    *clean = false;
  }
  return 0;
}

bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const HspiceResmodel& model, double cu) {
  HspiceResinstance& r = hrInstance(instance);
  devif_DefaultInstanceFields(circuit, instance);
  r.noiseConductanceValid = 0;
  if (!r.given[hrGivenL])
    r.l = model.ml;
  if (!r.given[hrGivenTc1])
    r.tc1 = r.value1;
  if (!r.given[hrGivenTc2])
    r.tc2 = r.value2;
  if (!r.given[hrGivenW])
    r.w = model.mw;
  const double ws = r.w * model.shrink, ls = r.l * model.shrink;
  // An instance coefficient counts when given under either name, even if it is zero; otherwise the
  // model's applies. This is decided separately for the linear and the quadratic term.
  const double tcR1 = r.given[hrGivenTc1] || r.given[hrGivenValue1] ? r.tc1 : model.tc1r;
  const double tcR2 = r.given[hrGivenTc2] || r.given[hrGivenValue2] ? r.tc2 : model.tc2r;
  r.temperature = circuit->temperature + r.dtemp;
  // The instance temperature is in kelvin and tref in degrees Celsius, hence the extra offset.
  const double dT = r.temperature - model.tref - kCelsiusToKelvin;
  const double fR = 1 + tcR1 * dT + tcR2 * dT * dT;
  const double fC = 1 + model.tc1c * dT + model.tc2c * dT * dT;
  r.effWidth = ws - 2 * model.dw;
  r.effLength = ls - 2 * model.dlr;
  const double mtot = r.m * instance->multiplier;

  bool clean = true;
  // A given r beats the sheet resistance, which beats the model's res. With fR 1.01, scale 1 and
  // mtot 2, an r of 1000 gives 505 ohms, while an expression leaves only the factor 0.505, since
  // its text supplies the ohms at load time. A sheet of 100 ohms, 10 um long and 2 um wide, gives
  // 500 before the factors.
  if (r.given[hrGivenR])
    r.resistance = fR * r.scale / mtot * (r.dcExpression ? 1.0 : r.rValue);
  else if (r.effWidth * r.effLength * model.rsh > 0)
    r.resistance = fR * r.scale * model.rsh * r.effLength / (r.effWidth * mtot);
  else
    r.resistance = fR * r.scale * model.res / mtot;
  // A resistor with no r, no usable sheet geometry and no res ends up here, since res defaults to
  // 0.
  if (r.resistance == 0) {
    devif_Error(circuit, "Instance '%s':%s", instance->name, "Zero resistance not supported");
    clean = false;
  }
  if (r.acText)
    r.acResistance = fR * r.scale / mtot;
  else if (r.given[hrGivenAc])
    r.acResistance = fR * r.scale * r.acValue / mtot;
  else if (model.given[hrmRac])
    r.acResistance = fR * r.scale * model.rac / mtot;
  else
    r.acResistance = r.resistance;
  if (r.acResistance == 0) {
    devif_Error(circuit, "Instance '%s':%s", instance->name, "Zero AC resistance not supported");
    clean = false;
  }
  // The temperature factor of the capacitance applies once to the whole
  // geometric capacitance, area and sidewall alike.
  if (r.given[hrGivenC]) {
    r.capacitance = fC * mtot * r.scale * r.c;
  } else if (model.given[hrmCap]) {
    r.capacitance = fC * mtot * r.scale * model.cap;
  } else {
    // The length is shortened by dl here but by dlr for the resistance. With lc 10 um, wc 2 um, cu
    // 3e-4 and capsw 1e-10, the area gives 6e-15 F and the sidewalls 2.4e-15 F.
    const double lc = ls - 2 * model.dl, wc = ws - 2 * model.dw;
    r.capacitance = (lc * wc * cu + 2 * (lc + wc) * model.capsw) * fC * mtot * r.scale;
  }
  return clean;
}

} // namespace

int HRparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  HspiceResinstance& r = hrInstance(instance);
  switch (id) {
  case kHrOff:
    r.off = paramNumber(value) != 0;
    return OK;
  case kHrR:
    // Assigning the text even when it is null lets a later number replace an earlier expression.
    r.rText = expressionText(circuit, value);
    if (!r.rText)
      r.rValue = paramNumber(value);
    return OK;
  case kHrAc:
    r.acText = expressionText(circuit, value);
    if (!r.acText)
      r.acValue = paramNumber(value);
    return OK;
  default:
    return id < PARAM_ID_DEVICE ? setInstanceFieldOrMultiplier(circuit, id, value, instance) : E_BADPARM;
  }
}

int HRmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  return setLevelTwoModelParam<HspiceResmodel>(circuit, id, value, model, kHrBulk);
}

int HRmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  return askLevelTwoModelParam<HspiceResmodel>(circuit, id, value, model, kHrBulk);
}

int HRsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      // The call stands left of the && so that the remaining instances are still set up after a
      // failure; the same holds in HRtemperature.
      clean = setupInstance(circuit, instance, hrModel(m)) && clean;
    }
  return clean ? OK : ER_GENERAL;
}

int HRbindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  return bindLevelTwoResistor<HspiceResinstance>(circuit, instance, pass);
}

// A zero resistance or AC resistance is listed and stops the analysis: the
// loads divide by them.
int HRtemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    HspiceResmodel& model = hrModel(m);
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    // Must follow the model defaults, which could otherwise overwrite it, and precede the
    // instances, whose capacitance uses dl.
    if (!model.given[hrmDl])
      model.dl = model.dw;
    // The nominal temperature option is in kelvin: 300.15 becomes a tref of 27.
    if (!model.given[hrmTref])
      model.tref = circuit->optionBlock->nomTemp - kCelsiusToKelvin;
    const double cu = areaCapacitance(circuit, m, model, &clean);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      clean = instanceTemperature(circuit, instance, model, cu) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}
