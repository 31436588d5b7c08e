// The level-1 parameter tables, the parameter set and ask operations, the
// defaults an instance and a model take from each other and from the options,
// and the instance readbacks: terminal currents, power, the operating point.
#include <complex>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/mos1/Mos1.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

constexpr int given(int index) { return paramFieldId(offsetof(MOS1_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(MOS1_model, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

#define MOS1_FIELD(field) paramFieldId(offsetof(MOS1_instance, field))
#define MOS1_SET_ROW(keyword, field, value, index)                                                                 \
  { keyword, MOS1_FIELD(field), 0x3004, "PT_UNKNOWN", realDefault(value), given(index), 0, 0, "" }
#define MOS1_ASK_ROW(keyword, id, unit) { keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, "" }

} // namespace

const IFparamInfo kMos1InstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(mos1GivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(mos1GivenMultiplier), 0, 0, ""},
    MOS1_SET_ROW("ad", ad, 0, mos1GivenAd),
    MOS1_SET_ROW("as", as, 0, mos1GivenAs),
    MOS1_SET_ROW("dtemp", dtemp, 0, mos1GivenDtemp),
    MOS1_SET_ROW("icvbs", icvbs, 0, mos1GivenIcvbs),
    MOS1_SET_ROW("icvds", icvds, 0, mos1GivenIcvds),
    MOS1_SET_ROW("icvgs", icvgs, 0, mos1GivenIcvgs),
    MOS1_SET_ROW("l", l, 0, mos1GivenL),
    MOS1_SET_ROW("m", m, 1, mos1GivenM),
    MOS1_SET_ROW("nrb", nrb, 0, mos1GivenNrb),
    MOS1_SET_ROW("nrd", nrd, 0, mos1GivenNrd),
    MOS1_SET_ROW("nrg", nrg, 0, mos1GivenNrg),
    MOS1_SET_ROW("nrs", nrs, 0, mos1GivenNrs),
    MOS1_SET_ROW("pd", pd, 0, mos1GivenPd),
    MOS1_SET_ROW("ps", ps, 0, mos1GivenPs),
    MOS1_SET_ROW("temp", temp, 27, mos1GivenTemp),
    MOS1_SET_ROW("w", w, 0, mos1GivenW),
    {"ic", kMos1Ic, 0x12104, "PT_UNKNOWN", realDefault(0), given(mos1GivenIc), 0, 0, ""},
    MOS1_ASK_ROW("Power", kMos1Power, "PT_WATT"),
    MOS1_ASK_ROW("ID", kMos1CurrentD, "PT_AMP"),
    MOS1_ASK_ROW("IG", kMos1CurrentG, "PT_AMP"),
    MOS1_ASK_ROW("IS", kMos1CurrentS, "PT_AMP"),
    MOS1_ASK_ROW("IB", kMos1CurrentB, "PT_AMP"),
    MOS1_ASK_ROW("vdsat", kMos1Vdsat, "PT_VOLT"),
    MOS1_ASK_ROW("cdrain", kMos1Cdrain, "PT_AMP"),
    MOS1_ASK_ROW("cbssw0", kMos1Cbssw0, "PT_FARAD"),
    MOS1_ASK_ROW("cbs0", kMos1Cbssw0 + 1, "PT_FARAD"),
    MOS1_ASK_ROW("cbdsw0", kMos1Cbssw0 + 2, "PT_FARAD"),
    MOS1_ASK_ROW("cbd0", kMos1Cbssw0 + 3, "PT_FARAD"),
    MOS1_ASK_ROW("capbd", kMos1Cbssw0 + 4, "PT_FARAD"),
    MOS1_ASK_ROW("capbs", kMos1Cbssw0 + 5, "PT_FARAD"),
    MOS1_ASK_ROW("capgb", kMos1Cbssw0 + 6, "PT_FARAD"),
    MOS1_ASK_ROW("capgd", kMos1Cbssw0 + 7, "PT_FARAD"),
    MOS1_ASK_ROW("capgs", kMos1Cbssw0 + 8, "PT_FARAD"),
    MOS1_ASK_ROW("gbs", kMos1Gbs, "PT_SIEMEN"),
    MOS1_ASK_ROW("gbd", kMos1Gbs + 1, "PT_SIEMEN"),
    MOS1_ASK_ROW("gds", kMos1Gbs + 2, "PT_SIEMEN"),
    MOS1_ASK_ROW("gm", kMos1Gbs + 3, "PT_SIEMEN"),
    MOS1_ASK_ROW("gmbs", kMos1Gbs + 4, "PT_SIEMEN"),
    MOS1_ASK_ROW("rgate", kMos1Rgate, "PT_OHM"),
    MOS1_ASK_ROW("rdrain", kMos1Rgate + 1, "PT_OHM"),
    MOS1_ASK_ROW("rsource", kMos1Rgate + 2, "PT_OHM"),
    MOS1_ASK_ROW("vds_internal", kMos1VdsInternal, "PT_VOLT"),
    MOS1_ASK_ROW("vgs_internal", kMos1VdsInternal + 1, "PT_VOLT"),
    MOS1_ASK_ROW("vbs_internal", kMos1VdsInternal + 2, "PT_VOLT"),
    MOS1_ASK_ROW("vbd_internal", kMos1VdsInternal + 3, "PT_VOLT"),
    MOS1_ASK_ROW("von", kMos1VdsInternal + 4, "PT_VOLT"),
    MOS1_ASK_ROW("vcrit_source", kMos1VdsInternal + 5, "PT_VOLT"),
    MOS1_ASK_ROW("vcrit_drain", kMos1VdsInternal + 6, "PT_VOLT"),
};
const int kMos1InstanceParmCount = static_cast<int>(std::size(kMos1InstanceParms));

// The charge-model variant: "ic" under its own identifier, no "vdsat", its
// three charges, and the asked rows after them renumbered.
const IFparamInfo kMos1ChargeModelInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(mos1GivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(mos1GivenMultiplier), 0, 0, ""},
    MOS1_SET_ROW("ad", ad, 0, mos1GivenAd),
    MOS1_SET_ROW("as", as, 0, mos1GivenAs),
    MOS1_SET_ROW("dtemp", dtemp, 0, mos1GivenDtemp),
    MOS1_SET_ROW("icvbs", icvbs, 0, mos1GivenIcvbs),
    MOS1_SET_ROW("icvds", icvds, 0, mos1GivenIcvds),
    MOS1_SET_ROW("icvgs", icvgs, 0, mos1GivenIcvgs),
    MOS1_SET_ROW("l", l, 0, mos1GivenL),
    MOS1_SET_ROW("m", m, 1, mos1GivenM),
    MOS1_SET_ROW("nrb", nrb, 0, mos1GivenNrb),
    MOS1_SET_ROW("nrd", nrd, 0, mos1GivenNrd),
    MOS1_SET_ROW("nrg", nrg, 0, mos1GivenNrg),
    MOS1_SET_ROW("nrs", nrs, 0, mos1GivenNrs),
    MOS1_SET_ROW("pd", pd, 0, mos1GivenPd),
    MOS1_SET_ROW("ps", ps, 0, mos1GivenPs),
    MOS1_SET_ROW("temp", temp, 27, mos1GivenTemp),
    MOS1_SET_ROW("w", w, 0, mos1GivenW),
    {"ic", kMos1ChargeModelIc, 0x12104, "PT_UNKNOWN", realDefault(0), given(mos1GivenIc), 0, 0, ""},
    MOS1_ASK_ROW("Power", kMos1Power, "PT_WATT"),
    MOS1_ASK_ROW("ID", kMos1CurrentD, "PT_AMP"),
    MOS1_ASK_ROW("IG", kMos1CurrentG, "PT_AMP"),
    MOS1_ASK_ROW("IS", kMos1CurrentS, "PT_AMP"),
    MOS1_ASK_ROW("IB", kMos1CurrentB, "PT_AMP"),
    MOS1_ASK_ROW("qbulk", kMos1ChargeModelQbulk, "PT_COULOMB"),
    MOS1_ASK_ROW("qsource", kMos1ChargeModelQbulk + 1, "PT_COULOMB"),
    MOS1_ASK_ROW("qdrain", kMos1ChargeModelQbulk + 2, "PT_COULOMB"),
    MOS1_ASK_ROW("cdrain", kMos1Cdrain + kMos1ChargeModelShift, "PT_AMP"),
    MOS1_ASK_ROW("cbssw0", kMos1Cbssw0 + kMos1ChargeModelShift, "PT_FARAD"),
    MOS1_ASK_ROW("cbs0", kMos1Cbssw0 + kMos1ChargeModelShift + 1, "PT_FARAD"),
    MOS1_ASK_ROW("cbdsw0", kMos1Cbssw0 + kMos1ChargeModelShift + 2, "PT_FARAD"),
    MOS1_ASK_ROW("cbd0", kMos1Cbssw0 + kMos1ChargeModelShift + 3, "PT_FARAD"),
    MOS1_ASK_ROW("capbd", kMos1Cbssw0 + kMos1ChargeModelShift + 4, "PT_FARAD"),
    MOS1_ASK_ROW("capbs", kMos1Cbssw0 + kMos1ChargeModelShift + 5, "PT_FARAD"),
    MOS1_ASK_ROW("capgb", kMos1Cbssw0 + kMos1ChargeModelShift + 6, "PT_FARAD"),
    MOS1_ASK_ROW("capgd", kMos1Cbssw0 + kMos1ChargeModelShift + 7, "PT_FARAD"),
    MOS1_ASK_ROW("capgs", kMos1Cbssw0 + kMos1ChargeModelShift + 8, "PT_FARAD"),
    MOS1_ASK_ROW("gbs", kMos1Gbs + kMos1ChargeModelShift, "PT_SIEMEN"),
    MOS1_ASK_ROW("gbd", kMos1Gbs + kMos1ChargeModelShift + 1, "PT_SIEMEN"),
    MOS1_ASK_ROW("gds", kMos1Gbs + kMos1ChargeModelShift + 2, "PT_SIEMEN"),
    MOS1_ASK_ROW("gm", kMos1Gbs + kMos1ChargeModelShift + 3, "PT_SIEMEN"),
    MOS1_ASK_ROW("gmbs", kMos1Gbs + kMos1ChargeModelShift + 4, "PT_SIEMEN"),
    MOS1_ASK_ROW("rgate", kMos1Rgate + kMos1ChargeModelShift, "PT_OHM"),
    MOS1_ASK_ROW("rdrain", kMos1Rgate + kMos1ChargeModelShift + 1, "PT_OHM"),
    MOS1_ASK_ROW("rsource", kMos1Rgate + kMos1ChargeModelShift + 2, "PT_OHM"),
    MOS1_ASK_ROW("vds_internal", kMos1VdsInternal + kMos1ChargeModelShift, "PT_VOLT"),
    MOS1_ASK_ROW("vgs_internal", kMos1VdsInternal + kMos1ChargeModelShift + 1, "PT_VOLT"),
    MOS1_ASK_ROW("vbs_internal", kMos1VdsInternal + kMos1ChargeModelShift + 2, "PT_VOLT"),
    MOS1_ASK_ROW("vbd_internal", kMos1VdsInternal + kMos1ChargeModelShift + 3, "PT_VOLT"),
    MOS1_ASK_ROW("von", kMos1VdsInternal + kMos1ChargeModelShift + 4, "PT_VOLT"),
    MOS1_ASK_ROW("vcrit_source", kMos1VdsInternal + kMos1ChargeModelShift + 5, "PT_VOLT"),
    MOS1_ASK_ROW("vcrit_drain", kMos1VdsInternal + kMos1ChargeModelShift + 6, "PT_VOLT"),
};
const int kMos1ChargeModelInstanceParmCount = static_cast<int>(std::size(kMos1ChargeModelInstanceParms));

#define MOS1_MODEL_ROW(keyword, field, value, flags, lower, upper)                                                 \
  {keyword,          paramFieldId(offsetof(MOS1_model, field)),                                                    \
   flags,            "PT_UNKNOWN",                                                                                 \
   realDefault(value), modelGiven(mos1Given_##field),                                                              \
   lower,            upper,                                                                                        \
   ""},
#define MOS1_ALIAS_ROW(keyword, field, value)                                                                      \
  {keyword,          paramFieldId(offsetof(MOS1_model, field)),                                                    \
   0x13004,          "PT_UNKNOWN",                                                                                 \
   realDefault(value), modelGiven(mos1Given_##field),                                                              \
   0,                0,                                                                                            \
   ""},

const IFparamInfo kMos1ModelParms[] = {
    MOS1_MODEL_REALS_A(MOS1_MODEL_ROW)
    {"nmos", kMos1ModelNmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos1Given_nmos), 0, 0, ""},
    MOS1_MODEL_REALS_B(MOS1_MODEL_ROW)
    {"pmos", kMos1ModelPmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos1Given_pmos), 0, 0, ""},
    MOS1_MODEL_REALS_C(MOS1_MODEL_ROW)
    MOS1_ALIAS_ROW("w", wmod, 0)
    MOS1_ALIAS_ROW("l", lmod, 0)
    MOS1_ALIAS_ROW("uo", u0, 0)
    MOS1_ALIAS_ROW("t_measured", tnom, 27)
    MOS1_ALIAS_ROW("vto", vt0, 0)
};
const int kMos1ModelParmCount = static_cast<int>(std::size(kMos1ModelParms));

namespace {

// In the charge-model variant "nocap" switches the intrinsic charges off and
// so leaves the operating point alone, while "meyer_smooth" is not used.
constexpr int chargeModelFlags(std::string_view keyword, int flags) {
  if (keyword == "nocap")
    return flags | 0x80000;
  if (keyword == "meyer_smooth")
    return flags & ~0x80000;
  return flags;
}

} // namespace

#define MOS1_CHARGE_MODEL_ROW(keyword, field, value, flags, lower, upper)                                          \
  MOS1_MODEL_ROW(keyword, field, value, chargeModelFlags(keyword, flags), lower, upper)

const IFparamInfo kMos1ChargeModelModelParms[] = {
    MOS1_MODEL_REALS_A(MOS1_CHARGE_MODEL_ROW)
    {"nmos", kMos1ModelNmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos1Given_nmos), 0, 0, ""},
    MOS1_MODEL_REALS_B(MOS1_CHARGE_MODEL_ROW)
    {"pmos", kMos1ModelPmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos1Given_pmos), 0, 0, ""},
    MOS1_MODEL_REALS_C(MOS1_CHARGE_MODEL_ROW)
    MOS1_ALIAS_ROW("w", wmod, 0)
    MOS1_ALIAS_ROW("l", lmod, 0)
    MOS1_ALIAS_ROW("uo", u0, 0)
    MOS1_ALIAS_ROW("t_measured", tnom, 27)
    MOS1_ALIAS_ROW("vto", vt0, 0)
};
const int kMos1ChargeModelModelParmCount = static_cast<int>(std::size(kMos1ChargeModelModelParms));

