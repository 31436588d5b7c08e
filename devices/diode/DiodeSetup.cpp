// The diode's setup (defaults, the internal node behind the series
// resistance), matrix binding, temperature pass, model audit and initial
// conditions.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/diode/Diode.h"
#include "devices/diode/JunctionDiodeLoad.h"
#include "devices/diode/JunctionDiodeSetup.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/RangeAudit.h"
#include "platform/support/YList.h"

namespace {

constexpr double kCelsiusToKelvin = 273.15;
constexpr double kBoltzmannOverCharge = 8.61708691805813e-05; // V/K
constexpr double kReferenceTemperature = 300.15;
// Equal to energyGap(300.15) divided by the thermal voltage there, 1.11509 / 0.0258642. The
// argument it is added to therefore vanishes at the reference temperature. It depends on the
// constants above and on the gap formula, and must be recomputed if one of them changes.
constexpr double kGapOffset = 43.11319457031268;
constexpr double kCapacitanceTemperatureFactor = 0.0004; // per kelvin
constexpr double kInverseSqrt2 = 0.707106781186547;
constexpr double kStageOff = 1e+100; // a limiting stage that never applies

// The silicon energy gap (eV) at temperature t.
double energyGap(double t) { return 1.16 - 0.000702 * t * t / (t + 1108); }

// Setup and the temperature pass both build the rule here, so they judge the collapse by the same
// test. It holds pointers into the instance's node fields and must not outlive the instance.
InternalNodeRule seriesResistanceRule(DIODE1_instance& d, const DIODE1_model& model) {
  return {&d.posNode, &d.innerNode, "internal", model.rs == 0, "RS==0"};
}

// The temperature-independent part of a model's temperature laws.
struct ModelTemperature {
  double ambient;  // kelvin
  double nominal;  // kelvin
  // Kept because the model's f2 and each instance's tF1 both need it.
  double lnOneMinusFc;
  double pbo;    // junction potential at the reference temperature
  double gmaold; // its relative change at the nominal temperature
};

// Runs once per model and ahead of its instances: besides the returned values it writes f2, f3 and
// the clipped breakdown currents into the model, and instanceTemperature reads the latter.
ModelTemperature modelTemperature(Circuit* circuit, DIODE1_model& model) {
  ModelTemperature t{};
  t.ambient = circuit->temperature;
  if (model.given[dioGivenTRelGlobal])
    t.ambient += model.tRelGlobal;
  // Comes after the relative shift and overwrites it, so an absolute temperature wins when both
  // are given. From 300.15 K, t_rel_global = 10 gives 310.15, while t_abs = 50 gives 323.15
  // whatever the shift.
  if (model.given[dioGivenTAbs])
    t.ambient = model.tAbs + kCelsiusToKelvin;
  // The parameter is in Celsius and is converted; the option is used as it stands, in kelvin.
  t.nominal = model.given[dioGivenTnom] ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
  const double vtnom = kBoltzmannOverCharge * t.nominal;
  const double fact1 = t.nominal / kReferenceTemperature;
  const double argNom = -energyGap(t.nominal) / vtnom + kGapOffset;
  const double pbfact1 = -(3 * std::log(fact1) + argNom) * vtnom;
  t.lnOneMinusFc = std::log(1 - model.fc);
  // Powers are taken through the stored logarithm. With fc = 0.5 and m = 0.5, f2 is 0.5^1.5 =
  // 0.354 and f3 is 1 - 0.75 = 0.25.
  model.f2 = std::exp(t.lnOneMinusFc * (1 + model.m));
  model.f3 = 1 - (1 + model.m) * model.fc;
  // A negative current becomes 0, which criticalVoltage then treats as a stage that is off.
  model.ibvPos = std::max(model.ibv, 0.0);
  model.ibvlPos = std::max(model.ibvl, 0.0);
  // Carries vj from the nominal temperature back to the reference; instanceTemperature applies the
  // inverse step. At a nominal 300.15 K, fact1 is 1 and pbfact1 is 0, so pbo is simply vj and
  // gmaold is 0.
  t.pbo = (model.vj - pbfact1) / fact1;
  t.gmaold = (model.vj - t.pbo) / t.pbo;
  return t;
}

// vt n ln(vt n / (sqrt 2 i)): where the exponential's curvature makes Newton
// steps need limiting; off without a positive current.
double criticalVoltage(double vtn, double current) {
  // The test also keeps a zero or negative current out of the division and the logarithm. For vtn
  // = 0.02586 and a current of 1e-14 the result is about 0.73 V.
  return current > 0 ? vtn * std::log(vtn * kInverseSqrt2 / current) : kStageOff;
}

// The instance's temperature-adjusted values; false when a message was listed.
bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const DIODE1_model& model,
                         const ModelTemperature& mt) {
  DIODE1_instance& d = diodeInstance(instance);
  bool clean = true;
  d.mScale = d.mult;
  d.plainJunction = false; // until the pass below has set what it needs
  // An instance temperature replaces the ambient one altogether, and dtemp is then ignored.
  const double t = d.given[dioGivenTemp] ? d.temp + kCelsiusToKelvin : mt.ambient + d.dtemp;
  d.devTemp = t;
  // Below absolute zero the laws below give a junction potential that names
  // neither temperature.
  if (!(t > 0 && mt.nominal > 0)) {
    // Names the device temperature if that is the bad one and the nominal otherwise, converted
    // back to Celsius.
    devif_Error(circuit, "Instance '%s': %s %g C is below absolute zero (-273.15 C)", instance->name,
                t > 0 ? "nominal temperature" : "temperature", (t > 0 ? mt.nominal : t) - kCelsiusToKelvin);
    // Leaves before any logarithm or division by a temperature; plainJunction is still false.
    return false;
  }
  const double vt = kBoltzmannOverCharge * t;
  const double fact2 = t / kReferenceTemperature;
  const double argT = -energyGap(t) / vt + kGapOffset;
  const double pbfact = -(3 * std::log(fact2) + argT) * vt;
  // When t equals the nominal temperature this undoes the model's step exactly and gives back vj.
  d.tVJ = pbfact + mt.pbo * fact2;
  // Written as a negation so that a NaN is reported too. The pass continues, so a second message
  // about the same instance can still be listed.
  if (!(d.tVJ > 0)) {
    devif_Error(circuit, "Instance '%s':%s", instance->name,
                "VJ parameter is too small for simulation at this temperature.\nIncrease VJ or reduce temperature to "
                "resolve");
    clean = false;
  }
  // The depletion capacitance follows the junction potential's relative change
  // from the nominal to the device temperature.
  const double gmanew = (d.tVJ - mt.pbo) / mt.pbo;
  // a belongs to the nominal temperature and b to the device's. When the two temperatures agree, a
  // equals b and tCJ0 is area times cjo.
  const double a = kCapacitanceTemperatureFactor * (mt.nominal - kReferenceTemperature) - mt.gmaold;
  const double b = kCapacitanceTemperatureFactor * (t - kReferenceTemperature) - gmanew;
  d.tCJ0 = d.area * model.cjo * (1 + model.m * b) / (1 + model.m * a);

  const double r = t / mt.nominal;
  // The power r^(xti/nr) and the gap exponential are merged into one exponent. At r = 1 it is 0,
  // leaving isr times area.
  d.tISR = model.isr * d.area * std::exp(std::log(r) * model.xti / model.nr + (r - 1) * model.eg / (vt * model.nr));
  // The same exponent with n in place of nr. From 300.15 K to 310.15 K with eg = 1.11, n = 1 and
  // xti = 3, x is about 1.48, so the saturation current grows about 4.4 times.
  const double x = (r - 1) * model.eg / (model.n * vt) + std::log(r) * model.xti / model.n;
  if (x >= model.maxexparg) {
    devif_Error(circuit, "Instance '%s':%s", instance->name,
                "The IS parameter adjusted for temperature has exceeded its maximum limit probably because the N "
                "parameter is too small.\nIncrease N or fix temperature to ambient using T_ABS parameter");
    clean = false;
  }
  // The exponent is clipped so that the remaining values stay finite after the message above. This
  // is the current per unit area; vcrit below uses it, so limiting does not depend on the area.
  const double isT = model.is > 0 ? model.is * std::exp(std::min(x, model.maxexparg)) : 0.0;
  d.tIS = d.area * isT;
  // The general form divides by 1 - m, so m == 1 takes its limit, the logarithm. With fc = 0.5 and
  // tVJ = 1 the result is 0.693 for m = 1 and 0.586 for m = 0.5.
  d.tF1 = model.m == 1 ? -mt.lnOneMinusFc * d.tVJ
                       : d.tVJ * (1 - std::exp((1 - model.m) * mt.lnOneMinusFc)) / (1 - model.m);
  d.fcVJ = d.tVJ * model.fc;
  d.vtN = vt * model.n;
  d.vtNBV = vt * model.nbv;
  d.vtNBVL = vt * model.nbvl;
  const double dT = t - mt.nominal;
  d.tBV = model.bv * (1 + model.tbv1 * dT + model.tbv2 * dT * dT);
  d.vcrit = criticalVoltage(d.vtN, isT);
  // With bv at its default of 0, both breakdown stages get the voltage that never applies.
  const bool breakdown = d.tBV > 0;
  d.vcritBV = breakdown ? criticalVoltage(d.vtNBV, model.ibvPos) : kStageOff;
  d.vcritBVL = breakdown ? criticalVoltage(d.vtNBVL, model.ibvlPos) : kStageOff;
  // Zero means no series conductance, matching the merged node for rs == 0, and avoids the
  // division. An area of 2 with rs = 10 at the nominal temperature gives 0.2.
  d.gRS = model.given[dioGivenRs] && model.rs != 0
              ? d.area / ((1 + model.trs1 * dT + model.trs2 * dT * dT) * model.rs)
              : 0.0;
  d.tIKF = (1 + model.tikf * dT) * d.area * model.ikf;
  d.vtNR = vt * model.nr;
  // True only if breakdown, high-injection, recombination and multiplicity all drop out.
  // Recombination is judged by its given flag, so an explicit isr = 0 still clears this.
  d.plainJunction = d.tBV == 0 && !(d.tIKF > 0) && !model.given[dioGivenIsr] && d.mScale == 1;
  return clean;
}

} // namespace

