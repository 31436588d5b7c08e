// The level-1 temperature pass: process parameters derived from tox and nsub,
// then each instance's threshold, surface and junction potentials, junction
// capacitances and saturation currents, series conductances and
// transconductance factor at its temperature; and the model audit.
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/mos1/Mos1.h"
#include "devices/mos1/Mos1Collapse.h"
#include "platform/support/YList.h"

namespace {

// Temperature scaling runs in two stages. For each model, modelWorking settles the process values
// at the nominal temperature, writes some into the model and returns the rest in a ModelWorking;
// instanceTemperature then carries them to each instance's own temperature and stores the results
// there. Potentials and junction capacitances travel by way of 300.15 K: the effect of the nominal
// temperature is taken out first, then that of the new one is put in. Defaults must be applied
// before either stage reads its parameters. A failed instance makes the pass return ER_GENERAL,
// but only after the remaining ones have been visited.
constexpr double kBoltzmannOverCharge = 8.61708691805813e-5; // V/K
constexpr double kBoltzmann = 1.3806226e-23;                 // J/K
constexpr double kCharge = 1.6021918e-19;                    // C
constexpr double kReferenceTemperature = 300.15;
constexpr double kInverseReference = 0.00333166749958354;
constexpr double kGapAtReference = 1.34544423989415e20; // reference gap / (2 k 300.15)
constexpr double kOxidePermittivity = 3.45314379969e-11; // F/m
constexpr double kGammaDoping = 0.0002071886279814;
constexpr double kJunctionDoping = 5.179715699535e-5;
constexpr double kIntrinsicBound = 1.45e16; // m^-3
constexpr double kPhiDoping = 6.89655172413793e-11;
constexpr double kCelsiusToKelvin = 273.15;
constexpr double kInverseSqrt2 = 0.707106781186547;

double energyGap(double t) { return 1.16 - 7.02e-4 * t * t / (t + 1108); }

// The shift of a potential from its reference-temperature value at t.
double potentialShift(double t) {
  // At t = 300.15 the logarithm is 0 and the two gap terms cancel, so the shift vanishes there up
  // to rounding.
  const double vt = t * kBoltzmannOverCharge;
  return -2 * vt * (1.5 * std::log(t * kInverseReference) + kCharge * (-energyGap(t) / (2 * kBoltzmann * t) + kGapAtReference));
}

// The model's values that its instances' temperature laws start from.
struct ModelWorking {
  // Both temperatures are in kelvin: tnom is where the model's parameters hold, tmodel is what an
  // instance without its own temp starts from before adding dtemp.
  double tnom, tmodel, vtNominal, egNominal, shiftNominal;
  double kp, vt0, phi, cj, coxA;
  // Despite its name, pbNominal is pb carried back to 300.15 K, not its value at tnom.
  double pbNominal, capNom, capSwNom;
  double a, e, esw, f, fsw;
};

ModelWorking modelWorking(Circuit* circuit, DEVmodel* m) {
  MOS1_model& model = mos1Model(m);
  ModelWorking w{};
  model.typeSign = model.pmos ? -1.0 : 1.0;
  // A given tnom is in Celsius and is converted; the option's nomTemp is used as it stands, so it
  // must already be in kelvin.
  w.tnom = model.given[mos1Given_tnom] ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
  // A given tAbs replaces the circuit temperature outright and makes tRelGlobal irrelevant.
  w.tmodel = model.given[mos1Given_tAbs] ? model.tAbs + kCelsiusToKelvin
                                          : circuit->temperature + (model.given[mos1Given_tRelGlobal] ? model.tRelGlobal : 0.0);
  w.vtNominal = w.tnom * kBoltzmannOverCharge;
  w.egNominal = energyGap(w.tnom);
  w.shiftNominal = potentialShift(w.tnom);
  const bool oxide = model.given[mos1Given_tox] && model.tox != 0;
  // nsub is per cm^3, hence the 1e6 to compare it with a bound per m^3. A value that fails here
  // also fails the test further down, so phi, gamma and vt0 are then not derived from it.
  if (oxide && model.nsub != 0 && !(model.nsub * 1e6 > kIntrinsicBound))
    devif_Error(circuit, "Model '%s':%s", m->name, "NSUB parameter must be > NI (1.45e10 cm-3)");
  if (model.given[mos1Given_pbsw] && model.pbsw != model.pb)
    devif_Error(circuit, "Model '%s':%s", m->name, "PBSW <> PB unsupported");
  w.kp = model.kp;
  double u0 = model.u0;
  w.vt0 = model.vt0;
  w.phi = model.phi;
  w.cj = model.cj;
  model.gammaUsed = model.gamma;
  // Without a given, nonzero tox, coxA keeps its initial 0, and so do the model's cox and each
  // instance's gateOxideCap.
  if (oxide) {
    w.coxA = kOxidePermittivity / model.tox;
    if (!model.given[mos1Given_kp]) {
      if (!model.given[mos1Given_u0])
        u0 = 600;
      // The 1e-4 turns u0 from cm^2 to m^2. With tox = 2e-8, coxA is about 1.727e-3 F/m^2, and u0
      // = 600 gives kp of about 1.04e-4.
      w.kp = w.coxA * u0 * 1e-4;
    }
    if (model.given[mos1Given_nsub] && model.nsub * 1e6 > kIntrinsicBound) {
      if (!model.given[mos1Given_phi]) {
        // For nsub = 1e16 at a tnom of 300.15 K this is 2 * 0.02586 * ln(689655), about 0.695 V.
        // Doping just above the bound would bring it near 0, hence the floor of 0.1; a given phi
        // is not floored.
        w.phi = 2 * w.vtNominal * std::log(model.nsub * kPhiDoping);
        if (w.phi < 0.1)
          w.phi = 0.1;
      }
      const double eg = w.egNominal;
      // For tpg = 1 and typeSign = 1 this gives 3.25, and the difference below reduces to -(eg +
      // phi) / 2. It needs the final phi, so it follows the choice of phi.
      const double wkf = model.tpg == 0 ? 3.2 : (eg / 2 + 3.25) - eg * model.tpg * model.typeSign * 0.5;
      // The gate-substrate work-function difference, from which the charge
      // model forms its flat-band voltage.
      model.workFunctionDiff = wkf - (eg * 0.5 + 3.25 + w.phi * model.typeSign * 0.5);
      if (!model.given[mos1Given_gamma])
        model.gammaUsed = std::sqrt(model.nsub * kCharge * kGammaDoping) / w.coxA;
      // Must come last in this block, since it builds on the work-function difference, phi and
      // gammaUsed just settled.
      if (!model.given[mos1Given_vt0])
        w.vt0 = model.workFunctionDiff - model.nss * kCharge * 10000 / w.coxA +
                (std::sqrt(w.phi) * model.gammaUsed + w.phi) * model.typeSign;
    }
  }
  model.vtoEffective = w.vt0;
  model.cox = w.coxA;
  if (!model.given[mos1Given_cj])
    w.cj = std::sqrt(model.nsub * kCharge * kJunctionDoping / model.pb);
  // An rds of 0 means no shunt, not a short, and avoids the division by zero.
  model.shuntConductanceModel = model.rds != 0 ? 1 / model.rds : 0.0;
  w.pbNominal = (model.pb - w.shiftNominal) / (w.tnom * kInverseReference);
  const double gradingOld = (w.tnom - kReferenceTemperature) * 4e-4 - (model.pb - w.pbNominal) / w.pbNominal;
  // These remove the nominal-temperature grading; the instance multiplies its own back in. At tnom
  // = 300.15 K the grading is 0 and both factors are 1.
  w.capNom = 1 / (1 + gradingOld * model.mj);
  w.capSwNom = 1 / (1 + gradingOld * model.mjsw);
  w.a = 1 - model.fc;
  const double lnA = std::log(w.a);
  w.e = std::exp(-lnA * model.mj);
  w.esw = std::exp(-lnA * model.mjsw);
  // e is a^-mj, so this is (1 - a^(1-mj)) / (1 - mj), which becomes 0/0 at mj = 1; the limit
  // -ln(a) stands in there. With fc = 0.5 and mj = 0.5, a is 0.5, e about 1.414 and f about 0.586.
  // The logarithm needs fc below 1.
  w.f = model.mj == 1 ? -lnA : (1 - w.e * w.a) / (1 - model.mj);
  w.fsw = model.mjsw == 1 ? -lnA : (1 - w.esw * w.a) / (1 - model.mjsw);
  // The 1e-7 fallback affects this field only; the oxide capacitance is already fixed above.
  model.oxideThickness = model.tox != 0 ? model.tox : 1e-7;
  return w;
}

// The three forward-bias charge coefficients of one junction.
void capacitanceCoefficients(const ModelWorking& w, const MOS1_model& model, double pbT, double limit, double c0,
                             double csw0, double* a, double* b, double* c) {
  *a = (1 - (model.mj + 1) * model.fc) * w.e * c0 / w.a + (1 - (model.mjsw + 1) * model.fc) * w.esw * csw0 / w.a;
  *b = w.e * model.mj * c0 / (pbT * w.a) + w.esw * model.mjsw * csw0 / (pbT * w.a);
  *c = w.f * pbT * c0 + w.fsw * pbT * csw0 - *b * limit * limit * 0.5 - *a * limit;
}

// False when the instance's geometry leaves no channel (listed).
bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const MOS1_model& model, const ModelWorking& w) {
  MOS1_instance& d = mos1Instance(instance);
  circuit->currentInstanceName = instance->name;
  if (!instance->multiplierGiven)
    instance->multiplier = 1.0;
  MOS1applyInstanceDefaults(circuit, instance);
  const double type = model.typeSign;
  d.signedM = type * d.m;
  // An instance's own temp, in Celsius, overrides the model's temperature and its dtemp as well.
  d.temperature = d.given[mosGivenTemp] ? d.temp + kCelsiusToKelvin : w.tmodel + d.dtemp;
  d.effWidth = d.w - 2 * model.wd;
  d.effLength = d.l - 2 * model.ld;
  bool clean = true;
  // Written as a negation so that NaN fails along with zero and negative lengths. The remaining
  // values are still computed, and the false result reaches the caller.
  if (!(d.effLength > 0)) {
    devif_Error(circuit, "Instance '%s':%s", instance->name, "Effective channel length less than zero");
    clean = false;
  }
  // A given terminal resistance wins even when it is 0, which yields conductance 0; the sheet
  // resistance counts only when none was given. For example, rsh = 50 with 2 squares gives 1 / 100
  // = 0.01.
  const auto conductance = [&](double resistance, int resistanceGiven, double squares) {
    if (model.given[resistanceGiven])
      return resistance != 0 ? 1 / resistance : 0.0;
    return model.given[mos1Given_rsh] && model.rsh != 0 && squares != 0 ? 1 / (squares * model.rsh) : 0.0;
  };
  d.gateConductance = conductance(model.rg, mos1Given_rg, d.nrg);
  d.drainConductance = conductance(model.rd, mos1Given_rd, d.nrd);
  d.sourceConductance = conductance(model.rs, mos1Given_rs, d.nrs);
  d.bulkConductance = conductance(model.rb, mos1Given_rb, d.nrb);
  const double t = d.temperature;
  const double vt = t * kBoltzmannOverCharge;
  d.thermalVoltage = vt;
  const double egT = energyGap(t);
  const double shift = potentialShift(t);
  const double ratioT = t * kInverseReference;
  // At t equal to tnom this returns phi itself, and the two threshold lines below likewise return
  // vt0, which is a handy check after any change here.
  d.phiAtTemp = (w.phi - w.shiftNominal) / (w.tnom * kInverseReference) * ratioT + shift;
  const double gamma = model.gammaUsed;
  d.vbiAtTemp = w.vt0 - std::sqrt(w.phi) * gamma * type + (w.egNominal - egT) * 0.5 + (d.phiAtTemp - w.phi) * type * 0.5;
  d.vtoAtTemp = std::sqrt(d.phiAtTemp) * gamma * type + d.vbiAtTemp;
  // The factor is 1 at tnom and scales the three saturation current parameters alike.
  const double x = std::exp(-egT / vt + w.egNominal / w.vtNominal);
  const double isT = x * model.is, jsT = x * model.js, jsswT = x * model.jssw;
  d.pbAtTemp = w.pbNominal * ratioT + shift;
  const double gradingNew = (t - kReferenceTemperature) * 4e-4 - (d.pbAtTemp - w.pbNominal) / w.pbNominal;
  const double capT = 1 + gradingNew * model.mj;
  const double cbdT = model.cbd * w.capNom * capT;
  const double cbsT = model.cbs * w.capNom * capT;
  const double cjT = w.cj * w.capNom * capT;
  const double cjswT = model.cjsw * w.capSwNom * (1 + gradingNew * model.mjsw);
  d.depCapLimit = d.pbAtTemp * model.fc;
  const double vte = vt * model.n;
  // Both areas must be nonzero: with ad = 20e-12 and as = 0, both junctions fall back to the plain
  // current isT, and the sidewall current is dropped too.
  const bool areaCurrents = jsT != 0 && d.ad != 0 && d.as != 0;
  if (!areaCurrents) {
    // With vte = 0.02586 and isT = 1e-14 this is about 0.73 V. A zero current would divide by
    // zero, so the critical voltage is put out of reach instead.
    d.vcritDrain = d.vcritSource = isT == 0 ? 1e100 : vte * std::log(vte * kInverseSqrt2 / isT);
    d.bdSatCurrent = d.bsSatCurrent = isT;
  } else {
    d.vcritDrain = vte * std::log(vte * kInverseSqrt2 / (jsT * d.ad));
    d.vcritSource = vte * std::log(vte * kInverseSqrt2 / (jsT * d.as));
    d.bdSatCurrent = d.ad * jsT + d.pd * jsswT;
    d.bsSatCurrent = d.as * jsT + d.ps * jsswT;
  }
  // A given cbd replaces only the area part; the sidewall part still comes from the perimeter.
  d.cbd0 = model.given[mos1Given_cbd] ? cbdT : d.ad * cjT;
  d.cbdsw0 = d.pd * cjswT;
  capacitanceCoefficients(w, model, d.pbAtTemp, d.depCapLimit, d.cbd0, d.cbdsw0, &d.bdCapCoefA, &d.bdCapCoefB,
                          &d.bdCapCoefC);
  d.cbs0 = model.given[mos1Given_cbs] ? cbsT : d.as * cjT;
  d.cbssw0 = d.ps * cjswT;
  capacitanceCoefficients(w, model, d.pbAtTemp, d.depCapLimit, d.cbs0, d.cbssw0, &d.bsCapCoefA, &d.bsCapCoefB,
                          &d.bsCapCoefC);
  d.gsOverlapCap = d.effWidth * model.cgso;
  d.gdOverlapCap = d.effWidth * model.cgdo;
  d.gbOverlapCap = d.effLength * model.cgbo;
  const double r = t / w.tnom;
  // The transconductance falls as (t / tnom)^1.5: a ratio of 1.1 leaves about 0.867 of kp, before
  // the factor of effective width over length.
  d.betaAtTemp = d.effWidth * (w.kp / (std::sqrt(r) * r)) / d.effLength;
  d.gateOxideCap = d.effWidth * d.effLength * w.coxA;
  return clean;
}

} // namespace

