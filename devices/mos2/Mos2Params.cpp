// The level-2 parameter tables, the parameter set and ask operations, the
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
#include "devices/mos2/Mos2.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

constexpr int given(int index) { return paramFieldId(offsetof(MOS2_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(MOS2_model, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

#define MOS2_FIELD(field) paramFieldId(offsetof(MOS2_instance, field))
#define MOS2_SET_ROW(keyword, field, value, index)                                                                 \
  { keyword, MOS2_FIELD(field), 0x3004, "PT_UNKNOWN", realDefault(value), given(index), 0, 0, "" }
#define MOS2_ASK_ROW(keyword, id, unit) { keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, "" }

} // namespace

// The settable rows with "ic" at its identifier and the asked rows up to
// "IB"; then the asked rows from "capgs" on, numbered from `first`.
#define MOS2_SETTABLE_ROWS(icId)                                                                                   \
  {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(mos2GivenOff), 0, 0, ""},                            \
      {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(mos2GivenMultiplier), 0, 0, ""}, \
      MOS2_SET_ROW("ad", ad, 0, mos2GivenAd), MOS2_SET_ROW("as", as, 0, mos2GivenAs),                             \
      MOS2_SET_ROW("dtemp", dtemp, 0, mos2GivenDtemp), MOS2_SET_ROW("icvbs", icvbs, 0, mos2GivenIcvbs),           \
      MOS2_SET_ROW("icvds", icvds, 0, mos2GivenIcvds), MOS2_SET_ROW("icvgs", icvgs, 0, mos2GivenIcvgs),           \
      MOS2_SET_ROW("l", l, 0, mos2GivenL), MOS2_SET_ROW("m", m, 1, mos2GivenM),                                   \
      MOS2_SET_ROW("nrb", nrb, 0, mos2GivenNrb), MOS2_SET_ROW("nrd", nrd, 0, mos2GivenNrd),                       \
      MOS2_SET_ROW("nrg", nrg, 0, mos2GivenNrg), MOS2_SET_ROW("nrs", nrs, 0, mos2GivenNrs),                       \
      MOS2_SET_ROW("pd", pd, 0, mos2GivenPd), MOS2_SET_ROW("ps", ps, 0, mos2GivenPs),                             \
      MOS2_SET_ROW("temp", temp, 27, mos2GivenTemp), MOS2_SET_ROW("w", w, 0, mos2GivenW),                         \
      {"ic", icId, 0x12104, "PT_UNKNOWN", realDefault(0), given(mos2GivenIc), 0, 0, ""},                          \
      MOS2_ASK_ROW("Power", kMos2Power, "PT_WATT"), MOS2_ASK_ROW("ID", kMos2CurrentD, "PT_AMP"),                  \
      MOS2_ASK_ROW("IG", kMos2CurrentG, "PT_AMP"), MOS2_ASK_ROW("IS", kMos2CurrentS, "PT_AMP"),                   \
      MOS2_ASK_ROW("IB", kMos2CurrentB, "PT_AMP")
#define MOS2_ASKED_ROWS(first)                                                                                     \
  MOS2_ASK_ROW("capgs", (first), "PT_FARAD"), MOS2_ASK_ROW("capgd", (first) + 1, "PT_FARAD"),                      \
      MOS2_ASK_ROW("vdsat", (first) + 2, "PT_VOLT"), MOS2_ASK_ROW("cbs0", (first) + 3, "PT_AMP"),                  \
      MOS2_ASK_ROW("cbd0", (first) + 4, "PT_AMP"), MOS2_ASK_ROW("von", (first) + 5, "PT_VOLT"),                    \
      MOS2_ASK_ROW("gm", (first) + 6, "PT_SIEMEN"), MOS2_ASK_ROW("vcrit_source", (first) + 7, "PT_VOLT"),          \
      MOS2_ASK_ROW("vcrit_drain", (first) + 8, "PT_VOLT")

const IFparamInfo kMos2InstanceParms[] = {MOS2_SETTABLE_ROWS(kMos2Ic), MOS2_ASKED_ROWS(kMos2Capgs)};
// The charge-model variant asks its three charges before the other rows.
const IFparamInfo kMos2ChargeModelInstanceParms[] = {
    MOS2_SETTABLE_ROWS(kMos2ChargeModelIc), MOS2_ASK_ROW("qbulk", kMos2Capgs, "PT_COULOMB"),
    MOS2_ASK_ROW("qsource", kMos2Capgs + 1, "PT_COULOMB"), MOS2_ASK_ROW("qdrain", kMos2Capgs + 2, "PT_COULOMB"),
    MOS2_ASKED_ROWS(kMos2Capgs + kMos2ChargeModelShift)};
const int kMos2InstanceParmCount = static_cast<int>(std::size(kMos2InstanceParms));
const int kMos2ChargeModelInstanceParmCount = static_cast<int>(std::size(kMos2ChargeModelInstanceParms));

#define MOS2_MODEL_ROW(keyword, field, value, flags, lower, upper)                                                 \
  {keyword,          paramFieldId(offsetof(MOS2_model, field)),                                                    \
   flags,            "PT_UNKNOWN",                                                                                 \
   realDefault(value), modelGiven(mos2Given_##field),                                                              \
   lower,            upper,                                                                                        \
   ""},
#define MOS2_ALIAS_ROW(keyword, field, value)                                                                      \
  {keyword,          paramFieldId(offsetof(MOS2_model, field)),                                                    \
   0x13004,          "PT_UNKNOWN",                                                                                 \
   realDefault(value), modelGiven(mos2Given_##field),                                                              \
   0,                0,                                                                                            \
   ""},

const IFparamInfo kMos2ModelParms[] = {
    MOS2_MODEL_REALS_A(MOS2_MODEL_ROW)
    {"nmos", kMos2ModelNmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos2Given_nmos), 0, 0, ""},
    MOS2_MODEL_REALS_B(MOS2_MODEL_ROW)
    {"pmos", kMos2ModelPmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos2Given_pmos), 0, 0, ""},
    MOS2_MODEL_REALS_C(MOS2_MODEL_ROW)
    MOS2_ALIAS_ROW("dw", wd, 0)
    MOS2_ALIAS_ROW("dl", ld, 0)
    MOS2_ALIAS_ROW("t_measured", tnom, 27)
    MOS2_ALIAS_ROW("w", wmod, 0)
    MOS2_ALIAS_ROW("l", lmod, 0)
    MOS2_ALIAS_ROW("uo", u0, 600)
    MOS2_ALIAS_ROW("vto", vt0, 0)
};
const int kMos2ModelParmCount = static_cast<int>(std::size(kMos2ModelParms));

// The charge-model variant's table: "nocap" there leaves the operating point
// alone and "meyer_smooth", which it does not read, counts as one that may
// move it.
namespace {
constexpr int chargeModelFlags(std::string_view keyword, int flags) {
  if (keyword == "nocap")
    return flags | 0x80000;
  if (keyword == "meyer_smooth")
    return flags & ~0x80000;
  return flags;
}
} // namespace

#define MOS2_CHARGE_MODEL_ROW(keyword, field, value, flags, lower, upper)                                          \
  MOS2_MODEL_ROW(keyword, field, value, chargeModelFlags(keyword, flags), lower, upper)

const IFparamInfo kMos2ChargeModelModelParms[] = {
    MOS2_MODEL_REALS_A(MOS2_CHARGE_MODEL_ROW)
    {"nmos", kMos2ModelNmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos2Given_nmos), 0, 0, ""},
    MOS2_MODEL_REALS_B(MOS2_CHARGE_MODEL_ROW)
    {"pmos", kMos2ModelPmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos2Given_pmos), 0, 0, ""},
    MOS2_MODEL_REALS_C(MOS2_CHARGE_MODEL_ROW)
    MOS2_ALIAS_ROW("dw", wd, 0)
    MOS2_ALIAS_ROW("dl", ld, 0)
    MOS2_ALIAS_ROW("t_measured", tnom, 27)
    MOS2_ALIAS_ROW("w", wmod, 0)
    MOS2_ALIAS_ROW("l", lmod, 0)
    MOS2_ALIAS_ROW("uo", u0, 600)
    MOS2_ALIAS_ROW("vto", vt0, 0)
};
const int kMos2ChargeModelModelParmCount = static_cast<int>(std::size(kMos2ChargeModelModelParms));

void MOS2applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  devif_DefaultModelFields(circuit, m);
  MOS2_model& model = mos2Model(m);
  if (!model.given[mos2Given_nmos])
    model.nmos = 0;
  if (!model.given[mos2Given_pmos])
    model.pmos = 0;
  const OptionBlock& options = *circuit->optionBlock;
  if (!model.given[mos2Given_lmod])
    model.lmod = options.defl;
  if (!model.given[mos2Given_wmod])
    model.wmod = options.defw;
  if (!model.given[mos2Given_pbsw])
    model.pbsw = model.pb;
}

