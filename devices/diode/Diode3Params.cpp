// The geometric diode's parameter tables and its instance readbacks:
// terminal currents, power and the values at the device temperature.
#include <complex>
#include <cstddef>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/diode/Diode3.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"
#include "devices/support/TerminalCurrents.h"

namespace {

// Ties the diode's keywords to storage and answers queries for its computed values. Each settable
// row pairs a field's id with the id of its flag in the given array, while each readback row
// carries an id that DIODE3ask turns into a value. DIODE3ask computes little itself: it combines
// fields left by the temperature pass and the last load with the solved node voltages, so those
// must have run before its answers mean anything. Currents take their own path through
// askTerminalCurrent, and ids the switch does not know go to the generic reader.
constexpr int given(int index) { return paramFieldId(offsetof(DIODE3_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(DIODE3_model, given)) + index; }
// Fills the default column with an integer zero for "off", where the other rows hold a real.
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

// The id is made from the field's offset in its struct, so reordering the struct's fields needs no
// change to the tables.
#define D3_FIELD(field) paramFieldId(offsetof(DIODE3_instance, field))
#define D3_MODEL_FIELD(field) paramFieldId(offsetof(DIODE3_model, field))
// An ordinary row has 0 in both limit columns; D3_LIMITED_ROW below is the form that fills them.
#define D3_INSTANCE_ROW(keyword, field, flags, value, index)                                                       \
  { keyword, D3_FIELD(field), flags, "PT_UNKNOWN", realDefault(value), given(index), 0, 0, "" }
// A readback has no field and no given flag: its id is a case of DIODE3ask, and -1 stands in the
// flag column.
#define D3_READBACK(keyword, id, type)                                                                             \
  { keyword, id, 0x1004, type, realDefault(0), -1, 0, 0, "" }

} // namespace

// Several keywords share one field and one given flag: "peri" and "value_1" set pj, "value" sets
// area and "m" sets mult, so code that tests the flag need not know which keyword was used. The
// zeros listed for area and pj are not final, since applyInstanceDefaults replaces them with the
// model's marea and mpj when the flag is clear. The 27 listed for temp does not reach the
// temperature pass either, which reads temp only when it was given.
const IFparamInfo kDiode3InstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(d3GivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(d3GivenMultiplier), 0, 0, ""},
    D3_INSTANCE_ROW("area", area, 0x3004, 0, d3GivenArea),
    D3_INSTANCE_ROW("dtemp", dtemp, 0x3004, 0, d3GivenDtemp),
    D3_INSTANCE_ROW("ic", ic, 0x3004, 0, d3GivenIc),
    D3_INSTANCE_ROW("l", l, 0x3004, 0, d3GivenL),
    D3_INSTANCE_ROW("mult", mult, 0x3004, 1, d3GivenMult),
    D3_INSTANCE_ROW("pj", pj, 0x3004, 0, d3GivenPj),
    D3_INSTANCE_ROW("temp", temp, 0x3004, 27, d3GivenTemp),
    D3_INSTANCE_ROW("w", w, 0x3004, 0, d3GivenW),
    D3_INSTANCE_ROW("peri", pj, 0x13004, 0, d3GivenPj),
    D3_INSTANCE_ROW("value_1", pj, 0x13004, 0, d3GivenPj),
    D3_INSTANCE_ROW("value", area, 0x13004, 0, d3GivenArea),
    D3_INSTANCE_ROW("m", mult, 0x13004, 1, d3GivenMult),
    D3_READBACK("Power", kDiode3ParamPower, "PT_WATT"),
    D3_READBACK("IP", kDiode3CurrentP, "PT_AMP"),
    D3_READBACK("IN", kDiode3CurrentN, "PT_AMP"),
    D3_READBACK("scale", kDiode3ParamScale, "PT_UNKNOWN"),
    D3_READBACK("RSt", kDiode3ParamRsT, "PT_UNKNOWN"),
    D3_READBACK("ISt", kDiode3ParamIsT, "PT_UNKNOWN"),
    D3_READBACK("BVt", kDiode3ParamBvT, "PT_UNKNOWN"),
    D3_READBACK("CJSWt", kDiode3ParamCjswT, "PT_UNKNOWN"),
    D3_READBACK("CJt", kDiode3ParamCjT, "PT_UNKNOWN"),
    D3_READBACK("PHPt", kDiode3ParamPhpT, "PT_UNKNOWN"),
    D3_READBACK("PBt", kDiode3ParamPbT, "PT_UNKNOWN"),
    D3_READBACK("Cond", kDiode3ParamCond, "PT_SIEMEN"),
    D3_READBACK("Cap", kDiode3ParamCap, "PT_FARAD"),
    D3_READBACK("Charge", kDiode3ParamCharge, "PT_COULOMB"),
};
const int kDiode3InstanceParmCount = static_cast<int>(std::size(kDiode3InstanceParms));

