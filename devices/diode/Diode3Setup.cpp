// The geometric diode's setup (dependent defaults, the internal node behind
// the series resistance), matrix binding, temperature pass, model audit and
// initial conditions.
#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/diode/Diode3.h"
#include "devices/diode/JunctionDiodeLoad.h"
#include "devices/diode/JunctionDiodeSetup.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/RangeAudit.h"
#include "platform/support/YList.h"

namespace {

// Prepares the diode for loading by filling defaults, deciding whether P and the inner node are
// one, and moving the parameters to the device temperature. The temperature pass repeats the
// defaults, computes what depends on the model alone once, then works through the model's
// instances with it. Setup has to come first, because that pass checks its node decision against
// the current series resistance. Failures are gathered in a flag instead of ending the pass, so
// one run can list the messages of several instances.
constexpr double kCelsiusToKelvin = 273.15;
constexpr double kBoltzmannOverCharge = 8.61708691805813e-05; // V/K
constexpr double kReferenceTemperature = 300.15;
constexpr double kGapOffset = 43.11319457031268;
constexpr double kCapacitanceTemperatureFactor = 4e-4; // per kelvin
constexpr double kInverseSqrt2 = 0.707106781186547;
constexpr double kStageOff = 1e+100; // a critical voltage that never limits
// Keeps the division in vcritBV finite when ibv is 0.
constexpr double kSmallestBreakdownCurrent = 1e-30;

// Runs in setup and again in each temperature pass, so a php that was not given follows the vj of
// that moment. The generic defaults go first because vj must be filled before it is copied.
void applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  devif_DefaultModelFields(circuit, m);
  DIODE3_model& model = diode3Model(m);
  // Under law 2 eg is the gap at 0 K, from which bandGap subtracts; the other laws use eg directly
  // as a constant activation energy, hence the lower value.
  if (!model.given[d3GivenEg])
    model.eg = model.tlev == 2 ? 1.16 : 1.11;
  if (!model.given[d3GivenPhp])
    model.php = model.vj;
}

// Needs applyModelDefaults to have run, since an instance without its own area or perimeter copies
// the model's.
void applyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  devif_DefaultInstanceFields(circuit, instance);
  DIODE3_instance& d = diode3Instance(instance);
  const DIODE3_model& model = diode3Model(instance->model);
  if (!d.given[d3GivenArea])
    d.area = model.marea;
  if (!d.given[d3GivenPj])
    d.pj = model.mpj;
}

// Holds pointers to the instance's own node fields, so the instance must outlive the rule. Setup
// and the temperature pass both build it here and so judge the same condition.
InternalNodeRule seriesResistanceRule(DIODE3_instance& d, const DIODE3_model& model) {
  return {&d.posNode, &d.innerNode, "PP", model.rs == 0, "RS==0"};
}

// The charge of a depletion layer of grading g at the switch point's
// fraction of the junction potential: the integral of C (1 - v/P)^(-g).
double switchCharge(double potential, double grading, double lnOneMinusF) {
  // The power form divides by 1 - g, so g = 1 takes its logarithmic limit. For potential 0.8, g
  // 0.5 and fraction 0.5 the power form gives 0.8 * (1 - 0.7071) / 0.5, about 0.469.
  return grading == 1 ? -potential * lnOneMinusF
                      : potential * (1 - std::exp((1 - grading) * lnOneMinusF)) / (1 - grading);
}

// What the instances of one model share during one temperature pass; built on the stack and passed
// by reference, never stored.
struct ModelTemperature {
  double nominal; // kelvin
  double vtnom;
  double fact1;
  // Shift of the junction potentials at the nominal temperature, removed from vj and php to get
  // back to the reference temperature.
  double pbfact1;
  double lfc;
  double lfcs;
  double gap;   // band gap law: value at 0 K, slope, offset
  double gap1;
  double gap2;
  double egNom;
  bool fixedGapLaw; // "tlev" 0 or 1
};