void MOS1applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  devif_DefaultModelFields(circuit, m);
  MOS1_model& model = mos1Model(m);
  if (!model.given[mos1Given_nmos])
    model.nmos = 0;
  if (!model.given[mos1Given_pmos])
    model.pmos = 0;
  const OptionBlock& options = *circuit->optionBlock;
  if (!model.given[mos1Given_lmod])
    model.lmod = options.defl;
  if (!model.given[mos1Given_wmod])
    model.wmod = options.defw;
  if (!model.given[mos1Given_pbsw])
    model.pbsw = model.pb;
}

void MOS1applyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  devif_DefaultInstanceFields(circuit, instance);
  MOS1_instance& d = mos1Instance(instance);
  const MOS1_model& model = mos1Model(instance->model);
  const OptionBlock& options = *circuit->optionBlock;
  if (!d.given[mos1GivenL])
    d.l = model.lmod;
  if (!d.given[mos1GivenW])
    d.w = model.wmod;
  const struct {
    double* field;
    int index;
    double option;
  } fromOptions[] = {{&d.ad, mos1GivenAd, options.defad}, {&d.as, mos1GivenAs, options.defas},
                     {&d.pd, mos1GivenPd, options.defpd}, {&d.ps, mos1GivenPs, options.defps},
                     {&d.nrd, mos1GivenNrd, options.defnrd}, {&d.nrs, mos1GivenNrs, options.defnrs}};
  for (const auto& f : fromOptions)
    if (!d.given[f.index])
      *f.field = f.option;
}

