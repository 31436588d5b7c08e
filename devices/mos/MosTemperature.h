// The temperature steps the level-2 charge-model and level-3 MOSFETs share:
// the model's temperatures, band gap and junction grading terms, and each
// instance's temperature, geometry, series conductances, potentials,
// junction capacitances with their forward-bias coefficients, saturation
// currents, critical voltages and overlap capacitances. The records name
// their fields alike; the doping-derived values, which differ by model, come
// in from the caller.
#pragma once

#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"

namespace mos_temperature {

inline constexpr double kBoltzmannOverCharge = 8.61708691805813e-5; // V/K
inline constexpr double kCharge = 1.6021918e-19;                    // C
inline constexpr double kReferenceKelvin = 300.15;
inline constexpr double kOxidePermittivity = 3.45314379969e-11; // 3.9 eps0, F/m
inline constexpr double kGammaDoping = 0.0002071886279814;      // 2 eps_si 1e6
inline constexpr double kAlphaDoping = 2.071886279814e-16;      // 2 eps_si / 1e6
inline constexpr double kJunctionDoping = 5.179715699535e-5;    // eps_si 1e6 / 2
inline constexpr double kIntrinsicDensity = 1.45e16;            // m^-3
inline constexpr double kPhiDoping = 6.89655172413793e-11;      // 1e6 / 1.45e16
inline constexpr double kThreeVtAtReference = 0.0775925591536544;
inline constexpr double kGapReferenceTerm = 1.11508774221851;
inline constexpr double kInverseSqrt2 = 0.707106781186547;
inline constexpr double kCelsiusToKelvin = 273.15;

inline double energyGap(double t) { return 1.16 - 7.02e-4 * t * t / (t + 1108); }

} // namespace mos_temperature

// Which of the model's parameters were given.
struct MosTemperatureGiven {
  bool tnom, tRelGlobal, tAbs, kp, pbsw, rd, rs, rg, rb, rsh, cbd, cbs;
};

// The model's values its instances start from.
struct MosModelTemperature {
  double tnom, tdev;     // K
  double gapNominal;     // band gap at tnom
  double pbReference;    // junction potential at 300.15 K
  double cox;            // oxide capacitance per area
  double kp;             // kp, or from cox and u0
  double arg, sarg, sargsw, f4bot, f4sw; // junction grading terms
};

// Sets the model's polarity and shunt conductance, lists the doping and
// sidewall-potential messages, and returns the shared model values.
template <class Model>
MosModelTemperature mosModelTemperature(Circuit* circuit, const char* modelName, Model& model,
                                        const MosTemperatureGiven& given) {
  using namespace mos_temperature;
  MosModelTemperature w{};
  model.type = model.pmos ? -1.0 : 1.0;
  w.tnom = given.tnom ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
  const double tglobal = given.tRelGlobal ? model.t_rel_global + circuit->temperature : circuit->temperature;
  w.tdev = given.tAbs ? model.t_abs + kCelsiusToKelvin : tglobal;
  w.gapNominal = energyGap(w.tnom);
  const double ratio = kReferenceKelvin / w.tnom;
  w.pbReference = model.pb * ratio - kThreeVtAtReference * std::log(ratio) - w.gapNominal * ratio + kGapReferenceTerm;
  w.cox = kOxidePermittivity / model.tox;
  w.kp = given.kp ? model.kp : w.cox * model.u0 * 1e-4;
  if (model.nsub != 0 && model.nsub * 1e6 <= kIntrinsicDensity)
    devif_Error(circuit, "Model '%s':%s", modelName, "NSUB parameter < NI");
  if (given.pbsw && model.pbsw != model.pb)
    devif_Error(circuit, "Model '%s':%s", modelName, "PBSW <> PB unsupported");
  const double shunt = model.rds != 0 ? 1 / model.rds : 0.0;
  model.rdsConductance = circuit->optionBlock->newGmin ? shunt + circuit->optionBlock->mosGmin : shunt;
  w.arg = 1 - model.fc;
  const double lnArg = std::log(w.arg);
  w.sarg = std::exp(-model.mj * lnArg);
  w.sargsw = std::exp(-model.mjsw * lnArg);
  w.f4bot = model.mj == 1 ? -lnArg : (1 - w.sarg * w.arg) / (1 - model.mj);
  w.f4sw = model.mjsw == 1 ? -lnArg : (1 - w.sargsw * w.arg) / (1 - model.mjsw);
  return w;
}

// What the model's doping gives, or the parameters without it.
struct MosDopingValues {
  double phi, vt0, gamma, cj;
};

