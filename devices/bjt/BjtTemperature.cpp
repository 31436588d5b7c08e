// The bipolar transistor's dependent model defaults and its temperature pass:
// the classic laws, or the extended ones chosen by "tlev" and "tlevc" (used
// when one of them or a knee or base-resistance coefficient is given).
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/bjt/Bjt.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/support/ModelMaths.h"

namespace {

// The parameters tnom, tAbs and an instance's temp are in degrees Celsius and get this offset. The
// differences tRelGlobal and dtemp, and the circuit's own temperatures, are added or used without
// it.
constexpr double kCelsiusToKelvin = 273.15;
constexpr double kBoltzmannOverCharge = 8.61708691805813e-05; // V/K
constexpr double kChargeOverBoltzmann = 11604.8498699065;     // K/V
constexpr double kReferenceTemperature = 300.15;
// Equals energyGap(t) over the thermal voltage at 300.15 K, about 1.11509 / 0.0258642, so the
// potential shifts pbfact1 and pbfact vanish at the reference temperature.
constexpr double kGapOffset = 43.1131962026283;
// Replaces an "is" of zero or less, so that the logarithms of the critical voltages, which divide
// by the saturation current, stay finite.
constexpr double kSmallestSaturationCurrent = 1e-30;
constexpr double kInverseSqrt2 = 0.707106781186547;
constexpr double kCapacitanceTemperatureFactor = 0.0004; // per kelvin
constexpr double kDegreesToRadians = 0.0174532925199433;
// Takes the place of the epitaxial critical voltage when rco or gamma is not positive: its
// logarithm would divide by gamma, and no circuit voltage comes near this value.
constexpr double kNoEpitaxialLimit = 1e100;

// The silicon energy gap (eV) at temperature t.
double energyGap(double t) { return 1.16 - 7.02e-4 * t * t / (t + 1108); }

// Junction parameters of one of the three junctions.
struct Junction {
  // Values at the nominal temperature. mj is the grading without its own temperature coefficients;
  // tvj (volts per kelvin, subtracted) serves only tlevc 1 and 2, and ct (relative change per
  // kelvin) only tlevc 1.
  double vj, cj, mj, tvj, ct;
};

struct JunctionAtT {
  double vj, cj;
};

// The model-wide values of one temperature pass.
struct ModelTemperature {
  // Both in kelvin; ambient applies before an instance's own temp or dtemp.
  double nominal, ambient;
  // The thermal voltage at the nominal temperature, and the factor and shift that take a junction
  // potential from there back to 300.15 K.
  double vtn, fact1, pbfact1;
  double isPositive; // "is", or 1e-30 when not positive
  double eg0;
  // Kept as a logarithm so that a power (1 - fc)^p is formed as exp(p * lnOneMinusFc); it is
  // finite only for fc below 1.
  double lnOneMinusFc;
  bool extended;
};

// Forms what all instances of a model share. It also writes type and vtfFactor into the model, and
// must run after the defaults, because pnp may come from lpnp.
ModelTemperature modelTemperature(Circuit* circuit, BJT1_model& model) {
  ModelTemperature t{};
  model.type = model.pnp ? -1.0 : 1.0;
  t.nominal = model.given[bjtGiven_tnom] ? model.tnom + kCelsiusToKelvin : circuit->optionBlock->nomTemp;
  // An absolute temperature wins over a relative one: with both given, tRelGlobal is ignored.
  if (model.given[bjtGiven_tAbs])
    t.ambient = model.tAbs + kCelsiusToKelvin;
  else if (model.given[bjtGiven_tRelGlobal])
    t.ambient = circuit->temperature + model.tRelGlobal;
  else
    t.ambient = circuit->temperature;
  t.vtn = t.nominal * kBoltzmannOverCharge;
  t.fact1 = t.nominal / kReferenceTemperature;
  t.pbfact1 = -(3 * realLog(t.fact1) - energyGap(t.nominal) / t.vtn + kGapOffset) * t.vtn;
  t.isPositive = model.is > 0 ? model.is : kSmallestSaturationCurrent;
  t.eg0 = model.tlev == 2 && !model.given[bjtGiven_eg] ? 1.16 : model.eg;
  t.lnOneMinusFc = realLog(1 - model.fc);
  // Without vtf the factor is 0 instead of a division by zero; vtf = 2 gives 0.347222.
  model.vtfFactor = model.vtf != 0 ? 0.694444444444444 / model.vtf : 0.0;
  // Being given is what counts, not the value: an explicit tlev of 0 already selects the extended
  // laws, whose capacitance formula differs from the classic one.
  t.extended = model.given[bjtGiven_tlev] || model.given[bjtGiven_tlevc] || model.given[bjtGiven_tikf1] ||
               model.given[bjtGiven_tikf2] || model.given[bjtGiven_tikr1] || model.given[bjtGiven_tikr2] ||
               model.given[bjtGiven_tirb1] || model.given[bjtGiven_tirb2];
  return t;
}

// 1/x, or 0 without x.
double inverseOrZero(double x) { return x != 0 ? 1 / x : 0.0; }

// The depletion integrals' constants of the base-emitter or base-collector
// junction at its adjusted potential and grading.
void depletionConstants(double fc, double lnOneMinusFc, double vj, double mj, double* fcVJ, double* f1) {
  *fcVJ = vj * fc;
  *f1 = mj == 1 ? -vj * lnOneMinusFc : vj * (1 - std::exp((1 - mj) * lnOneMinusFc)) / (1 - mj);
}

// The constants of a depletion charge's linear extension, each formed as
// the load's expression forms it, so that the load's values stay the same.
BjtDepletionLine depletionLine(double cj, double vj, double mj, double f1, double f2) {
  // The values follow the field order of BjtDepletionLine. f2 is the instance's (1 - fc)^(1 + mj),
  // so it has to be formed before this call. For mj = 0.5 and vj = 0.75 the last two are 0.666667
  // and 0.333333.
  return {cj * f1, cj / f2, mj / vj, 0.5 * mj / vj};
}

// The per-instance values of the temperature laws; false when a message was
// listed.
bool instanceTemperature(Circuit* circuit, DEVinstance* instance, const BJT1_model& model,
                         const ModelTemperature& mt) {
  BJT1_instance& q = bjtInstance(instance);
  // An instance's own temperature replaces the ambient one and dtemp together: temp = 27 gives
  // 300.15 K whatever dtemp is.
  const double T = q.given[bjtGivenTemp] ? q.temp + kCelsiusToKelvin : mt.ambient + q.dtemp;
  const double Tn = mt.nominal;
  q.devTemp = T;
  q.vt = T * kBoltzmannOverCharge;
  q.vtEpi = q.vt * model.nepi;
  const double vt = q.vt;
  const double dT = T - Tn;
  // The polynomial shared by the temperature coefficients, 1 at the nominal temperature. With c1 =
  // 2e-3, c2 = 0 and dT = 50 it is 1.1.
  const auto lin = [dT](double c1, double c2) { return 1 + c1 * dT + c2 * dT * dT; };
  const double ratio = T / Tn;
  // Base-emitter, base-collector, substrate: the results in atT are read back by the same indices.
  const Junction junctions[3] = {{model.vje, model.cje, model.mje, model.tvje, model.cte},
                                 {model.vjc, model.cjc, model.mjc, model.tvjc, model.ctc},
                                 {model.vjs, model.cjs, model.mjs, model.tvjs, model.cts}};
  JunctionAtT atT[3];
  double isT, ibeT, ibcT, iseT, iscT, neT, ncT;
  bool clean = true;

  if (!mt.extended) {
    const double fact2 = T / kReferenceTemperature;
    const double pbfact = -(3 * realLog(fact2) - energyGap(T) / vt + kGapOffset) * vt;
    // The logarithm of the saturation current's growth from Tn to T, zero when they are equal.
    // Divided by an emission coefficient it also scales the leakage currents.
    const double factlog = realLog(ratio) * model.xti + (ratio - 1) * mt.eg0 / vt;
    isT = std::exp(factlog) * mt.isPositive;
    // This is ratio^xtb. The gains are multiplied by it and the leakage currents divided by it.
    const double bfactor = std::exp(model.xtb * realLog(ratio));
    q.tBF = model.bf * bfactor;
    q.tBR = model.br * bfactor;
    iseT = std::exp(factlog / model.ne) * model.ise / bfactor;
    iscT = std::exp(factlog / model.nc) * model.isc / bfactor;
    q.tISS = std::exp(factlog / model.ns) * model.iss / bfactor;
    for (int k = 0; k < 3; ++k) {
      const Junction& j = junctions[k];
      // pbo is the potential taken back from the nominal temperature to 300.15 K; the next line
      // takes it on to T. The capacitance likewise has its correction at Tn divided out and the
      // one at T applied, so T = Tn returns vj and cj up to rounding.
      const double pbo = (j.vj - mt.pbfact1) / mt.fact1;
      atT[k].vj = fact2 * pbo + pbfact;
      atT[k].cj = j.cj * (1 + j.mj * (kCapacitanceTemperatureFactor * (T - kReferenceTemperature) - (atT[k].vj - pbo) / pbo)) /
                  (1 + j.mj * (kCapacitanceTemperatureFactor * (Tn - kReferenceTemperature) - (j.vj - pbo) / pbo));
    }
    // A zero parameter means that the effect is absent, which an inverse of 0 expresses without a
    // division.
    q.invVAF = inverseOrZero(model.vaf);
    q.invIKF = inverseOrZero(model.ikf);
    q.invVAR = inverseOrZero(model.var);
    q.invIKR = inverseOrZero(model.ikr);
    ibeT = model.ibe;
    ibcT = model.ibc;
    // The classic laws have no coefficients for these, so the model's values are copied: the code
    // after the branches reads the same fields whichever law was used.
    q.tIRB = model.irb;
    q.tITF = model.itf;
    q.tTF = model.tf;
    q.tTR = model.tr;
    q.tNF = model.nf;
    q.tNR = model.nr;
    neT = model.ne;
    ncT = model.nc;
    q.tNS = model.ns;
    q.tMJE = model.mje;
    q.tMJC = model.mjc;
    q.tMJS = model.mjs;
  } else {
    const bool gapLaw = model.tlev == 2;
    const double eg0 = gapLaw ? mt.eg0 : 1.16;
    const double a = gapLaw ? model.gap1 : 7.02e-4;
    const double b = gapLaw ? model.gap2 : 1108;
    // The gap at both temperatures. Unless tlev is 2, the constants are those of energyGap.
    const double egn = eg0 - a * Tn * Tn / (Tn + b);
    const double egT = eg0 - a * T * T / (T + b);
    // The counterpart of factlog. With tlev 2 it uses the gap at each temperature, otherwise the
    // constant eg0, which gives the same value as the classic expression. The tlev 3 laws do not
    // read it.
    const double x = gapLaw ? egn / mt.vtn - egT / vt + realLog(ratio) * model.xti
                            : mt.eg0 / mt.vtn - mt.eg0 / vt + realLog(ratio) * model.xti;
    const double bfl = lin(model.tbf1, model.tbf2) * model.bf;
    const double brl = lin(model.tbr1, model.tbr2) * model.br;
    q.invVAF = model.vaf != 0 ? 1 / (lin(model.tvaf1, model.tvaf2) * model.vaf) : 0.0;
    q.invVAR = model.var != 0 ? 1 / (lin(model.tvar1, model.tvar2) * model.var) : 0.0;
    q.tITF = lin(model.titf1, model.titf2) * model.itf;
    q.tTF = lin(model.ttf1, model.ttf2) * model.tf;
    q.tTR = lin(model.ttr1, model.ttr2) * model.tr;
    q.tNF = lin(model.tnf1, model.tnf2) * model.nf;
    q.tNR = lin(model.tnr1, model.tnr2) * model.nr;
    neT = lin(model.tne1, model.tne2) * model.ne;
    ncT = lin(model.tnc1, model.tnc2) * model.nc;
    q.tNS = lin(model.tns1, model.tns2) * model.ns;
    q.tMJE = lin(model.tmje1, model.tmje2) * model.mje;
    q.tMJC = lin(model.tmjc1, model.tmjc2) * model.mjc;
    q.tMJS = lin(model.tmjs1, model.tmjs2) * model.mjs;
    // Here the polynomial is an exponent, so it scales the logarithm of the parameter: is = 1e-16
    // with p = 0.9 becomes about 3.98e-15. A factor below 1 therefore raises a current smaller
    // than 1 A.
    if (model.tlev == 3) {
      const double p = lin(model.tis1, model.tis2);
      isT = std::pow(mt.isPositive, p);
      ibeT = std::pow(model.ibe, p);
      ibcT = std::pow(model.ibc, p);
      q.invIKF = model.ikf != 0 ? 1 / std::pow(model.ikf, lin(model.tikf1, model.tikf2)) : 0.0;
      q.invIKR = model.ikr != 0 ? 1 / std::pow(model.ikr, lin(model.tikr1, model.tikr2)) : 0.0;
      q.tIRB = std::pow(model.irb, lin(model.tirb1, model.tirb2));
    } else {
      // The exponents are divided by the model's own emission coefficients, not by the adjusted
      // tNF, tNR, neT and ncT.
      isT = std::exp(x) * mt.isPositive;
      ibeT = std::exp(x / model.nf) * model.ibe;
      ibcT = std::exp(x / model.nr) * model.ibc;
      q.invIKF = model.ikf != 0 ? 1 / (lin(model.tikf1, model.tikf2) * model.ikf) : 0.0;
      q.invIKR = model.ikr != 0 ? 1 / (lin(model.tikr1, model.tikr2) * model.ikr) : 0.0;
      q.tIRB = lin(model.tirb1, model.tirb2) * model.irb;
    }
    // tlev decides how xtb enters: as a power of the temperature ratio for 0 and 2, linearly in dT
    // for 1, and not at all for 3.
    if (model.tlev == 0 || model.tlev == 2) {
      const double f = std::pow(ratio, model.xtb);
      q.tBF = bfl * f;
      q.tBR = brl * f;
      iseT = std::exp(x / model.ne) * model.ise / f;
      iscT = std::exp(x / model.nc) * model.isc / f;
      q.tISS = std::exp(x / model.ns) * model.iss / f;
    } else if (model.tlev == 1) {
      const double g = 1 + model.xtb * dT;
      q.tBF = g * bfl;
      q.tBR = g * brl;
      iseT = std::exp(x / model.ne) * model.ise / g;
      iscT = std::exp(x / model.nc) * model.isc / g;
      q.tISS = std::exp(x / model.ns) * model.iss / g;
    } else {
      q.tBF = bfl;
      q.tBR = brl;
      iseT = std::pow(model.ise, lin(model.tise1, model.tise2));
      iscT = std::pow(model.isc, lin(model.tisc1, model.tisc2));
      q.tISS = std::pow(model.iss, lin(model.tiss1, model.tiss2));
    }
    for (int k = 0; k < 3; ++k) {
      const Junction& j = junctions[k];
      if (model.tlevc == 0) {
        // At T = Tn the logarithm is zero and the two gap terms cancel, so w is 0 and both
        // potential and capacitance keep their model values.
        const double w = (3 * realLog(ratio) + egn / mt.vtn - egT / vt) * vt;
        atT[k].vj = ratio * j.vj - w;
        atT[k].cj = j.cj * (1 + j.mj * (kCapacitanceTemperatureFactor * dT - atT[k].vj / j.vj + 1));
      } else if (model.tlevc == 1) {
        // A positive coefficient lowers the potential as the device warms: 0.75 V with tvj = 2e-3
        // and dT = 50 becomes 0.65 V.
        atT[k].vj = j.vj - dT * j.tvj;
        atT[k].cj = j.cj * (1 + j.ct * dT);
      } else if (model.tlevc == 2) {
        atT[k].vj = j.vj - dT * j.tvj;
        atT[k].cj = j.vj * j.cj / std::pow(atT[k].vj, j.mj);
      } else {
        const double X = 3 * mt.vtn + egn + (2 - Tn / (Tn + b)) * (eg0 - egn);
        const double s = (X - j.vj) / Tn;
        atT[k].vj = j.vj + s * dT;
        atT[k].cj = j.cj * (1 - 0.5 * s * dT / j.vj);
      }
    }
  }
  q.tVJE = atT[0].vj;
  q.tCJE = atT[0].cj;
  q.tVJC = atT[1].vj;
  q.tCJC = atT[1].cj;
  q.tVJS = atT[2].vj;
  q.tCJS = atT[2].cj;
  // Works on the adjusted potential and grading, so it must follow both the branch that sets tMJE
  // and tMJC and the copies from atT.
  depletionConstants(model.fc, mt.lnOneMinusFc, q.tVJE, q.tMJE, &q.fcVJE, &q.tF1E);
  depletionConstants(model.fc, mt.lnOneMinusFc, q.tVJC, q.tMJC, &q.fcVJC, &q.tF1C);
  // The critical voltages have the form vt * ln(vt / (sqrt(2) * Is)). At 300.15 K with Is = 1e-16
  // this is about 0.849 V.
  q.vcritSub = vt * realLog(vt * kInverseSqrt2 / (mt.extended ? isT : mt.isPositive));
  q.vcritBE = vt * model.nf * realLog(vt * model.nf * kInverseSqrt2 / mt.isPositive);
  q.vcritBC = vt * model.nr * realLog(vt * model.nr * kInverseSqrt2 / mt.isPositive);

  if (!mt.extended) {
    const struct {
      double value;
      const char* text;
    } checks[] = {{q.tVJC, "The temperature adjusted value of VJC is less than zero"},
                  {q.tVJE, "The temperature adjusted value of VJE is less than zero"},
                  {q.tVJS, "The temperature adjusted value of VJS is less than zero"}};
    // The loop goes on after a failure, so one pass lists each negative potential of the instance.
    for (const auto& check : checks)
      if (check.value < 0) {
        devif_Error(circuit, "Instance '%s':%s", instance->name, check.text);
        clean = false;
      }
  }

  q.vcritEpi = model.rco > 0 && model.gamma > 0 ? q.vtEpi * realLog(q.vtEpi * kInverseSqrt2 / model.gamma)
                                                 : kNoEpitaxialLimit;
  // The excess phase in degrees as a delay in seconds: tf = 1e-9 and ptf = 40 give about 6.98e-10.
  q.tdExcess = q.tTF * model.ptf * kDegreesToRadians;
  // With fc = 0.5 and a grading of 0.5, tF2E is 0.5^1.5 = 0.353553 and tF3E is 1 - 0.75 = 0.25.
  q.tF2E = std::exp((1 + q.tMJE) * mt.lnOneMinusFc);
  q.tF3E = 1 - (1 + q.tMJE) * model.fc;
  q.tF2C = std::exp((1 + q.tMJC) * mt.lnOneMinusFc);
  q.tF3C = 1 - (1 + q.tMJC) * model.fc;
  // A conductance of 0 stands for an absent series resistance, not for an open branch.
  q.gRE = model.re != 0 ? 1 / (lin(model.tre1, model.tre2) * model.re) : 0.0;
  q.gRC = model.rc != 0 ? 1 / (lin(model.trc1, model.trc2) * model.rc) : 0.0;
  // At the nominal temperature the scaling factors would all be 1, so the model's values are taken
  // as they are.
  if (model.quasimod == 0 || T == Tn) {
    q.tRCO = model.rco;
    q.tVO = model.vo;
    q.tGAMMA = model.gamma;
  } else {
    q.tRCO = model.rco * std::pow(ratio, model.cn);
    q.tVO = model.vo * std::pow(ratio, model.cn - model.d);
    q.tGAMMA = model.gamma * std::exp(-(1 / T - 1 / Tn) * model.vg * kChargeOverBoltzmann) * ratio * ratio * ratio;
  }
  // Both currents must be given; one alone is ignored and both junctions use the transport
  // saturation current.
  const bool ownBaseCurrents = model.given[bjtGiven_ibe] && model.given[bjtGiven_ibc];
  q.tISBE = ownBaseCurrents ? ibeT : isT;
  q.tISBC = ownBaseCurrents ? ibcT : isT;
  q.tRBM = lin(model.trm1, model.trm2) * model.rbm;
  // Only the part above the minimum resistance, so that the two add up to rb at the device
  // temperature. With rb = 100, trb1 = 2e-3, rbm = 10, trm1 = 0.01 and dT = 50, tRBM is 15 and
  // tRBI is 110 - 15 = 95.
  q.tRBI = lin(model.trb1, model.trb2) * model.rb - q.tRBM;
  q.tISE = iseT;
  q.vtNE = vt * neT;
  q.tISC = iscT;
  q.vtNC = vt * ncT;
  const double gmin = circuit->gmin;
  // The mode puts gmin into one of two fields and clears the other. Dividing by the area cancels
  // the area factor in loadScale, so the conductance does not grow with the device; the area must
  // not be zero.
  if (circuit->optionBlock->BJTgminMode == 0) {
    q.gminJ = gmin / q.area;
    q.gminB = 0;
  } else {
    q.gminJ = 0;
    q.gminB = gmin / q.area;
  }
  // Carries the polarity too: type is -1 for a pnp, so one set of equations serves both.
  q.loadScale = q.m * q.area * model.type;
  q.vtNF = q.vt * q.tNF;
  q.vtNR = q.vt * q.tNR;
  // xcjc divides the base-collector capacitance between the internal and the external base: 1e-12
  // with xcjc = 0.5 gives 5e-13 each, and xcjc = 1 leaves exactly 0 outside. Both parts share the
  // junction's potential and grading.
  const double cjcInner = model.xcjc * q.tCJC, cjcOuter = q.tCJC - model.xcjc * q.tCJC;
  q.lineBE = depletionLine(q.tCJE, q.tVJE, q.tMJE, q.tF1E, q.tF2E);
  q.lineBC = depletionLine(cjcInner, q.tVJC, q.tMJC, q.tF1C, q.tF2C);
  q.lineBX = depletionLine(cjcOuter, q.tVJC, q.tMJC, q.tF1C, q.tF2C);
  q.plainCore = bjtPlainCore(model, q);
  return clean;
}

} // namespace