// A channel without length is no device: its listed message stops the
// analysis instead of letting the load divide by it.
int MOS1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    MOS1applyModelDefaults(circuit, m);
    const ModelWorking w = modelWorking(circuit, m);
    const MOS1_model& model = mos1Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      // The call stands left of && so that an earlier failure does not skip the instance; the
      // check below is ordered the same way.
      clean = instanceTemperature(circuit, instance, model, w) && clean;
      MOS1_instance& d = mos1Instance(instance);
      // Stored before the check because the internal-node rules are built from it.
      d.collapse = mos1Collapse(circuit, model, d);
      clean = checkCollapseSinceSetup(circuit, instance, mos1InternalNodeRules(d, d.collapse)) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}

// Adds one entry for each resistance that is nonzero and below 1e-7: 1e-8 is listed, 0 is not, and
// a negative value also meets the test.
void MOS1modelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const MOS1_model& model = mos1Model(instance->model);
  const struct {
    double value;
    const char* name;
    const char* text;
  } checks[] = {{model.rd, "RD", "RD < 1e-07"}, {model.rg, "RG", "RG < 1e-07"}, {model.rs, "RS", "RS < 1e-07"}};
  for (const auto& c : checks)
    if (c.value != 0 && c.value < 1e-7) {
      AuditEntry entry(instance->name);
      entry.code = 7;
      entry.parameterName = YString(c.name);
      entry.condition = YString(c.text);
      audit->add(entry);
    }
}
