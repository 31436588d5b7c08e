// The level-2 temperature pass: process parameters derived from nsub (always
// through the oxide capacitance of tox), then each instance's threshold,
// surface and junction potentials, mobility, junction capacitances and
// saturation currents, series conductances, transconductance factor and
// narrow-channel term at its temperature; and the model audit.
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/mos2/Mos2.h"
#include "platform/support/YList.h"

namespace {

constexpr double kBoltzmannOverCharge = 8.61708691805813e-5; // V/K
constexpr double kCharge = 1.6021918e-19;                    // C
constexpr double kReferenceTemperature = 300.15;
constexpr double kOxidePermittivity = 3.45314379969e-11; // F/m
constexpr double kGammaDoping = 2.071886279814e-4;       // 2 eps_si 1e6
constexpr double kDepletionDoping = 2.071886279814e-16;  // 2 eps_si 1e-6
constexpr double kJunctionDoping = 5.179715699535e-5;    // eps_si 1e6 / 2
constexpr double kNarrowChannel = 8.13627839467144e-11;  // (pi/4) eps_si
constexpr double kIntrinsicBound = 1.45e16;              // m^-3
constexpr double kPhiDoping = 6.89655172413793e-11;      // 1 / intrinsic density, cm^3
constexpr double kCelsiusToKelvin = 273.15;
constexpr double kInverseSqrt2 = 0.707106781186547;

// Takes kelvin and returns volts; at 300.15 K the result is about 1.115.
double energyGap(double t) { return 1.16 - t * t * 7.02e-4 / (t + 1108); }

// The model's values that its instances' temperature laws start from.
struct ModelWorking {
  // Temperatures are in kelvin. Here pbNominal is pb carried from tnom to 300.15 K, while phi, vto
  // and kp hold at tnom.
  double tnom, tbase, vtNominal, egNominal, pbNominal, gradingOld;
  double kp, phi, vto, cj;
  double arg, bottomGrading, sidewallGrading, gm1, gm2;
};

// Some results go into the model and the rest are returned. Inputs such as vt0 and phi are left as
// they were, so the pass can be repeated at another temperature without building on its own
// results.
ModelWorking modelWorking(Circuit* circuit, DEVmodel* m) {
  MOS2_model& model = mos2Model(m);
  ModelWorking w{};
  model.typeSign = model.pmos ? -1.0 : 1.0;
  const double type = model.typeSign;
  // A given tnom is in Celsius, while the option is already in kelvin and is used as it stands.
  w.tnom = model.given[mos2Given_tnom] ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
  w.tbase = circuit->temperature + (model.given[mos2Given_tRelGlobal] ? model.tRelGlobal : 0.0);
  // An absolute temperature replaces the circuit temperature and the relative offset together: 50
  // gives 323.15 K whatever the other two are.
  if (model.given[mos2Given_tAbs])
    w.tbase = model.tAbs + kCelsiusToKelvin;
  w.vtNominal = w.tnom * kBoltzmannOverCharge;
  w.egNominal = energyGap(w.tnom);
  // With tnom at 300.15 K the logarithm is zero and the gap terms cancel, so this returns pb and
  // gradingOld becomes zero.
  w.pbNominal = model.pb * kReferenceTemperature / w.tnom +
                std::log(kReferenceTemperature / w.tnom) * -0.0775925591536544 -
                w.egNominal * kReferenceTemperature / w.tnom + 1.11508774221851;
  w.gradingOld = (model.pb - w.pbNominal) / w.pbNominal;
  model.oxideCapFactor = kOxidePermittivity / model.tox;
  // The 1e-4 converts mobility from cm^2 to m^2. With u0 = 600 and tox = 1e-7, kp comes to about
  // 2.07e-5.
  w.kp = model.given[mos2Given_kp] ? model.kp : model.oxideCapFactor * model.u0 * 1e-4;
  // nsub is per cm^3 and the bound per m^3, hence the 1e6.
  const bool dopingAboveIntrinsic = model.nsub * 1e6 > kIntrinsicBound;
  // Reported only: the pass goes on with nsubEff at zero when nsub was given, so a cj that was not
  // given also becomes zero.
  if (model.nsub != 0 && !dopingAboveIntrinsic)
    devif_Error(circuit, "Model '%s':%s", m->name, "NSUB parameter < NI");
  if (model.given[mos2Given_pbsw] && model.pbsw != model.pb)
    devif_Error(circuit, "Model '%s':%s", m->name, "PBSW <> PB unsupported");
  w.vto = model.vt0;
  w.phi = model.phi;
  model.gammaUsed = model.gamma;
  model.xd = 0;
  model.nsubEff = 0;
  // An nsub that was not given still feeds the default cj through nsubEff, but derives no phi,
  // gamma or threshold.
  if (!model.given[mos2Given_nsub]) {
    model.nsubEff = model.nsub;
  } else if (dopingAboveIntrinsic) {
    if (!model.given[mos2Given_phi]) {
      // For nsub = 1e15 at 300.15 K this gives about 0.576 V. Just above the intrinsic density the
      // logarithm approaches zero, and the 0.1 floor keeps phi away from it.
      w.phi = 2 * w.vtNominal * std::log(model.nsub * kPhiDoping);
      if (w.phi < 0.1)
        w.phi = 0.1;
    }
    const double eg = w.egNominal;
    const double workFunction = model.tpg == 0 ? 3.2 : 3.25 + 0.5 * eg - eg * model.tpg * type * 0.5;
    // A given gamma is kept. Otherwise nsub = 1e15 with tox = 1e-7 gives about 0.528.
    if (!model.given[mos2Given_gamma])
      model.gammaUsed = std::sqrt(model.nsub * kCharge * kGammaDoping) / model.oxideCapFactor;
    model.workFunctionDiff = workFunction - (0.5 * eg + 3.25 + w.phi * type * 0.5);
    // Uses the phi and gamma settled above, whether given or derived, so it has to come after
    // both.
    if (!model.given[mos2Given_vt0])
      w.vto = model.workFunctionDiff - model.nss * kCharge * 1e4 / model.oxideCapFactor +
              (std::sqrt(w.phi) * model.gammaUsed + w.phi) * type;
    model.xd = std::sqrt(kDepletionDoping / (model.nsub * kCharge));
    model.nsubEff = model.nsub;
  }
  w.cj = model.given[mos2Given_cj] ? model.cj : std::sqrt(model.nsubEff * kCharge * kJunctionDoping / model.pb);
  // Zero stands for no shunt here, not for a short, so it becomes zero conductance.
  model.drainSourceConductance = model.rds != 0 ? 1 / model.rds : 0.0;
  if (circuit->optionBlock->newGmin && circuit->mosGmin)
    model.drainSourceConductance += *circuit->mosGmin;
  // fc has to be below 1, or the logarithm that follows has no finite value.
  w.arg = 1 - model.fc;
  const double lnArg = std::log(w.arg);
  w.bottomGrading = std::exp(-model.mj * lnArg);
  w.sidewallGrading = std::exp(-model.mjsw * lnArg);
  // The general form divides by 1 - mj, so mj = 1 takes the limit, -ln(arg), instead. With mj =
  // 0.5 and fc = 0.5 the general form gives about 0.586.
  w.gm1 = model.mj == 1 ? -lnArg : (1 - w.bottomGrading * w.arg) / (1 - model.mj);
  w.gm2 = model.mjsw == 1 ? -lnArg : (1 - w.sidewallGrading * w.arg) / (1 - model.mjsw);
  model.effVt0 = w.vto;
  return w;
}

// The three forward-bias charge coefficients of one junction.
void capacitanceCoefficients(const ModelWorking& w, const MOS2_model& model, double pbT, double limit, double c0,
                             double csw0, double* a, double* b, double* c) {
  *a = (1 - (model.mj + 1) * model.fc) * w.bottomGrading * c0 / w.arg +
       (1 - (model.mjsw + 1) * model.fc) * w.sidewallGrading * csw0 / w.arg;
  *b = w.bottomGrading * model.mj * c0 / (pbT * w.arg) + w.sidewallGrading * model.mjsw * csw0 / (pbT * w.arg);
  *c = w.gm1 * pbT * c0 + w.gm2 * pbT * csw0 - *b * limit * limit * 0.5 - *a * limit;
}

// False when the instance's geometry leaves no channel (listed).
bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const MOS2_model& model, const ModelWorking& w) {
  MOS2_instance& d = mos2Instance(instance);
  circuit->currentInstanceName = instance->name;
  if (!instance->multiplierGiven)
    instance->multiplier = 1.0;
  MOS2applyInstanceDefaults(circuit, instance);
  const double type = model.typeSign;
  d.signedM = d.m * type;
  // A given instance temperature overrides the model's base, and dtemp is then ignored.
  d.temperature = d.given[mosGivenTemp] ? d.temp + kCelsiusToKelvin : w.tbase + d.dtemp;
  d.effWidth = d.w - 2 * model.wd;
  d.effLength = d.l - 2 * model.ld;
  bool clean = true;
  // Written as a negated comparison so that a NaN length is rejected too. The rest of the instance
  // is still computed, and the false result reaches the caller at the end.
  if (!(d.effLength > 0)) {
    devif_Error(circuit, "Instance '%s':%s", instance->name, "Effective channel length less than zero");
    clean = false;
  }
  // A resistance given on the model wins, even at zero. Only without one does the sheet value
  // count: 2 squares at rsh = 50 give 0.01 S. Zero conductance means no series resistance.
  const auto conductance = [&](double resistance, int resistanceGiven, double squares) {
    if (model.given[resistanceGiven])
      return resistance != 0 ? 1 / resistance : 0.0;
    return model.given[mos2Given_rsh] && model.rsh != 0 && squares != 0 ? 1 / (squares * model.rsh) : 0.0;
  };
  d.drainConductance = conductance(model.rd, mos2Given_rd, d.nrd);
  d.sourceConductance = conductance(model.rs, mos2Given_rs, d.nrs);
  d.gateConductance = conductance(model.rg, mos2Given_rg, d.nrg);
  d.bulkConductance = conductance(model.rb, mos2Given_rb, d.nrb);
  const double t = d.temperature;
  d.thermalVoltage = t * kBoltzmannOverCharge;
  d.emissionVoltage = model.n * t * kBoltzmannOverCharge;
  const double egT = energyGap(t);
  const double ratio = t / w.tnom;
  // The ratio to the power 1.5, by which both mobility and kp fall as temperature rises; a ratio
  // of 1.2 gives about 1.31.
  const double fact = std::sqrt(ratio) * ratio;
  // Zero when t equals tnom, so pb and phi then keep their nominal values.
  const double shift = std::log(t / w.tnom) * d.thermalVoltage * -3 - w.egNominal * t / w.tnom + egT;
  d.u0AtTemp = model.u0 / fact;
  d.pbAtTemp = t * model.pb / w.tnom + shift;
  d.phiAtTemp = t * w.phi / w.tnom + shift;
  const double gamma = model.gammaUsed;
  // The threshold without its body term. The next line adds that term back with phi at
  // temperature, so at tnom the sum returns to vto.
  d.vbiAtTemp = w.vto - std::sqrt(w.phi) * gamma * type + (w.egNominal - egT) * 0.5 + (d.phiAtTemp - w.phi) * type * 0.5;
  d.vtoAtTemp = std::sqrt(d.phiAtTemp) * gamma * type + d.vbiAtTemp;
  // Equals 1 at tnom and scales all three saturation current parameters alike.
  const double e = std::exp(-egT / d.thermalVoltage + w.egNominal / w.vtNominal);
  const double isT = e * model.is, jsT = e * model.js, jsswT = e * model.jssw;
  const double p = (t - kReferenceTemperature) * 4e-4 - (d.pbAtTemp - w.pbNominal) / w.pbNominal;
  const double p0 = (w.tnom - kReferenceTemperature) * 4e-4 - w.gradingOld;
  // At tnom p equals p0 and the factor is 1, so capacitances are unchanged there.
  const double capFactor = (p * model.mj + 1) / (p0 * model.mj + 1);
  const double cjswT = (p * model.mjsw + 1) / (p0 * model.mjsw + 1) * model.cjsw;
  d.depCapLimit = d.pbAtTemp * model.fc;
  const double vte = d.emissionVoltage;
  // Needs js and both areas. If either area is zero, both junctions use the plain saturation
  // current, even the one whose area was given.
  const bool areaCurrents = jsT != 0 && d.ad != 0 && d.as != 0;
  if (!areaCurrents) {
    // A zero saturation current would mean dividing by zero, so a huge voltage is used instead.
    // For vte = 0.02586 and isT = 1e-14 the result is about 0.73 V.
    d.vcritSource = d.vcritDrain = isT == 0 ? 1e100 : vte * std::log(vte * kInverseSqrt2 / isT);
    d.bdSatCurrent = d.bsSatCurrent = isT;
  } else {
    d.vcritDrain = vte * std::log(vte * kInverseSqrt2 / (jsT * d.ad));
    d.vcritSource = vte * std::log(vte * kInverseSqrt2 / (jsT * d.as));
    d.bdSatCurrent = d.ad * jsT + d.pd * jsswT;
    d.bsSatCurrent = d.as * jsT + d.ps * jsswT;
  }
  // A given cbd replaces only the area part; the sidewall part still comes from the perimeter.
  d.bdZeroBiasCap = model.given[mos2Given_cbd] ? capFactor * model.cbd : d.ad * capFactor * w.cj;
  d.bdZeroBiasSidewallCap = d.pd * cjswT;
  // The constant c is chosen so that a*V + b*V*V/2 + c equals the gm1 and gm2 charge terms at V =
  // depCapLimit, which makes the charge continuous there.
  capacitanceCoefficients(w, model, d.pbAtTemp, d.depCapLimit, d.bdZeroBiasCap, d.bdZeroBiasSidewallCap,
                          &d.bdCapCoefA, &d.bdCapCoefB, &d.bdCapCoefC);
  d.bsZeroBiasCap = model.given[mos2Given_cbs] ? capFactor * model.cbs : d.as * capFactor * w.cj;
  d.bsZeroBiasSidewallCap = d.ps * cjswT;
  capacitanceCoefficients(w, model, d.pbAtTemp, d.depCapLimit, d.bsZeroBiasCap, d.bsZeroBiasSidewallCap,
                          &d.bsCapCoefA, &d.bsCapCoefB, &d.bsCapCoefC);
  d.gsOverlapCap = d.effWidth * model.cgso;
  d.gdOverlapCap = d.effWidth * model.cgdo;
  d.gbOverlapCap = d.effLength * model.cgbo;
  d.betaAtTemp = d.effWidth * (w.kp / fact) / d.effLength;
  d.gateOxideCap = d.effWidth * d.effLength * model.oxideCapFactor;
  // The length cancels against gateOxideCap, so for a valid channel the factor depends on the
  // effective width but not on the length.
  d.narrowFactor = d.effLength * model.delta * kNarrowChannel / d.gateOxideCap;
  d.narrowFactorPlusOne = d.narrowFactor + 1;
  return clean;
}

} // namespace