#define D3_MODEL_ROW(keyword, field, flags, value, index)                                                          \
  { keyword, D3_MODEL_FIELD(field), flags, "PT_UNKNOWN", realDefault(value), modelGiven(index), 0, 0, "" }
// Limits matter most for fc and fcs, because modelTemperature takes the logarithm of 1 - fc: at
// the upper limit of 0.9999 that is ln(1e-4), about -9.21, and at 1 it would have no finite value.
#define D3_LIMITED_ROW(keyword, field, flags, value, index, low, high)                                             \
  { keyword, D3_MODEL_FIELD(field), flags, "PT_UNKNOWN", realDefault(value), modelGiven(index), low, high, "" }

// Rows near the end are further keywords for fields already listed, with the same given flag and
// default: "vb", "var" and "vrb" all set bv, and "pb" sets vj. A new default must therefore be
// entered in each row of its field. The zeros for eg and php are placeholders that
// applyModelDefaults overwrites when the flag is clear. "area" and "pj" here set marea and mpj,
// the fallbacks for instances without their own.
const IFparamInfo kDiode3ModelParms[] = {
    D3_MODEL_ROW("af", af, 0x83004, 1, d3GivenAf),
    D3_MODEL_ROW("bv", bv, 0x3004, 0, d3GivenBv),
    D3_MODEL_ROW("cjo", cjo, 0x83004, 0, d3GivenCjo),
    D3_MODEL_ROW("cjsw", cjsw, 0x83004, 0, d3GivenCjsw),
    D3_MODEL_ROW("cta", cta, 0x83004, 0, d3GivenCta),
    D3_MODEL_ROW("ctp", ctp, 0x83004, 0, d3GivenCtp),
    D3_LIMITED_ROW("dcap", dcap, 0x83004, 1, d3GivenDcap, 1, 2),
    D3_MODEL_ROW("eg", eg, 0x3004, 0, d3GivenEg),
    D3_LIMITED_ROW("fc", fc, 0x83004, 0.5, d3GivenFc, -1e30, 0.9999),
    D3_LIMITED_ROW("fcs", fcs, 0x83004, 0.5, d3GivenFcs, -1e30, 0.9999),
    D3_MODEL_ROW("gap1", gap1, 0x3004, 7.02e-4, d3GivenGap1),
    D3_MODEL_ROW("gap2", gap2, 0x3004, 1108, d3GivenGap2),
    D3_MODEL_ROW("ibv", ibv, 0x3004, 0.001, d3GivenIbv),
    D3_MODEL_ROW("ikf", ikf, 0x3004, 0, d3GivenIkf),
    D3_MODEL_ROW("ikr", ikr, 0x3004, 0, d3GivenIkr),
    D3_MODEL_ROW("is", is, 0x3004, 0, d3GivenIs),
    D3_MODEL_ROW("isr", isr, 0x3004, 0, d3GivenIsr),
    D3_MODEL_ROW("jsw", jsw, 0x3004, 0, d3GivenJsw),
    D3_MODEL_ROW("jtun", jtun, 0x3004, 0, d3GivenJtun),
    D3_MODEL_ROW("jtunsw", jtunsw, 0x3004, 0, d3GivenJtunsw),
    D3_MODEL_ROW("keg", keg, 0x3004, 1, d3GivenKeg),
    D3_LIMITED_ROW("kf", kf, 0x83004, 0, d3GivenKf, 0, 1e30),
    D3_MODEL_ROW("marea", marea, 0x3004, 1, d3GivenMarea),
    D3_MODEL_ROW("mj", mj, 0x3004, 0.5, d3GivenMj),
    D3_MODEL_ROW("mjsw", mjsw, 0x83004, 0.33, d3GivenMjsw),
    D3_MODEL_ROW("mpj", mpj, 0x3004, 0, d3GivenMpj),
    D3_LIMITED_ROW("nf", nf, 0x3004, 1, d3GivenNf, 1e-30, 1e30),
    D3_LIMITED_ROW("nr", nr, 0x3004, 2, d3GivenNr, 1e-30, 1e30),
    D3_MODEL_ROW("ntun", ntun, 0x3004, 30, d3GivenNtun),
    D3_MODEL_ROW("php", php, 0x83004, 0, d3GivenPhp),
    D3_MODEL_ROW("rs", rs, 0x3004, 0, d3GivenRs),
    D3_MODEL_ROW("shrink", shrink, 0x3004, 1, d3GivenShrink),
    D3_MODEL_ROW("tcv", tcv, 0x3004, 0, d3GivenTcv),
    D3_MODEL_ROW("tlev", tlev, 0x3004, 0, d3GivenTlev),
    D3_MODEL_ROW("tlevc", tlevc, 0x3004, 0, d3GivenTlevc),
    D3_MODEL_ROW("tnom", tnom, 0x3004, 27, d3GivenTnom),
    D3_MODEL_ROW("tpb", tpb, 0x3004, 0, d3GivenTpb),
    D3_MODEL_ROW("tphp", tphp, 0x83004, 0, d3GivenTphp),
    D3_MODEL_ROW("trs", trs, 0x3004, 0, d3GivenTrs),
    D3_MODEL_ROW("tt", tt, 0x83004, 0, d3GivenTt),
    D3_MODEL_ROW("vj", vj, 0x3004, 0.8, d3GivenVj),
    D3_MODEL_ROW("xti", xti, 0x3004, 3, d3GivenXti),
    D3_MODEL_ROW("xtitun", xtitun, 0x3004, 3, d3GivenXtitun),
    D3_MODEL_ROW("xw", xw, 0x3004, 0, d3GivenXw),
    D3_MODEL_ROW("vrb", bv, 0x13004, 0, d3GivenBv),
    D3_MODEL_ROW("var", bv, 0x13004, 0, d3GivenBv),
    D3_MODEL_ROW("vb", bv, 0x13004, 0, d3GivenBv),
    D3_MODEL_ROW("cjp", cjsw, 0x93004, 0, d3GivenCjsw),
    D3_MODEL_ROW("area", marea, 0x13004, 1, d3GivenMarea),
    D3_MODEL_ROW("pj", mpj, 0x13004, 0, d3GivenMpj),
    D3_LIMITED_ROW("n", nf, 0x13004, 1, d3GivenNf, 1e-30, 1e30),
    D3_MODEL_ROW("js", is, 0x13004, 0, d3GivenIs),
    D3_MODEL_ROW("cj", cjo, 0x93004, 0, d3GivenCjo),
    D3_MODEL_ROW("m", mj, 0x13004, 0.5, d3GivenMj),
    D3_MODEL_ROW("ik", ikf, 0x13004, 0, d3GivenIkf),
    D3_MODEL_ROW("tref", tnom, 0x13004, 27, d3GivenTnom),
    D3_MODEL_ROW("pb", vj, 0x13004, 0.8, d3GivenVj),
};
const int kDiode3ModelParmCount = static_cast<int>(std::size(kDiode3ModelParms));