void MOS2applyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  devif_DefaultInstanceFields(circuit, instance);
  MOS2_instance& d = mos2Instance(instance);
  const MOS2_model& model = mos2Model(instance->model);
  const OptionBlock& options = *circuit->optionBlock;
  if (!d.given[mos2GivenL])
    d.l = model.lmod;
  if (!d.given[mos2GivenW])
    d.w = model.wmod;
  const struct {
    double* field;
    int index;
    double option;
  } fromOptions[] = {{&d.ad, mos2GivenAd, options.defad}, {&d.as, mos2GivenAs, options.defas},
                     {&d.pd, mos2GivenPd, options.defpd}, {&d.ps, mos2GivenPs, options.defps},
                     {&d.nrd, mos2GivenNrd, options.defnrd}, {&d.nrs, mos2GivenNrs, options.defnrs}};
  for (const auto& f : fromOptions)
    if (!d.given[f.index])
      *f.field = f.option;
}

int MOS2param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return mos2SetInstance(circuit, id, value, instance, select, kMos2Ic);
}

int mos2SetInstance(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select,
                    int icId) {
  if (id != icId)
    return genericInstanceParam<MOS2_instance>(circuit, id, value, instance, select);
  // "ic": vds, then vgs, then vbs.
  MOS2_instance& d = mos2Instance(instance);
  const RefArray<double>* values = value->realVectorOrNull();
  const std::size_t count = values ? values->size() : 0;
  if (count < 1 || count > 3)
    return E_BADPARM;
  d.icvds = (*values)[0];
  d.given[mos2GivenIcvds] = 1;
  if (count >= 2) {
    d.icvgs = (*values)[1];
    d.given[mos2GivenIcvgs] = 1;
  }
  if (count == 3) {
    d.icvbs = (*values)[2];
    d.given[mos2GivenIcvbs] = 1;
  }
  return OK;
}