// A channel without length is no device: its listed message stops the
// analysis instead of letting the load divide by it.
int MOS2temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    circuit->currentInstanceName = m->name;
    MOS2applyModelDefaults(circuit, m);
    const ModelWorking w = modelWorking(circuit, m);
    const MOS2_model& model = mos2Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      // The call stands before the && so that it runs even after an earlier failure, and all bad
      // instances are listed in one pass.
      clean = instanceTemperature(circuit, instance, model, w) && clean;
      MOS2_instance& d = mos2Instance(instance);
      // Runs after the defaults are applied, because it rebuilds the collapse decision from
      // current values to compare with setup's.
      clean = checkCollapseSinceSetup(circuit, instance, mos2InternalNodeRules(d, mos2Collapse(circuit, model, d))) &&
              clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}

void MOS2modelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const MOS2_model& model = mos2Model(instance->model);
  const struct {
    double value;
    const char* name;
    const char* text;
  } checks[] = {{model.rd, "RD", "RD < 1e-07"}, {model.rg, "RG", "RG < 1e-07"}, {model.rs, "RS", "RS < 1e-07"}};
  // Zero is skipped because it means no resistance. A value of 5e-8 is listed, while exactly 1e-7
  // is not.
  for (const auto& c : checks)
    if (c.value != 0 && c.value < 1e-7) {
      AuditEntry entry(instance->name);
      entry.code = 7;
      entry.parameterName = YString(c.name);
      entry.condition = YString(c.text);
      audit->add(entry);
    }
}