int MOS1param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return mos1SetInstance(circuit, id, value, instance, select, kMos1Ic);
}

int mos1SetInstance(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select,
                    int icId) {
  if (id != icId)
    return genericInstanceParam<MOS1_instance>(circuit, id, value, instance, select);
  // "ic": vds, then vgs, then vbs.
  MOS1_instance& d = mos1Instance(instance);
  const RefArray<double>* values = value->realVectorOrNull();
  const std::size_t count = values ? values->size() : 0;
  if (count < 1 || count > 3)
    return E_BADPARM;
  d.icvds = (*values)[0];
  d.given[mos1GivenIcvds] = 1;
  if (count >= 2) {
    d.icvgs = (*values)[1];
    d.given[mos1GivenIcvgs] = 1;
  }
  if (count == 3) {
    d.icvbs = (*values)[2];
    d.given[mos1GivenIcvbs] = 1;
  }
  return OK;
}

int MOS1modelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, IFparamValue*) {
  return mosSetModelParam(circuit, id, value, m, mos1Model(m), kMos1ModelNmos, kMos1ModelPmos);
}

int MOS1modelAsk(Circuit* circuit, DEVmodel* m, int id, IFparamValue* value, IFparamValue*) {
  return mosAskModelParam(circuit, id, value, m, mos1Model(m), kMos1ModelNmos, kMos1ModelPmos);
}

