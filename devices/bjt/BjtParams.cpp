// The bipolar transistor's parameter tables and its parameter set and ask
// operations: the "ic" vector, the polarity flags, and the readbacks of the
// last load (terminal currents, power, gains, resistances, capacitances).
#include <algorithm>
#include <complex>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/bjt/Bjt.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

// The id of a given marker is the id of the start of the array plus the index, so this relies on
// neighbouring bytes having consecutive field ids.
constexpr int given(int index) { return paramFieldId(offsetof(BJT1_instance, given)) + index; }
// The same sum for the model record; the index is a bjtGiven_ enumerator, so enumeration and table
// rows stay in step by field name rather than by position.
constexpr int modelGiven(int index) { return paramFieldId(offsetof(BJT1_model, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }
constexpr double kLargest = 1e100; // bound of the quotients among the readbacks

// A plain field is identified by its offset in the record, so the generic code can set and read it
// without a case of its own in BJT1param or BJT1ask.
#define BJT_FIELD(field) paramFieldId(offsetof(BJT1_instance, field))
#define BJT_MODEL_FIELD(field) paramFieldId(offsetof(BJT1_model, field))
// Readback rows hold -1 where settable rows name a given marker, since there is no stored input to
// mark; BJT1ask computes their values on request.
#define BJT_ASK(keyword, id, type) {keyword, id, 0x1004, type, realDefault(0), -1, 0, 0, ""}

} // namespace

// "area" and "value" are two keywords for one field and one given marker, so setting either has
// the same effect. "ic" has an identifier instead of a field offset because its vector is spread
// over icvbe and icvce by BJT1param. The lower-case "ic" is that input, while "IC" is the
// collector current readback.
const IFparamInfo kBjtInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(bjtGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(bjtGivenMultiplier), 0, 0, ""},
    {"area", BJT_FIELD(area), 0x3004, "PT_UNKNOWN", realDefault(1), given(bjtGivenArea), 0, 0, ""},
    {"dtemp", BJT_FIELD(dtemp), 0x3004, "PT_UNKNOWN", realDefault(0), given(bjtGivenDtemp), 0, 0, ""},
    {"icvbe", BJT_FIELD(icvbe), 0x3004, "PT_UNKNOWN", realDefault(0), given(bjtGivenIcvbe), 0, 0, ""},
    {"icvce", BJT_FIELD(icvce), 0x3004, "PT_UNKNOWN", realDefault(0), given(bjtGivenIcvce), 0, 0, ""},
    {"m", BJT_FIELD(m), 0x3004, "PT_UNKNOWN", realDefault(1), given(bjtGivenM), 0, 0, ""},
    {"temp", BJT_FIELD(temp), 0x3004, "PT_UNKNOWN", realDefault(27), given(bjtGivenTemp), 0, 0, ""},
    {"value", BJT_FIELD(area), 0x13004, "PT_UNKNOWN", realDefault(1), given(bjtGivenArea), 0, 0, ""},
    {"ic", kBjtParamIc, 0x12104, "PT_UNKNOWN", realDefault(0), given(bjtGivenIc), 0, 0, ""},
    BJT_ASK("Power", kBjtParamPower, "PT_WATT"),
    BJT_ASK("IC", kBjtCurrentC, "PT_AMP"),
    BJT_ASK("IB", kBjtCurrentB, "PT_AMP"),
    BJT_ASK("IE", kBjtCurrentE, "PT_AMP"),
    BJT_ASK("IS", kBjtCurrentS, "PT_AMP"),
    BJT_ASK("Rpi", kBjtParamRpi, "PT_OHM"),
    BJT_ASK("BetaAc", kBjtParamBetaAc, "PT_NONE"),
    BJT_ASK("BetaDc", kBjtParamBetaDc, "PT_NONE"),
    BJT_ASK("Vbe", kBjtParamVbe, "PT_VOLT"),
    BJT_ASK("Vce", kBjtParamVce, "PT_VOLT"),
    BJT_ASK("Vcb", kBjtParamVcb, "PT_VOLT"),
    BJT_ASK("Cjs", kBjtParamCjs, "PT_FARAD"),
    BJT_ASK("Cxjc", kBjtParamCxjc, "PT_FARAD"),
    BJT_ASK("Cjc", kBjtParamCjc, "PT_FARAD"),
    BJT_ASK("Cje", kBjtParamCje, "PT_FARAD"),
    BJT_ASK("Rbase", kBjtParamRbase, "PT_OHM"),
    BJT_ASK("Ro", kBjtParamRo, "PT_OHM"),
    BJT_ASK("Gm", kBjtParamGm, "PT_SIEMEN"),
};
const int kBjtInstanceParmCount = static_cast<int>(std::size(kBjtInstanceParms));