// With 1.16, 7.02e-4 and 1108 the gap at 300.15 K is 1.16 - 0.0449, about 1.1151.
double bandGap(const ModelTemperature& mt, double t) { return mt.gap - t * t * mt.gap1 / (t + mt.gap2); }

// Besides its result it writes f2, f2sw, f3 and f3sw into the model. An unsupported law number
// only lists a message here; DIODE3temperature repeats the test to make the pass fail.
ModelTemperature modelTemperature(Circuit* circuit, DEVmodel* m) {
  DIODE3_model& model = diode3Model(m);
  ModelTemperature mt{};
  mt.nominal = model.tnom + kCelsiusToKelvin;
  mt.vtnom = kBoltzmannOverCharge * mt.nominal;
  mt.fact1 = mt.nominal / kReferenceTemperature;
  mt.lfc = std::log(1 - model.fc);
  mt.lfcs = std::log(1 - model.fcs);
  if (model.tlev != 0 && model.tlev != 1 && model.tlev != 2)
    devif_Error(circuit, "Model '%s':%s", m->name, "Unsupported value for TLEV. Must be 0 to 2");
  if (model.tlevc != 0 && model.tlevc != 1)
    devif_Error(circuit, "Model '%s':%s", m->name, "Unsupported value for TLEVC. Must be 0 or 1");
  // Laws 0 and 1 ignore the model's gap1 and gap2 and use fixed coefficients.
  mt.fixedGapLaw = model.tlev == 0 || model.tlev == 1;
  mt.gap = mt.fixedGapLaw ? 1.16 : model.eg;
  mt.gap1 = mt.fixedGapLaw ? 7.02e-4 : model.gap1;
  mt.gap2 = mt.fixedGapLaw ? 1108 : model.gap2;
  mt.egNom = bandGap(mt, mt.nominal);
  // At 300.15 K with the fixed gap law the logarithm is 0 and the gap over vtnom is 1.11509 /
  // 0.0258642, about 43.1132, which cancels the offset: the shift is then practically zero.
  mt.pbfact1 = -mt.vtnom * (3 * std::log(mt.fact1) - mt.egNom / mt.vtnom + kGapOffset);
  // These factors continue the capacitance as a straight line past the switch point. For fc and mj
  // of 0.5, f2 is 0.35355 and f3 is 0.25; at the switch point (f3 + mj fc) / f2 is 1.4142, equal
  // to (1 - fc)^(-mj), so the line joins without a step.
  model.f2 = std::exp((1 + model.mj) * mt.lfc);
  model.f2sw = std::exp((1 + model.mjsw) * mt.lfcs);
  model.f3 = 1 - (1 + model.mj) * model.fc;
  model.f3sw = 1 - (1 + model.mjsw) * model.fcs;
  return mt;
}