// The instance's values at its temperature, up to the overlap capacitances.
// `vcritFromTemperatureIs`: without area currents the critical voltages use
// the saturation current at temperature rather than the parameter. False
// when the effective channel length is not positive (listed).
template <class Model, class Instance>
bool mosInstanceTemperature(Circuit* circuit, const char* instanceName, const Model& model, Instance& d,
                            bool tempGiven, const MosModelTemperature& w, const MosDopingValues& doping,
                            const MosTemperatureGiven& given, bool vcritFromTemperatureIs) {
  using namespace mos_temperature;
  const double type = model.type;
  d.instTemp = tempGiven ? d.temp + kCelsiusToKelvin : w.tdev + d.dtemp;
  d.effWidth = d.w - 2 * model.wd;
  d.effLength = d.l - 2 * model.ld;
  const bool channel = d.effLength > 0;
  if (d.effLength <= 0)
    devif_Error(circuit, "Instance '%s':%s", instanceName, "Effective channel length less than zero");
  const auto conductance = [&](double resistance, bool resistanceGiven, double squares) {
    if (resistanceGiven)
      return resistance != 0 ? 1 / resistance : 0.0;
    return given.rsh && model.rsh != 0 && squares != 0 ? 1 / (squares * model.rsh) : 0.0;
  };
  d.drainConductance = conductance(model.rd, given.rd, d.nrd);
  d.sourceConductance = conductance(model.rs, given.rs, d.nrs);
  d.gateConductance = conductance(model.rg, given.rg, d.nrg);
  d.bulkConductance = conductance(model.rb, given.rb, d.nrb);
  const double t = d.instTemp;
  d.thermalVoltage = kBoltzmannOverCharge * t;
  d.junctionThermalVoltage = model.n * kBoltzmannOverCharge * t;
  const double gap = energyGap(t);
  const double ratio = t / w.tnom;
  const double r15 = std::sqrt(ratio) * ratio;
  const double fact = std::exp(-gap / d.thermalVoltage + w.gapNominal / (kBoltzmannOverCharge * w.tnom));
  const double pbfact = -3 * d.thermalVoltage * std::log(ratio) - w.gapNominal * t / w.tnom + gap;
  d.tempMobility = model.u0 / r15;
  d.tempBulkPot = model.pb * ratio + pbfact;
  d.tempPhi = doping.phi * ratio + pbfact;
  d.tempVbi = doping.vt0 - std::sqrt(doping.phi) * doping.gamma * type + 0.5 * (w.gapNominal - gap) +
              0.5 * (d.tempPhi - doping.phi) * type;
  d.tempVto = d.tempVbi + std::sqrt(d.tempPhi) * doping.gamma * type;
  const double isT = fact * model.is, jsT = fact * model.js, jsswT = fact * model.jssw;
  const double gmaNew = 4e-4 * (t - kReferenceKelvin) - (d.tempBulkPot - w.pbReference) / w.pbReference;
  const double gmaOld = 4e-4 * (w.tnom - kReferenceKelvin) - (model.pb - w.pbReference) / w.pbReference;
  const double capfact = (1 + model.mj * gmaNew) / (1 + model.mj * gmaOld);
  const double cjswT = model.cjsw * (1 + model.mjsw * gmaNew) / (1 + model.mjsw * gmaOld);
  d.tempDepCap = model.fc * d.tempBulkPot;
  const double vte = d.junctionThermalVoltage;
  const bool areaCurrents = jsT != 0 && d.ad != 0 && d.as != 0;
  const double is = vcritFromTemperatureIs ? isT : model.is;
  const bool vcritArea = vcritFromTemperatureIs ? areaCurrents : model.js != 0 && d.ad != 0 && d.as != 0;
  if (vcritArea) {
    d.vcrit_drain = vte * std::log(vte * kInverseSqrt2 / (jsT * d.ad));
    d.vcrit_source = vte * std::log(vte * kInverseSqrt2 / (jsT * d.as));
  } else if (is != 0) {
    d.vcrit_drain = d.vcrit_source = vte * std::log(vte * kInverseSqrt2 / is);
  } else {
    d.vcrit_drain = d.vcrit_source = 1e100;
  }
  const double pbT = d.tempBulkPot;
  const auto junction = [&](double botCap, double sideCap, double* f2, double* f3, double* f4) {
    *f2 = botCap * (1 - model.fc * (1 + model.mj)) * w.sarg / w.arg +
          sideCap * (1 - model.fc * (1 + model.mjsw)) * w.sargsw / w.arg;
    *f3 = botCap * model.mj * w.sarg / (pbT * w.arg) + sideCap * model.mjsw * w.sargsw / (pbT * w.arg);
    *f4 = w.f4bot * pbT * botCap + w.f4sw * pbT * sideCap - *f3 * d.tempDepCap * d.tempDepCap / 2 -
          *f2 * d.tempDepCap;
  };
  d.drainBotCap = given.cbd ? capfact * model.cbd : d.ad * capfact * doping.cj;
  d.drainSideCap = d.pd * cjswT;
  junction(d.drainBotCap, d.drainSideCap, &d.drainF2, &d.drainF3, &d.drainF4);
  d.sourceBotCap = given.cbs ? capfact * model.cbs : d.as * capfact * doping.cj;
  d.sourceSideCap = d.ps * cjswT;
  junction(d.sourceBotCap, d.sourceSideCap, &d.sourceF2, &d.sourceF3, &d.sourceF4);
  if (areaCurrents) {
    d.drainSatCur = d.ad * jsT + d.pd * jsswT;
    d.sourceSatCur = d.as * jsT + d.ps * jsswT;
  } else {
    d.drainSatCur = d.sourceSatCur = isT;
  }
  d.gsOverlapCap = d.effWidth * model.cgso;
  d.gdOverlapCap = d.effWidth * model.cgdo;
  d.gbOverlapCap = d.effLength * model.cgbo;
  return channel;
}