void mos1DcTerminalCurrents(const MOS1_instance& d, double (&currents)[4]) {
  const Mos1Results<double>& r = d.r;
  currents[0] = r.shuntCurrent - r.gdChargeCurrent - r.bdChargeCurrent - r.bdCurrent + r.chanCurrent;
  currents[1] = r.gdChargeCurrent + r.gsChargeCurrent + r.gbChargeCurrent;
  currents[2] = -(r.shuntCurrent + r.gsChargeCurrent) - r.bsChargeCurrent - r.bsCurrent - r.chanCurrent;
  currents[3] = r.bdChargeCurrent - r.gbChargeCurrent + r.bsChargeCurrent + r.bdCurrent + r.bsCurrent;
}

namespace {

// The four terminal currents of the last load (DC), or of the AC solution
// with the last small-signal coefficients, computed once per load.
void computeTerminalCurrents(const Circuit* circuit, MOS1_instance& d) {
  using C = std::complex<double>;
  const Mos1Results<double>& r = d.r;
  C id, ig, is, ib;
  if (circuit->sweepAnalysisType == AnalysisAC) {
    const C vs = acNodeValue(circuit, d.sourceNodeInt);
    const C vgs = acNodeValue(circuit, d.gateNodeInt) - vs;
    const C vds = acNodeValue(circuit, d.drainNodeInt) - vs;
    const C vbs = acNodeValue(circuit, d.bulkNodeInt) - vs;
    const C jw(0, circuit->omega);
    const C qgd = r.gdChargeDerivG * vgs + r.gdChargeDerivD * vds + r.gdChargeDerivB * vbs;
    const C qgs = r.gsChargeDerivG * vgs + r.gsChargeDerivD * vds + r.gsChargeDerivB * vbs;
    const C qgb = r.gbChargeDerivG * vgs + r.gbChargeDerivD * vds + r.gbChargeDerivB * vbs;
    const C qbs = r.capbs * vbs;
    const C qbd = r.capbd * vbs + r.bdChargeDerivD * vds;
    const C channel = r.gm * vgs + r.gds * vds + r.gmbs * vbs;
    const C shunt = r.shuntConductance * vds;
    const C bulkDrain = r.bdDerivB * vbs + r.bdDerivD * vds;
    const C bulkSource = r.gbs * vbs;
    id = channel + shunt - jw * qgd - jw * qbd - bulkDrain;
    ig = jw * (qgd + qgs + qgb);
    is = -(shunt + jw * qgs + jw * qbs + bulkSource + channel);
    ib = bulkSource + jw * qbs + jw * qbd - jw * qgb + bulkDrain;
    d.acCurrentsValid = 1;
  } else {
    double dc[4];
    mos1DcTerminalCurrents(d, dc);
    id = dc[0];
    ig = dc[1];
    is = dc[2];
    ib = dc[3];
    d.dcCurrentsValid = 1;
  }
  const auto store = [](double* field, C value) {
    field[0] = value.real();
    field[1] = value.imag();
  };
  store(d.ID, id);
  store(d.IG, ig);
  store(d.IS, is);
  store(d.IB, ib);
}

double inverseOrZero(double g) { return g != 0 ? 1 / g : 0.0; }

} // namespace