int DIODE1setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  return setupJunctionDiodes<DIODE1_model, DIODE1_instance>(
      models, circuit, devif_DefaultModelFields, devif_DefaultInstanceFields,
      [](DIODE1_instance& d, const DIODE1_model& model) { return seriesResistanceRule(d, model); });
}

// Needs the inner node that setup chose, since five of the seven entries use it.
int DIODE1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  bindJunctionDiode(circuit, instance, diodeInstance(instance), pass);
  return OK;
}

// A listed message stops the analysis: the values computed past it (a junction
// potential at or below 0, a clipped saturation current) are not a device.
int DIODE1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    DIODE1_model& model = diodeModel(m);
    circuit->currentInstanceName = m->name;
    devif_DefaultModelFields(circuit, m);
    // Must follow the model defaults, as it reads parameters the user may not have set.
    const ModelTemperature mt = modelTemperature(circuit, model);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      devif_DefaultInstanceFields(circuit, instance);
      const InternalNodeRule rules[] = {seriesResistanceRule(diodeInstance(instance), model)};
      // The calls stand to the left of && so that they run even after an earlier failure, and one
      // pass lists the messages of all instances.
      clean = checkCollapseSinceSetup(circuit, instance, rules) && clean;
      clean = instanceTemperature(circuit, instance, model, mt) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}

void DIODE1modelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const DIODE1_model& model = diodeModel(instance->model);
  auditValueRange(instance, "CJO", model.cjo, audit);
  if (model.n != 1 && model.n < 0.05)
    addAuditFinding(instance, 7, "N", "N < 0.05", audit);
  // Exactly 0 is exempt because it merges the nodes; only a tiny nonzero resistance yields a huge
  // conductance.
  if (model.rs != 0 && model.rs < 1e-7)
    addAuditFinding(instance, 7, "RS", "RS < 1e-07", audit);
}

// Fills in the initial voltages that were not given, from the node voltages in the right-hand
// side.
int DIODE1initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      DIODE1_instance& d = diodeInstance(instance);
      // Taken from P to N, across the series resistance as well. The given flag stays clear, so a
      // later call computes the value afresh.
      if (!d.given[dioGivenIc])
        d.ic = static_cast<double>(circuit->rhs[d.posNode] - circuit->rhs[d.negNode]);
    }
  return OK;
}