// The instance's values at its temperature; false when a message was listed.
bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const DIODE3_model& model,
                         const ModelTemperature& mt) {
  DIODE3_instance& d = diode3Instance(instance);
  // Both dimensions must be positive; with only one of them set, the area and pj fields are used
  // instead.
  const bool drawn = d.l > 0 && d.w > 0;
  // Each side is shrunk and then widened: w 2, l 3, shrink 0.5 and xw 0.1 give 1.1 * 1.6 = 1.76.
  d.aEff = drawn ? (d.w * model.shrink + model.xw) * (d.l * model.shrink + model.xw) : d.area;
  const double pEff = drawn ? 2 * d.w + 4 * model.xw + 2 * d.l : d.pj;
  // A given temp is in Celsius and overrides dtemp: 50 becomes 323.15 K. Otherwise dtemp is added
  // to the circuit's temperature, which is already in kelvin.
  const double t = d.given[d3GivenTemp] ? d.temp + kCelsiusToKelvin : circuit->temperature + d.dtemp;
  d.devTemp = t;
  const double vt = kBoltzmannOverCharge * t;
  d.vt = vt;
  const double dT = t - mt.nominal;
  const double egT = bandGap(mt, t);

  if (model.tlevc == 0) {
    // The junction potentials follow the band gap from the reference
    // temperature; the capacitances scale by the ratio of their laws at the
    // device and at the nominal temperature.
    const double fact2 = t / kReferenceTemperature;
    const double pbfact2 = -vt * (3 * std::log(fact2) - egT / vt + kGapOffset);
    // The potentials go back to the reference temperature here and forward to t below. At t equal
    // to the nominal temperature the two steps cancel and pbT is vj again.
    const double pbo = (model.vj - mt.pbfact1) / mt.fact1;
    const double phpo = (model.php - mt.pbfact1) / mt.fact1;
    d.pbT = fact2 * pbo + pbfact2;
    d.phpT = fact2 * phpo + pbfact2;
    const double aOld = kCapacitanceTemperatureFactor * (mt.nominal - kReferenceTemperature);
    const double aNew = kCapacitanceTemperatureFactor * (t - kReferenceTemperature);
    const double gOld = (model.vj - pbo) / pbo, gNew = (d.pbT - pbo) / pbo;
    const double gOldSw = (model.php - phpo) / phpo, gNewSw = (d.phpT - phpo) / phpo;
    d.cjT = model.cjo * (1 + model.mj * (aNew - gNew)) / (1 + model.mj * (aOld - gOld));
    // Stored per unit of effective area, so that one scale factor serves both the area and the
    // sidewall terms.
    d.cjswT = pEff * model.cjsw * (1 + model.mjsw * (aNew - gNewSw)) / ((1 + model.mjsw * (aOld - gOldSw)) * d.aEff);
  } else if (model.tlevc == 1) {
    d.pbT = model.vj - dT * model.tpb;
    d.phpT = model.php - dT * model.tphp;
    d.cjT = (1 + model.cta * dT) * model.cjo;
    d.cjswT = (1 + model.ctp * dT) * pEff * model.cjsw / d.aEff;
  }

  // The sign of bv carries no meaning: -5 and 5 give the same breakdown.
  const double bv = std::fabs(model.bv);
  // Under law 0 tcv is in volts per kelvin, otherwise it is a fraction per kelvin: for bv 10, tcv
  // 1e-3 and dT 50 the results are 9.95 and 9.5.
  const double bvT = model.tlev == 0 ? bv - model.tcv * dT : (1 - model.tcv * dT) * bv;
  const double isbv = model.is * (1 - std::exp(-bv / (vt * model.nf)));
  // Moves the breakdown voltage down so that an exponential starting at isbv reaches ibv at the
  // unshifted voltage. For ibv 1e-3, isbv 1e-14 and vt nf 0.02586 the shift is about 0.655 V. The
  // tests keep the logarithm defined and the shift positive.
  d.bvT = model.ibv > isbv && isbv > 0 ? bvT - vt * model.nf * std::log(model.ibv / isbv) : bvT;

  // Zero at the nominal temperature, as is lnRatio, so the exponentials below become 1 and the
  // currents keep their nominal values.
  const double e1 = mt.fixedGapLaw ? model.eg / mt.vtnom - model.eg / vt : mt.egNom / mt.vtnom - egT / vt;
  const double lnRatio = std::log(t / mt.nominal);
  const double a = e1 + model.xti * lnRatio;
  const double b = model.keg * e1 + model.xtitun * lnRatio;
  d.isrT = model.isr != 0 ? model.isr * std::exp(a / model.nr) : 0.0;
  d.rsT = (1 + model.trs * dT) * model.rs;
  // Zero conductance marks the absence of series resistance and avoids dividing by zero.
  d.gsT = d.rsT != 0 ? 1 / d.rsT : 0.0;
  d.isT = model.is != 0 || model.jsw != 0
              ? model.is * std::exp(a / model.nf) + std::exp(a / model.nf) * pEff * model.jsw / d.aEff
              : 0.0;
  bool clean = true;
  // Written as a negated comparison so that a NaN also fails, which a test for <= 0 would let
  // through.
  if (!(d.pbT > 0)) {
    devif_Error(circuit, "Instance '%s':%s", instance->name,
                "Parameter VJ (PB) is too small at this temperature.\nIncrease VJ (PB) or lower temperature to "
                "resolve");
    clean = false;
  }
  if (!(d.phpT > 0)) {
    devif_Error(circuit, "Instance '%s':%s", instance->name,
                "Parameter PHP is too small at this temperature.\nIncrease PHP or lower temperature to resolve");
    clean = false;
  }
  d.jtunT = std::exp(b) * (model.jtunsw * pEff / d.aEff + model.jtun);
  d.isPos = std::max(d.isT, 0.0);
  d.f1T = switchCharge(d.pbT, model.mj, mt.lfc);
  d.f1swT = switchCharge(d.phpT, model.mjsw, mt.lfcs);
  d.fcPb = model.fc * d.pbT;
  d.fcsPhp = model.fcs * d.phpT;
  d.vte = vt * model.nf;
  // The logarithm needs a positive current. For vte 0.02586 and isPos 1e-14 the critical voltage
  // is about 0.730 V; without current, limiting is off and the start voltage is 0.
  if (d.isPos > 0) {
    d.vcrit = d.vte * std::log(kInverseSqrt2 * d.vte / d.isPos);
    d.vInit = d.vcrit;
  } else {
    d.vcrit = kStageOff;
    d.vInit = 0;
  }
  d.vcritBV = d.vte * std::log(kInverseSqrt2 * d.vte / std::max(model.ibv, kSmallestBreakdownCurrent));
  d.vtr = vt * model.nr;
  return clean;
}

} // namespace