namespace {

// Supplies two ways to form the current and leaves the choice, and the terminal's sign, to the
// shared helper. The first adds the junction current and the charge current from the last load;
// the second forms the AC phasor from the linearised junction.
int askTerminalCurrent(const Circuit* circuit, DEVinstance* instance, bool intoP, IFparamValue* value) {
  return answerTerminalCurrent<DIODE3_instance>(
      circuit, instance, intoP, value, [](const DIODE3_instance& d) { return d.cds + d.icap; },
      [circuit](const DIODE3_instance& d) {
        // Taken from the inner node, not from P, so the drop across the series resistance stays
        // out of the junction voltage.
        const std::complex<double> vd = acNodeValue(circuit, d.innerNode) - acNodeValue(circuit, d.negNode);
        // Conductance is the real part and omega times capacitance the imaginary part: with gds
        // 2e-3, omega cv 1e-3 and vd 0.5 the current is 1e-3 + j 0.5e-3.
        return std::complex<double>(d.gds, circuit->omega * d.cv) * vd;
      });
}

} // namespace

int DIODE3ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const DIODE3_instance& d = diode3Instance(instance);
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  // Turns values per unit area into values of the whole instance: mult 2 and aEff 3 give 6, so an
  // isPos of 1e-14 reads as 6e-14. The separate instance->multiplier is not included.
  const double scale = d.mult * d.aEff;
  switch (id) {
  case kDiode3CurrentP:
  case kDiode3CurrentN:
    return askTerminalCurrent(circuit, instance, id == kDiode3CurrentP, value);
  case kDiode3ParamPower:
    // Adds the junction's dissipation to that of the series resistance. The charge current icap is
    // left out of the junction term. With 1 mA in both, 0.7 V on the junction and 0.01 V on the
    // resistance, the result is 0.71 mW. When the inner node and P are the same node the second
    // term is zero.
    value->setReal(d.cds * (v(d.innerNode) - v(d.negNode)) + d.irs * (v(d.posNode) - v(d.innerNode)));
    return OK;
  case kDiode3ParamScale:
    value->setReal(scale);
    return OK;
  case kDiode3ParamRsT:
    // Resistance falls as area grows, hence division where the other cases multiply: rsT 12 with
    // mult 2 and aEff 3 reads as 2. Both divisors must be nonzero.
    value->setReal(d.rsT / d.mult / d.aEff);
    return OK;
  case kDiode3ParamIsT:
    // Reads the clamped current, so a negative isT is reported as 0.
    value->setReal(d.isPos * scale);
    return OK;
  case kDiode3ParamBvT:
    value->setReal(d.bvT);
    return OK;
  case kDiode3ParamCjswT:
    // cjswT already holds perimeter over area, so the area cancels: pEff 10, cjsw 1e-12 and aEff 5
    // store 2e-12, and with mult 2 the scale of 10 gives 2e-11, which is 10 * 1e-12 * 2.
    value->setReal(d.cjswT * scale);
    return OK;
  case kDiode3ParamCjT:
    value->setReal(d.cjT * scale);
    return OK;
  case kDiode3ParamPhpT:
    value->setReal(d.phpT);
    return OK;
  case kDiode3ParamPbT:
    value->setReal(d.pbT);
    return OK;
  case kDiode3ParamCond:
    // Returned without the scale, like cv below; the AC load also applies only the instance
    // multiplier to these two.
    value->setReal(d.gds);
    return OK;
  case kDiode3ParamCap:
    value->setReal(d.cv);
    return OK;
  case kDiode3ParamCharge:
    // The two charges are kept unscaled, unlike gds and cv, and are scaled here.
    value->setReal(scale * (d.qA + d.qS));
    return OK;
  default:
    // Plain fields such as area or temp are read back here by their field id.
    return genericInstanceAsk<DIODE3_instance>(circuit, id, value, instance);
  }
}