int MOS1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  MOS1_instance& d = mos1Instance(instance);
  const Mos1Results<double>& r = d.r;
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  if (id >= kMos1CurrentD && id <= kMos1CurrentB) {
    const bool ac = circuit->sweepAnalysisType == AnalysisAC;
    if (ac ? !d.acCurrentsValid : !d.dcCurrentsValid)
      computeTerminalCurrents(circuit, d);
    const double* current = reinterpret_cast<const double*>(reinterpret_cast<const char*>(&d) + id);
    const double M = instance->multiplier;
    if (ac)
      value->setComplex(M * current[0], M * current[1]);
    else
      value->setReal(M * current[0]);
    return OK;
  }
  const int D = d.drainNode, G = d.gateNode, S = d.sourceNode, B = d.bulkNode;
  const int Dp = d.drainNodeInt, Gp = d.gateNodeInt, Sp = d.sourceNodeInt, Bp = d.bulkNodeInt;
  switch (id) {
  case kMos1Power:
    value->setReal((r.shuntCurrent + r.chanCurrent) * (v(Dp) - v(Sp)) + r.bulkResCurrent * (v(B) - v(Bp)) +
                   r.gateResCurrent * (v(G) - v(Gp)) + r.sourceResCurrent * (v(S) - v(Sp)) +
                   r.drainResCurrent * (v(D) - v(Dp)) + r.bdCurrent * (v(Bp) - v(Dp)) +
                   r.bsCurrent * (v(Bp) - v(Sp)));
    return OK;
  case kMos1Vdsat:
    value->setReal(r.vdsat);
    return OK;
  case kMos1Cdrain:
    value->setReal(r.cdrain);
    return OK;
  default:
    break;
  }
  const double fields[] = {d.cbssw0, d.cbs0,   d.cbdsw0, d.cbd0, r.capbd, r.capbs,      r.capgb, r.capgd,
                           r.capgs,  r.gbs,    -r.bdDerivD, r.gds, r.gm,  r.gmbs,       inverseOrZero(d.gateConductance),
                           inverseOrZero(d.drainConductance), inverseOrZero(d.sourceConductance)};
  if (id >= kMos1Cbssw0 && id < kMos1Cbssw0 + static_cast<int>(std::size(fields))) {
    value->setReal(fields[id - kMos1Cbssw0]);
    return OK;
  }
  switch (id) {
  case kMos1VdsInternal:
    value->setReal(v(Dp) - v(Sp));
    return OK;
  case kMos1VdsInternal + 1:
    value->setReal(v(Gp) - v(Sp));
    return OK;
  case kMos1VdsInternal + 2:
    value->setReal(v(Bp) - v(Sp));
    return OK;
  case kMos1VdsInternal + 3:
    value->setReal(v(Bp) - v(Dp));
    return OK;
  case kMos1VdsInternal + 4:
    value->setReal(r.von);
    return OK;
  case kMos1VdsInternal + 5:
    value->setReal(d.vcritSource);
    return OK;
  case kMos1VdsInternal + 6:
    value->setReal(d.vcritDrain);
    return OK;
  default:
    return genericInstanceAsk<MOS1_instance>(circuit, id, value, instance);
  }
}