int DIODE3setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  return setupJunctionDiodes<DIODE3_model, DIODE3_instance>(
      models, circuit, applyModelDefaults, applyInstanceDefaults,
      [](DIODE3_instance& d, const DIODE3_model& model) { return seriesResistanceRule(d, model); });
}

int DIODE3bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  bindJunctionDiode(circuit, instance, diode3Instance(instance), pass);
  return OK;
}

// A listed message stops the analysis: a junction potential at or below 0
// leaves the depletion charges without meaning, and an unsupported law
// number is no model at all.
int DIODE3temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    applyModelDefaults(circuit, m);
    const DIODE3_model& model = diode3Model(m);
    const ModelTemperature mt = modelTemperature(circuit, m);
    if ((model.tlev != 0 && model.tlev != 1 && model.tlev != 2) || (model.tlevc != 0 && model.tlevc != 1))
      clean = false;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      applyInstanceDefaults(circuit, instance);
      const InternalNodeRule rules[] = {seriesResistanceRule(diode3Instance(instance), model)};
      // The call stands before && so that it runs even after an earlier failure; the other order
      // would skip the remaining checks and temperature values.
      clean = checkCollapseSinceSetup(circuit, instance, rules) && clean;
      clean = instanceTemperature(circuit, instance, model, mt) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}

void DIODE3modelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const DIODE3_model& model = diode3Model(instance->model);
  auditValueRange(instance, "CJO", model.cjo, audit);
  if (model.nf != 1 && model.nf < 0.05)
    addAuditFinding(instance, 7, "NF", "NF < 0.05", audit);
  // An rs of exactly 0 means no resistance and is not reported.
  if (model.rs != 0 && model.rs < 1e-7)
    addAuditFinding(instance, 7, "RS", "RS < 1e-07", audit);
}

int DIODE3initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      DIODE3_instance& d = diode3Instance(instance);
      // A given ic is kept. Otherwise it becomes the solved voltage between the outer terminals,
      // series drop included.
      if (!d.given[d3GivenIc])
        d.ic = static_cast<double>(circuit->rhs[d.posNode] - circuit->rhs[d.negNode]);
    }
  return OK;
}