// Fills the defaults that depend on other parameters, after the general ones they build on. The
// order matters: lpnp settles pnp, which then selects d and cn. No given flag is set here, so a
// later pass derives the values afresh from the current parameters.
void BJT1modelDefaults(Circuit* circuit, DEVmodel* m) {
  devif_DefaultModelFields(circuit, m);
  BJT1_model& model = bjtModel(m);
  const auto given = [&model](int index) { return model.given[index] != 0; };
  if (!given(bjtGiven_npn))
    model.npn = 0;
  if (!given(bjtGiven_lpnp))
    model.lpnp = 0;
  // A lateral pnp counts as a pnp unless "pnp" itself is given.
  if (!given(bjtGiven_pnp))
    model.pnp = model.lpnp;
  if (!given(bjtGiven_subs))
    model.subs = model.lpnp ? -1 : 1;
  if (!given(bjtGiven_ise))
    model.ise = model.c2 * model.is;
  if (!given(bjtGiven_isc))
    model.isc = model.c4 * model.is;
  // With rbm equal to rb, and equal temperature coefficients, tRBI is 0 and the base resistance
  // does not vary with bias.
  if (!given(bjtGiven_rbm))
    model.rbm = model.rb;
  if (!given(bjtGiven_d))
    model.d = model.pnp ? 0.52 : 0.87;
  if (!given(bjtGiven_cn))
    model.cn = model.pnp ? 2.2 : 2.42;
  if (!given(bjtGiven_afr))
    model.afr = model.af;
  if (!given(bjtGiven_kfr))
    model.kfr = model.kf;
  if (!given(bjtGiven_efr))
    model.efr = model.ef;
}

// A listed message stops the analysis: a negative junction potential makes
// the depletion charges meaningless.
int BJT1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  bool clean = true;
  for (DEVmodel* m = models; m; m = m->next) {
    BJT1_model& model = bjtModel(m);
    // Names the model while its shared values are formed; the inner loop then names each instance
    // in turn.
    circuit->currentInstanceName = m->name;
    BJT1modelDefaults(circuit, m);
    const ModelTemperature mt = modelTemperature(circuit, model);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      devif_DefaultInstanceFields(circuit, instance);
      // The call stands to the left of && here and in the next statement, so it runs even after an
      // earlier failure. Swapping the operands would skip the remaining instances, leaving their
      // fields unset and their messages unlisted.
      clean = checkCollapseSinceSetup(circuit, instance, bjtInternalNodeRules(bjtInstance(instance), model)) && clean;
      clean = instanceTemperature(circuit, instance, model, mt) && clean;
    }
  }
  return clean ? OK : ER_GENERAL;
}