int MOS2modelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, IFparamValue*) {
  return mosSetModelParam(circuit, id, value, m, mos2Model(m), kMos2ModelNmos, kMos2ModelPmos);
}

int MOS2modelAsk(Circuit* circuit, DEVmodel* m, int id, IFparamValue* value, IFparamValue*) {
  return mosAskModelParam(circuit, id, value, m, mos2Model(m), kMos2ModelNmos, kMos2ModelPmos);
}

void mos2DcTerminalCurrents(const MOS2_instance& d, double (&currents)[4]) {
  const Mos2Results<double>& r = d.r;
  currents[0] = r.chanShuntCurrent - r.bdCurrent - r.bdChargeCurrent - r.gdChargeCurrent;
  currents[1] = r.gdChargeCurrent + r.gsChargeCurrent + r.gbChargeCurrent;
  currents[2] = -r.gsChargeCurrent - r.bsChargeCurrent - r.bsCurrent - r.chanShuntCurrent;
  currents[3] = r.bdCurrent + r.bsCurrent + r.bdChargeCurrent + r.bsChargeCurrent - r.gbChargeCurrent;
}

namespace {

// The four terminal currents of the last load (DC), or of the AC solution
// with the last small-signal coefficients, computed once per load.
void computeTerminalCurrents(const Circuit* circuit, MOS2_instance& d) {
  using C = std::complex<double>;
  const Mos2Results<double>& r = d.r;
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
    const C bulkDrain = r.bdDerivB * vbs + r.bdDerivD * vds;
    const C bulkSource = r.gbs * vbs;
    id = channel - jw * qgd - jw * qbd - bulkDrain;
    ig = jw * (qgd + qgs + qgb);
    is = -(jw * qgs + jw * qbs + bulkSource + channel);
    ib = bulkSource + jw * qbs + jw * qbd - jw * qgb + bulkDrain;
    d.acCurrentsValid = 1;
  } else {
    double dc[4];
    mos2DcTerminalCurrents(d, dc);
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

} // namespace

int MOS2ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos2AskInstance(circuit, instance, id, value, false);
}

int mos2AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, bool chargeModel) {
  MOS2_instance& d = mos2Instance(instance);
  const Mos2Results<double>& r = d.r;
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  if (id >= kMos2CurrentD && id <= kMos2CurrentB) {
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
  if (id == kMos2Power) {
    value->setReal(r.drainResCurrent * (v(D) - v(Dp)) + r.sourceResCurrent * (v(S) - v(Sp)) +
                   r.gateResCurrent * (v(G) - v(Gp)) + r.bulkResCurrent * (v(B) - v(Bp)) +
                   r.chanShuntCurrent * (v(Dp) - v(Sp)) + r.bsCurrent * (v(Bp) - v(Sp)) +
                   r.bdCurrent * (v(Bp) - v(Dp)));
    return OK;
  }
  const int shift = chargeModel ? kMos2ChargeModelShift : 0;
  const double charges[] = {d.qbulk, d.qsource, d.qdrain};
  if (chargeModel && id >= kMos2Capgs && id < kMos2Capgs + shift) {
    value->setReal(charges[id - kMos2Capgs]);
    return OK;
  }
  const double fields[] = {r.capgs, r.capgd, r.vdsat, r.bsCurrentN, r.bdCurrentN, r.von, r.gm,
                           d.vcritSource, d.vcritDrain};
  const int first = kMos2Capgs + shift;
  if (id >= first && id < first + static_cast<int>(std::size(fields))) {
    value->setReal(fields[id - first]);
    return OK;
  }
  return genericInstanceAsk<MOS2_instance>(circuit, id, value, instance);
}
