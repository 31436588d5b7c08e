// The level-3 parameter tables, the parameter set and ask operations, the
// defaults an instance and a model take from each other and from the options,
// and the instance readbacks: terminal currents, power, the operating point.
#include <complex>
#include <cstddef>
#include <iterator>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/mos3/Mos3.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

constexpr int given(int index) { return paramFieldId(offsetof(MOS3_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(MOS3_model, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

#define MOS3_FIELD(field) paramFieldId(offsetof(MOS3_instance, field))
#define MOS3_SET_ROW(keyword, field, value, index)                                                                 \
  { keyword, MOS3_FIELD(field), 0x3004, "PT_UNKNOWN", realDefault(value), given(index), 0, 0, "" }
#define MOS3_ASK_ROW(keyword, id, unit) { keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, "" }

} // namespace

// The settable rows both devices share, then "ic" under each one's
// identifier.
#define MOS3_SETTABLE_ROWS(icId)                                                                                   \
  {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(mos3GivenOff), 0, 0, ""},                            \
      {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(mos3GivenMultiplier), 0, 0, ""}, \
      MOS3_SET_ROW("ad", ad, 0, mos3GivenAd), MOS3_SET_ROW("as", as, 0, mos3GivenAs),                                \
      MOS3_SET_ROW("dtemp", dtemp, 0, mos3GivenDtemp), MOS3_SET_ROW("icvbs", icvbs, 0, mos3GivenIcvbs),              \
      MOS3_SET_ROW("icvds", icvds, 0, mos3GivenIcvds), MOS3_SET_ROW("icvgs", icvgs, 0, mos3GivenIcvgs),              \
      MOS3_SET_ROW("l", l, 0, mos3GivenL), MOS3_SET_ROW("m", m, 1, mos3GivenM),                                      \
      MOS3_SET_ROW("nrb", nrb, 0, mos3GivenNrb), MOS3_SET_ROW("nrd", nrd, 0, mos3GivenNrd),                          \
      MOS3_SET_ROW("nrg", nrg, 0, mos3GivenNrg), MOS3_SET_ROW("nrs", nrs, 0, mos3GivenNrs),                          \
      MOS3_SET_ROW("pd", pd, 0, mos3GivenPd), MOS3_SET_ROW("ps", ps, 0, mos3GivenPs),                                \
      MOS3_SET_ROW("temp", temp, 27, mos3GivenTemp), MOS3_SET_ROW("w", w, 0, mos3GivenW),                            \
      {"ic", icId, 0x12104, "PT_UNKNOWN", realDefault(0), given(mos3GivenIc), 0, 0, ""},                           \
      MOS3_ASK_ROW("Power", kMos3Power, "PT_WATT"), MOS3_ASK_ROW("ID", kMos3CurrentD, "PT_AMP"),                     \
      MOS3_ASK_ROW("IG", kMos3CurrentG, "PT_AMP"), MOS3_ASK_ROW("IS", kMos3CurrentS, "PT_AMP"),                      \
      MOS3_ASK_ROW("IB", kMos3CurrentB, "PT_AMP")

// The asked rows from "lvgs" on, numbered from `first`.
#define MOS3_ASKED_ROWS(first)                                                                                     \
  MOS3_ASK_ROW("lvgs", (first), "PT_VOLT"), MOS3_ASK_ROW("vgd", (first) + 1, "PT_VOLT"),                           \
      MOS3_ASK_ROW("vgs", (first) + 2, "PT_VOLT"), MOS3_ASK_ROW("vgb", (first) + 3, "PT_VOLT"),                    \
      MOS3_ASK_ROW("vbd_internal", (first) + 4, "PT_VOLT"), MOS3_ASK_ROW("vbs_internal", (first) + 5, "PT_VOLT"),  \
      MOS3_ASK_ROW("vgs_internal", (first) + 6, "PT_VOLT"), MOS3_ASK_ROW("vds_internal", (first) + 7, "PT_VOLT"),  \
      MOS3_ASK_ROW("ivds", (first) + 8, "PT_AMP"), MOS3_ASK_ROW("ivbs", (first) + 9, "PT_AMP"),                    \
      MOS3_ASK_ROW("ivbd", (first) + 10, "PT_AMP"), MOS3_ASK_ROW("iqbd", (first) + 11, "PT_AMP"),                  \
      MOS3_ASK_ROW("iqbs", (first) + 12, "PT_AMP"), MOS3_ASK_ROW("iqgd", (first) + 13, "PT_AMP"),                  \
      MOS3_ASK_ROW("iqgs", (first) + 14, "PT_AMP"), MOS3_ASK_ROW("iqgb", (first) + 15, "PT_AMP"),                  \
      MOS3_ASK_ROW("capbs", (first) + 16, "PT_UNKNOWN"), MOS3_ASK_ROW("capgb", (first) + 17, "PT_FARAD"),          \
      MOS3_ASK_ROW("capgs", (first) + 18, "PT_FARAD"), MOS3_ASK_ROW("capgd", (first) + 19, "PT_FARAD"),            \
      MOS3_ASK_ROW("vdsat", (first) + 20, "PT_VOLT"), MOS3_ASK_ROW("cbs0", (first) + 21, "PT_AMP"),                \
      MOS3_ASK_ROW("cbd0", (first) + 22, "PT_AMP"), MOS3_ASK_ROW("von", (first) + 23, "PT_VOLT"),                  \
      MOS3_ASK_ROW("gds", (first) + 24, "PT_SIEMEN"), MOS3_ASK_ROW("gmbs", (first) + 25, "PT_SIEMEN"),             \
      MOS3_ASK_ROW("gm", (first) + 26, "PT_SIEMEN"), MOS3_ASK_ROW("vcrit_source", (first) + 27, "PT_VOLT"),        \
      MOS3_ASK_ROW("vcrit_drain", (first) + 28, "PT_VOLT")

const IFparamInfo kMos3InstanceParms[] = {MOS3_SETTABLE_ROWS(kMos3Ic), MOS3_ASKED_ROWS(kMos3Lvgs)};
const int kMos3InstanceParmCount = static_cast<int>(std::size(kMos3InstanceParms));

// The charge-model variant: its three charges, then the asked rows three
// above the level-3 ones.
const IFparamInfo kMos3ChargeModelInstanceParms[] = {
    MOS3_SETTABLE_ROWS(kMos3ChargeModelIc), MOS3_ASK_ROW("qbulk", kMos3Lvgs, "PT_COULOMB"),
    MOS3_ASK_ROW("qsource", kMos3Lvgs + 1, "PT_COULOMB"), MOS3_ASK_ROW("qdrain", kMos3Lvgs + 2, "PT_COULOMB"),
    MOS3_ASKED_ROWS(kMos3Lvgs + kMos3ChargeModelShift)};
const int kMos3ChargeModelInstanceParmCount = static_cast<int>(std::size(kMos3ChargeModelInstanceParms));

#define MOS3_MODEL_ROW(keyword, field, value, flags, lower, upper)                                                 \
  {keyword,          paramFieldId(offsetof(MOS3_model, field)),                                                    \
   flags,            "PT_UNKNOWN",                                                                                 \
   realDefault(value), modelGiven(mos3Given_##field),                                                              \
   lower,            upper,                                                                                        \
   ""},
#define MOS3_ALIAS_ROW(keyword, field, value)                                                                      \
  {keyword,          paramFieldId(offsetof(MOS3_model, field)),                                                    \
   0x13004,          "PT_UNKNOWN",                                                                                 \
   realDefault(value), modelGiven(mos3Given_##field),                                                              \
   0,                0,                                                                                            \
   ""},

const IFparamInfo kMos3ModelParms[] = {
    MOS3_MODEL_REALS_A(MOS3_MODEL_ROW)
    {"nmos", kMos3ModelNmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos3Given_nmos), 0, 0, ""},
    MOS3_MODEL_REALS_B(MOS3_MODEL_ROW)
    {"pmos", kMos3ModelPmos, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mos3Given_pmos), 0, 0, ""},
    MOS3_MODEL_REALS_C(MOS3_MODEL_ROW)
    MOS3_ALIAS_ROW("dw", wd, 0)
    MOS3_ALIAS_ROW("dl", ld, 0)
    MOS3_ALIAS_ROW("input_delta", delta, 0)
    MOS3_ALIAS_ROW("t_measured", tnom, 27)
    MOS3_ALIAS_ROW("uo", u0, 600)
    MOS3_ALIAS_ROW("w", wmod, 0)
    MOS3_ALIAS_ROW("l", lmod, 0)
    MOS3_ALIAS_ROW("vto", vt0, 0)
};
const int kMos3ModelParmCount = static_cast<int>(std::size(kMos3ModelParms));

void MOS3applyModelDefaults(Circuit* circuit, DEVmodel* m) {
  devif_DefaultModelFields(circuit, m);
  MOS3_model& model = mos3Model(m);
  if (!model.given[mos3Given_nmos])
    model.nmos = 0;
  if (!model.given[mos3Given_pmos])
    model.pmos = 0;
  const OptionBlock& options = *circuit->optionBlock;
  if (!model.given[mos3Given_lmod])
    model.lmod = options.defl;
  if (!model.given[mos3Given_pbsw])
    model.pbsw = model.pb;
  if (!model.given[mos3Given_wmod])
    model.wmod = options.defw;
}

void MOS3applyInstanceDefaults(Circuit* circuit, DEVinstance* instance) {
  devif_DefaultInstanceFields(circuit, instance);
  MOS3_instance& d = mos3Instance(instance);
  const MOS3_model& model = mos3Model(instance->model);
  const OptionBlock& options = *circuit->optionBlock;
  if (!d.given[mos3GivenL])
    d.l = model.lmod;
  if (!d.given[mos3GivenW])
    d.w = model.wmod;
  const struct {
    double* field;
    int index;
    double option;
  } fromOptions[] = {{&d.ad, mos3GivenAd, options.defad},   {&d.as, mos3GivenAs, options.defas},
                     {&d.pd, mos3GivenPd, options.defpd},   {&d.ps, mos3GivenPs, options.defps},
                     {&d.nrd, mos3GivenNrd, options.defnrd}, {&d.nrs, mos3GivenNrs, options.defnrs}};
  for (const auto& f : fromOptions)
    if (!d.given[f.index])
      *f.field = f.option;
}

int MOS3param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return mos3SetInstance(circuit, id, value, instance, select, kMos3Ic);
}

int mos3SetInstance(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select,
                    int icId) {
  if (id != icId)
    return genericInstanceParam<MOS3_instance>(circuit, id, value, instance, select);
  // "ic": vds, then vgs, then vbs.
  MOS3_instance& d = mos3Instance(instance);
  const RefArray<double>* values = value->realVectorOrNull();
  const std::size_t count = values ? values->size() : 0;
  if (count < 1 || count > 3)
    return E_BADPARM;
  d.icvds = (*values)[0];
  d.given[mos3GivenIcvds] = 1;
  if (count >= 2) {
    d.icvgs = (*values)[1];
    d.given[mos3GivenIcvgs] = 1;
  }
  if (count == 3) {
    d.icvbs = (*values)[2];
    d.given[mos3GivenIcvbs] = 1;
  }
  return OK;
}

int MOS3modelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, IFparamValue*) {
  return mosSetModelParam(circuit, id, value, m, mos3Model(m), kMos3ModelNmos, kMos3ModelPmos);
}

int MOS3modelAsk(Circuit* circuit, DEVmodel* m, int id, IFparamValue* value, IFparamValue*) {
  return mosAskModelParam(circuit, id, value, m, mos3Model(m), kMos3ModelNmos, kMos3ModelPmos);
}

void mos3DcTerminalCurrents(const MOS3_instance& d, double (&currents)[4]) {
  currents[0] = d.ivds - d.iqgd - d.iqbd - d.ivbd;
  currents[1] = d.iqgd + d.iqgs + d.iqgb;
  currents[2] = -d.iqgs - d.iqbs - d.ivbs - d.ivds;
  currents[3] = d.iqbd - d.iqgb + d.iqbs + d.ivbd + d.ivbs;
}

namespace {

// The four terminal currents of the last load (DC), or of the AC solution
// with the last small-signal coefficients, computed once per load.
void computeTerminalCurrents(const Circuit* circuit, MOS3_instance& d) {
  if (circuit->sweepAnalysisType != AnalysisAC) {
    double dc[4];
    mos3DcTerminalCurrents(d, dc);
    d.ID = dc[0];
    d.IG = dc[1];
    d.IS = dc[2];
    d.IB = dc[3];
    d.dcCurrentsValid = 1;
    return;
  }
  using C = std::complex<long double>;
  const C vs = acNodeValue(circuit, d.sourceNodePrime);
  const C vgs = C(acNodeValue(circuit, d.gateNodePrime)) - vs;
  const C vds = C(acNodeValue(circuit, d.drainNodePrime)) - vs;
  const C vbs = C(acNodeValue(circuit, d.bulkNodePrime)) - vs;
  const C jw(0, circuit->omega);
  const C ivds = (long double)d.gm * vgs + (long double)d.gds * vds + (long double)d.gmbs * vbs;
  const C ivbs = (long double)d.gbsOut * vbs;
  const C ivbd = (long double)d.gbdVds * vds + (long double)d.gbdVbs * vbs;
  const auto rounded = [](C x) { return std::complex<double>(static_cast<double>(x.real()), static_cast<double>(x.imag())); };
  const std::complex<double> iqbs = rounded(jw * ((long double)d.capbs * vbs));
  const std::complex<double> iqbd = rounded(jw * ((long double)d.cbdVds * vds + (long double)d.cbdVbs * vbs));
  const std::complex<double> iqgb =
      rounded(jw * ((long double)d.cgbVgs * vgs + (long double)d.cgbVds * vds + (long double)d.cgbVbs * vbs));
  const std::complex<double> iqgs =
      rounded(jw * ((long double)d.cgsVgs * vgs + (long double)d.cgsVds * vds + (long double)d.cgsVbs * vbs));
  const std::complex<double> iqgd =
      rounded(jw * ((long double)d.cgdVgs * vgs + (long double)d.cgdVds * vds + (long double)d.cgdVbs * vbs));
  const std::complex<double> id = rounded(ivds) - iqgd - iqbd - rounded(ivbd);
  const std::complex<double> ig = iqgd + iqgs + iqgb;
  const std::complex<double> is = -iqgs - iqbs - rounded(ivbs) - rounded(ivds);
  const std::complex<double> ib = iqbd - iqgb + iqbs + rounded(ivbd) + rounded(ivbs);
  d.ID = id.real();
  d.IDimag = id.imag();
  d.IG = ig.real();
  d.IGimag = ig.imag();
  d.IS = is.real();
  d.ISimag = is.imag();
  d.IB = ib.real();
  d.IBimag = ib.imag();
  d.acCurrentsValid = 1;
}

// The value of the last solve at a node, in 80 bits: the solution minus the
// update under incremental iteration, so that the power keeps its sign there.
Real80 solved(const Circuit* circuit, int node) {
  if (circuit->optionBlock->enableIncrementalIteration != 0)
    return circuit->solution[node] - circuit->rhs[node];
  return circuit->rhs[node];
}

} // namespace

int MOS3ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos3AskInstance(circuit, instance, id, value, false);
}