namespace {

// The table default of each real model parameter, which its second keywords
// carry as well.
#define BJT_DEFAULT_REAL(field, keyword, value, flags) [[maybe_unused]] constexpr double kDefault_##field = value;
// Polarity flags have no table default, so their rows expand to nothing here.
#define BJT_DEFAULT_FLAG(field, keyword, id)
// Yields one constant per real field, for example kDefault_tnom = 27, which the "tref" and
// "t_measured" rows then pick up. Only fields with a second keyword have their constant read,
// hence the maybe_unused mark.
BJT_MODEL_PARAMS(BJT_DEFAULT_REAL, BJT_DEFAULT_FLAG)
#undef BJT_DEFAULT_REAL
#undef BJT_DEFAULT_FLAG

} // namespace

// First come the rows of the parameter list, then the second keywords. A second keyword repeats
// the field id, default and given marker of its field, so setting "tref" also marks tnom as given.
// The two numbers before the closing string are 0 and 0 except for "fc" (-1e30 and 0.9999) and
// "xcjc" (0 and 1); alias rows always hold zeros, so a second keyword for either of those two
// would not inherit its pair.
const IFparamInfo kBjtModelParms[] = {
#define BJT_ROW_REAL(field, keyword, value, flags)                                                                   \
  {keyword,                                                                                                          \
   BJT_MODEL_FIELD(field),                                                                                           \
   flags,                                                                                                            \
   "PT_UNKNOWN",                                                                                                     \
   realDefault(value),                                                                                               \
   modelGiven(bjtGiven_##field),                                                                                     \
   std::string_view(keyword) == "fc" ? -1e30 : 0,                                                                    \
   std::string_view(keyword) == "fc" ? 0.9999 : std::string_view(keyword) == "xcjc" ? 1 : 0,                         \
   ""},
#define BJT_ROW_FLAG(field, keyword, id) {keyword, id, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(bjtGiven_##field), 0, 0, ""},
#define BJT_ROW_ALIAS(keyword, field, flags)                                                                         \
  {keyword,                                                                                                          \
   BJT_MODEL_FIELD(field),                                                                                           \
   flags,                                                                                                            \
   "PT_UNKNOWN",                                                                                                     \
   realDefault(kDefault_##field),                                                                                    \
   modelGiven(bjtGiven_##field),                                                                                     \
   0,                                                                                                                \
   0,                                                                                                                \
   ""},
    BJT_MODEL_PARAMS(BJT_ROW_REAL, BJT_ROW_FLAG) BJT_MODEL_ALIASES(BJT_ROW_ALIAS)
#undef BJT_ROW_REAL
#undef BJT_ROW_FLAG
#undef BJT_ROW_ALIAS
};
const int kBjtModelParmCount = static_cast<int>(std::size(kBjtModelParms));
// 131 listed parameters plus 14 second keywords. Adding or dropping a row stops the build until
// this number is changed with it.
static_assert(std::size(kBjtModelParms) == 145);

namespace {

// Maps a flag identifier to its byte in the model, shared by BJT1modParam and BJT1modAsk. The
// identifiers in the FLAG rows must equal these constants, or a keyword from the table would not
// reach its byte.
std::uint8_t* modelFlag(BJT1_model& model, int id) {
  switch (id) {
  case kBjtModelLpnp:
    return &model.lpnp;
  case kBjtModelNpn:
    return &model.npn;
  case kBjtModelPnp:
    return &model.pnp;
  default:
    // Null means the identifier is not a polarity flag; both callers test for it before
    // dereferencing.
    return nullptr;
  }
}

// q / 0 is +-1e100 (0 when both are 0), other quotients are bounded by it.
double boundedQuotient(double num, double den) {
  // A zero denominator is handled apart so that 0 / 0 gives 0 instead of NaN; -2 / 0 gives -1e100.
  if (den == 0)
    return num == 0 ? 0.0 : num >= 0 ? kLargest : -kLargest;
  // A tiny nonzero denominator can still give a huge quotient: 1 / 1e-200 is cut to 1e100.
  return std::clamp(num / den, -kLargest, kLargest);
}

// Zero of either sign compares equal to 0 and gives +1e100, which matters for callers that pass a
// negated conductance.
double boundedInverse(double x) { return x == 0 ? kLargest : std::clamp(1 / x, -kLargest, kLargest); }

// The terminal currents at the AC solution.
void acTerminalCurrents(const Circuit* circuit, const BJT1_instance& q, std::complex<double> out[4]);

} // namespace

// Adds up the branch currents of the last load at each terminal, in the order collector, base,
// emitter, substrate that askTerminalCurrent indexes by. Each branch enters one terminal with plus
// and another with minus, so the four sums cancel to zero; a new branch has to be added in such a
// pair. The result is for one device, before the multiplier.
void bjtDcTerminalCurrents(const BJT1_instance& q, double out[4]) {
  const BjtOperatingPoint<double>& o = q.op;
  out[0] = o.iC - o.iSubV - o.iqSubV - o.iqBX - o.iqBC - o.iqEpiC - o.iqEpiN;
  out[1] = o.iB + o.iSubL + o.iqSubL + o.iqBX + o.iqBC + o.iqBE + o.iqEpiN + o.iqEpiC;
  out[2] = -o.iB - o.iqBE - o.iC;
  out[3] = o.iSubV + o.iqSubV - o.iSubL - o.iqSubL;
}

namespace {

// Small-signal counterpart of bjtDcTerminalCurrents: each branch current is rebuilt from the
// conductances and capacitances of the operating point and the complex node voltages, then summed
// with the same signs and terminal order.
void acTerminalCurrents(const Circuit* circuit, const BJT1_instance& q, std::complex<double> out[4]) {
  const auto v = [circuit](int node) { return acNodeValue(circuit, node); };
  const std::complex<double> vbe = v(q.bpNode) - v(q.epNode), vbc = v(q.bpNode) - v(q.cpNode),
                             vbx = v(q.bNode) - v(q.cpNode), vsub = v(q.sNode) - v(q.cpNode),
                             vbn = v(q.bpNode) - v(q.cwNode);
  // A capacitance C contributes the admittance jwC, so at zero frequency the charge terms vanish
  // and only the conductances remain.
  const std::complex<double> jw(0, circuit->omega);
  const BjtOperatingPoint<double>& o = q.op;
  // The forward transconductance is complex here, taken from its own real and imaginary fields on
  // the instance, while the reverse part stays the real gmR.
  const std::complex<double> iC = o.gmR * vbc + std::complex<double>(q.gmAcRe, q.gmAcIm) * vbe;
  const std::complex<double> iB = o.gMu * vbc + o.gPi * vbe;
  // The substrate currents depend on both the substrate-collector and the base-collector voltage.
  // Conductive and charge parts are merged in one admittance, which is why the sums below have no
  // separate substrate charge terms.
  const std::complex<double> iSubV = (o.gSubVS + jw * o.cSubVS) * vsub + (o.gSubVB + jw * o.cSubVB) * vbc;
  const std::complex<double> iSubL = (o.gSubLS + jw * o.cSubLS) * vsub + (o.gSubLB + jw * o.cSubLB) * vbc;
  // The base-emitter charge also varies with the base-collector voltage, so the cross term cBEbc
  // is needed next to cBE.
  const std::complex<double> iqBE = jw * (o.cBE * vbe + o.cBEbc * vbc);
  const std::complex<double> iqBC = jw * o.cBC * vbc, iqBX = jw * o.cBX * vbx;
  const std::complex<double> iqEpiN = jw * o.cEpiN * vbn, iqEpiC = jw * o.cEpiC * vbc;
  out[0] = iC - iSubV - iqBX - iqBC - iqEpiC - iqEpiN;
  out[1] = iB + iSubL + iqBX + iqBC + iqBE + iqEpiN + iqEpiC;
  out[2] = -iB - iqBE - iC;
  out[3] = iSubV - iSubL;
}

// Computes all four terminal currents on the first request and serves later ones from the
// instance. While the matching valid flag is set the stored numbers are returned as they are, so
// it must be cleared whenever the solution changes. terminal must lie in 0 to 3.
int askTerminalCurrent(const Circuit* circuit, DEVinstance* instance, int terminal, IFparamValue* value) {
  BJT1_instance& q = bjtInstance(instance);
  double* cache[4] = {q.currentC, q.currentB, q.currentE, q.currentS};
  const bool acPoint = circuit->sweepAnalysisType == AnalysisAC;
  if (acPoint && !q.acAskValid) {
    std::complex<double> currents[4];
    acTerminalCurrents(circuit, q, currents);
    for (int k = 0; k < 4; ++k) {
      cache[k][0] = currents[k].real();
      cache[k][1] = currents[k].imag();
    }
    q.acAskValid = 1;
    // AC and DC results share the same storage, so filling it for one kind makes the other stale.
    q.dcAskValid = 0;
  } else if (!acPoint && !q.dcAskValid) {
    double currents[4];
    bjtDcTerminalCurrents(q, currents);
    for (int k = 0; k < 4; ++k) {
      cache[k][0] = currents[k];
      // The imaginary slot is cleared so that no part of an earlier AC result stays behind.
      cache[k][1] = 0;
    }
    q.dcAskValid = 1;
    q.acAskValid = 0;
  }
  // The multiplier is applied on the way out, not in the stored values, so a changed multiplier
  // needs no recomputation.
  const double M = instance->multiplier;
  if (acPoint)
    value->setComplex(M * cache[terminal][0], M * cache[terminal][1]);
  else
    value->setReal(M * cache[terminal][0]);
  return OK;
}

// Branch voltage times stored current over every branch of the device,
// the series resistances included.
double dissipatedPower(const Circuit* circuit, const BJT1_instance& q) {
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  const BjtOperatingPoint<double>& o = q.op;
  const double vce = v(q.cpNode) - v(q.epNode), vbe = v(q.bpNode) - v(q.epNode);
  // The series resistors' currents at the solved point: without incremental
  // iteration the load does not form them.
  const double vRC = v(q.cNode) - v(q.cwNode), vRE = v(q.eNode) - v(q.epNode);
  // Each voltage is taken in the direction its current is counted: iSubV runs from substrate to
  // collector, iSubL from base to substrate. The collector and emitter resistors use v * v * g, so
  // 0.1 V across 0.5 S adds 0.005 W. Charging currents have no term, because they store energy
  // rather than dissipate it.
  return vce * o.iC + vbe * o.iB + (v(q.sNode) - v(q.cpNode)) * o.iSubV + (v(q.bpNode) - v(q.sNode)) * o.iSubL +
         vRC * vRC * o.gRCm + vRE * vRE * o.gREm + (v(q.bNode) - v(q.bpNode)) * o.iRB +
         (v(q.cwNode) - v(q.cpNode)) * o.iEpi;
}

} // namespace

// Splits the "ic" vector into its two fields and leaves every other identifier to the generic
// setter. For example, the values 0.6 and 5 become icvbe = 0.6 and icvce = 5, just as if those
// keywords had been set separately.
int BJT1param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  if (id != kBjtParamIc)
    return genericInstanceParam<BJT1_instance>(circuit, id, value, instance, select);
  BJT1_instance& q = bjtInstance(instance);
  const RefArray<double>* values = value->realVectorOrNull();
  const std::size_t count = values ? values->size() : 0;
  // A value that is not a real vector counts as length 0 and is refused here too. The test comes
  // before any write, so a refused vector leaves the instance unchanged.
  if (count != 1 && count != 2)
    return E_BADPARM;
  q.icvbe = (*values)[0];
  q.given[bjtGivenIcvbe] = 1;
  // With a single value, icvce and its given marker keep whatever they held before.
  if (count == 2) {
    q.icvce = (*values)[1];
    q.given[bjtGivenIcvce] = 1;
  }
  return OK;
}

// Answers the computed readbacks from the stored operating point and the solved node voltages;
// identifiers without a case go to the generic code, which reads plain fields. Quotients go
// through the bounded helpers, so a device with zero conductance or zero base current reports a
// finite number.
int BJT1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const BJT1_instance& q = bjtInstance(instance);
  const BjtOperatingPoint<double>& o = q.op;
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  switch (id) {
  case kBjtCurrentC:
    return askTerminalCurrent(circuit, instance, 0, value);
  case kBjtCurrentB:
    return askTerminalCurrent(circuit, instance, 1, value);
  case kBjtCurrentE:
    return askTerminalCurrent(circuit, instance, 2, value);
  case kBjtCurrentS:
    return askTerminalCurrent(circuit, instance, 3, value);
  case kBjtParamPower:
    value->setReal(dissipatedPower(circuit, q));
    return OK;
  case kBjtParamRpi:
    // gPi of 0.001 S reads back as 1000 ohm, and a zero gPi as 1e100.
    value->setReal(boundedInverse(o.gPi));
    return OK;
  case kBjtParamBetaAc:
    value->setReal(boundedQuotient(o.gmF, o.gPi));
    return OK;
  case kBjtParamBetaDc:
    // With iB at zero and a positive iC the gain reads 1e100; with both at zero it reads 0.
    value->setReal(boundedQuotient(o.iC, o.iB));
    return OK;
  case kBjtParamVbe:
    // The three voltages are taken between the outer nodes, so they include the drops across the
    // series resistances, unlike the inner-node voltages used for the power.
    value->setReal(v(q.bNode) - v(q.eNode));
    return OK;
  case kBjtParamVce:
    value->setReal(v(q.cNode) - v(q.eNode));
    return OK;
  case kBjtParamVcb:
    // Collector minus base: Vce = 5 and Vbe = 0.7 give 4.3.
    value->setReal(v(q.cNode) - v(q.bNode));
    return OK;
  case kBjtParamCjs:
    // A lateral device has its substrate junction at the base. That current is counted from base
    // to substrate while its derivative is taken against the substrate voltage, so the sign is
    // turned to report the capacitance in the usual sense.
    value->setReal(bjtLateral(bjtModel(instance->model)) ? -o.cSubLS : o.cSubVS);
    return OK;
  case kBjtParamCxjc:
    value->setReal(o.cBX);
    return OK;
  case kBjtParamCjc:
    value->setReal(o.cBC);
    return OK;
  case kBjtParamCje:
    value->setReal(o.cBE);
    return OK;
  case kBjtParamRbase:
    // The stored rBB is for unit area: 100 ohm at area 2 reads back as 50 ohm.
    value->setReal(o.rBB / q.area);
    return OK;
  case kBjtParamRo:
    // gmR is the slope of iC against the base-collector voltage. With Vbe held, raising Vce lowers
    // Vbc by the same amount, so the output conductance is -gmR: a gmR of -1e-5 S gives 100000
    // ohm.
    value->setReal(boundedInverse(-o.gmR));
    return OK;
  case kBjtParamGm:
    // With Vce held, a step in Vbe moves Vbc by the same step, so both slopes of the collector
    // current add.
    value->setReal(o.gmF + o.gmR);
    return OK;
  default:
    return genericInstanceAsk<BJT1_instance>(circuit, id, value, instance);
  }
}

// Identifiers below PARAM_ID_DEVICE are field ids and go to the common field setter; those at or
// above it must name a polarity flag. Any nonzero number sets the flag and zero clears it, and the
// other two flags are left as they are.
int BJT1modParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, model);
  std::uint8_t* flag = modelFlag(bjtModel(model), id);
  if (!flag)
    return E_BADPARM;
  *flag = paramNumber(value) != 0;
  return OK;
}

// Mirrors BJT1modParam with the same split of identifiers, so a flag set there reads back here as
// the integer 1.
int BJT1modAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, model);
  const std::uint8_t* flag = modelFlag(bjtModel(model), id);
  // An identifier that names no flag is refused before value is touched.
  if (!flag)
    return E_BADPARM;
  value->setInteger(*flag);
  return OK;
}