int mos3AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, bool chargeModel) {
  MOS3_instance& d = mos3Instance(instance);
  const double type = mos3Model(instance->model).type;
  if (id >= kMos3CurrentD && id <= kMos3CurrentB) {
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
  if (id == kMos3Power) {
    const auto v = [circuit](int node) { return solved(circuit, node); };
    const Real80 power =
        d.ivds * (v(d.drainNodePrime) - v(d.sourceNodePrime)) + d.ivbs * (v(d.bulkNodePrime) - v(d.sourceNodePrime)) +
        d.ivbd * (v(d.bulkNodePrime) - v(d.drainNodePrime)) + d.drainResCurrent * (v(d.drainNode) - v(d.drainNodePrime)) +
        d.sourceResCurrent * (v(d.sourceNode) - v(d.sourceNodePrime)) +
        d.gateResCurrent * (v(d.gateNode) - v(d.gateNodePrime)) + d.bulkResCurrent * (v(d.bulkNode) - v(d.bulkNodePrime));
    value->setReal(static_cast<double>(power));
    return OK;
  }
  const int shift = chargeModel ? kMos3ChargeModelShift : 0;
  if (chargeModel && id >= kMos3Lvgs && id < kMos3Lvgs + shift) {
    const double charges[] = {d.qbulk, d.qsource, d.qdrain};
    value->setReal(charges[id - kMos3Lvgs]);
    return OK;
  }
  if (id >= kMos3Lvgs + shift && id <= kMos3VcritDrain + shift) {
    const double values[] = {d.lvgs,         d.vgd,           d.vgs,       d.vgs - d.vbs, d.vbd * type, d.vbs * type,
                             d.vgs * type,   d.vds * type,    d.ivds,      d.ivbs,        d.ivbd,       d.iqbd,
                             d.iqbs,         d.iqgd,          d.iqgs,      d.iqgb,        d.capbs,      d.capgb,
                             d.capgs,        d.capgd,         d.vdsat,     d.cbs0,        d.cbd0,       d.von,
                             d.gds,          d.gmbs,          d.gm,        d.vcrit_source, d.vcrit_drain};
    static_assert(std::size(values) == kMos3VcritDrain - kMos3Lvgs + 1);
    value->setReal(values[id - kMos3Lvgs - shift]);
    return OK;
  }
  return genericInstanceAsk<MOS3_instance>(circuit, id, value, instance);
}
