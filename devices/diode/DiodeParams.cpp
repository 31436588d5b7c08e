// The diode's parameter tables and its instance readbacks: parameters,
// terminal currents, power and the junction's operating point.
#include <cstddef>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/diode/Diode.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/TerminalCurrents.h"

namespace {

// The index is added to the id of the array's first flag, so flag k has the id k above it. A row's
// field and its given flag therefore go through the same id scheme, and the flag order in the
// header may change without touching the tables.
constexpr int given(int index) { return paramFieldId(offsetof(DIODE1_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(DIODE1_model, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

// Macros rather than functions, because offsetof needs the member's name itself and a function
// could not pass it on.
#define DIODE_FIELD(field) paramFieldId(offsetof(DIODE1_instance, field))
#define DIODE_MODEL_FIELD(field) paramFieldId(offsetof(DIODE1_model, field))

} // namespace

// Rows fall into two kinds. Those with a given flag are settable. Those with -1 in its place are
// readbacks, whose ids DIODE1ask computes from the last load. "m" and "mult" share one field and
// one flag, as do "value" and "area", so writing either name sets the same parameter and the
// defaults of such a pair must stay equal.
const IFparamInfo kDiodeInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(dioGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(dioGivenMultiplier), 0, 0, ""},
    {"area", DIODE_FIELD(area), 0x3004, "PT_UNKNOWN", realDefault(1), given(dioGivenArea), 0, 0, ""},
    {"dtemp", DIODE_FIELD(dtemp), 0x3004, "PT_UNKNOWN", realDefault(0), given(dioGivenDtemp), 0, 0, ""},
    {"ic", DIODE_FIELD(ic), 0x3004, "PT_UNKNOWN", realDefault(0), given(dioGivenIc), 0, 0, ""},
    {"mult", DIODE_FIELD(mult), 0x3004, "PT_UNKNOWN", realDefault(1), given(dioGivenMult), 0, 0, ""},
    {"temp", DIODE_FIELD(temp), 0x3004, "PT_UNKNOWN", realDefault(27), given(dioGivenTemp), 0, 0, ""},
    {"m", DIODE_FIELD(mult), 0x13004, "PT_UNKNOWN", realDefault(1), given(dioGivenMult), 0, 0, ""},
    {"value", DIODE_FIELD(area), 0x13004, "PT_UNKNOWN", realDefault(1), given(dioGivenArea), 0, 0, ""},
    {"Power", kDiodeParamPower, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    {"IP", kDiodeCurrentP, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"IN", kDiodeCurrentN, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"vd_internal", kDiodeParamVdInternal, 0x1004, "PT_VOLT", realDefault(0), -1, 0, 0, ""},
    {"g", kDiodeParamG, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"c", kDiodeParamC, 0x1004, "PT_FARAD", realDefault(0), -1, 0, 0, ""},
    {"q", kDiodeParamQ, 0x1004, "PT_COULOMB", realDefault(0), -1, 0, 0, ""},
};
// Taken from the array itself, so a row added or removed above needs no second edit.
const int kDiodeInstanceParmCount = static_cast<int>(std::size(kDiodeInstanceParms));

// Builds a row whose two limit columns are 0. The fc row is written out because it has limits: its
// upper one, 0.9999, stays below 1, where the temperature pass's log(1 - fc) has no finite value.
#define DIODE_MODEL_ROW(keyword, field, flags, value, index)                                                         \
  {                                                                                                                  \
    keyword, DIODE_MODEL_FIELD(field), flags, "PT_UNKNOWN", realDefault(value), modelGiven(index), 0, 0, ""          \
  }

// Several fields have two keywords with one shared given flag: _ibv and ibv, _ibvl and ibvl, tnom
// and t_measured, cjo and cj0. Their defaults must agree. The 27 listed for tnom is not used by
// the temperature pass when the parameter is absent: that pass tests the flag and then takes the
// circuit's nominal temperature option.
const IFparamInfo kDiodeModelParms[] = {
    DIODE_MODEL_ROW("_ibv", ibv, 0x3004, 1e-10, dioGivenIbv),
    DIODE_MODEL_ROW("_ibvl", ibvl, 0x3004, 0, dioGivenIbvl),
    DIODE_MODEL_ROW("af", af, 0x83004, 1, dioGivenAf),
    DIODE_MODEL_ROW("bv", bv, 0x3004, 0, dioGivenBv),
    DIODE_MODEL_ROW("cjo", cjo, 0x83004, 0, dioGivenCjo),
    DIODE_MODEL_ROW("eg", eg, 0x3004, 1.11, dioGivenEg),
    {"fc", DIODE_MODEL_FIELD(fc), 0x83004, "PT_UNKNOWN", realDefault(0.5), modelGiven(dioGivenFc), -1e100, 0.9999,
     ""},
    DIODE_MODEL_ROW("ikf", ikf, 0x3004, 0, dioGivenIkf),
    DIODE_MODEL_ROW("is", is, 0x3004, 1e-14, dioGivenIs),
    DIODE_MODEL_ROW("isr", isr, 0x3004, 0, dioGivenIsr),
    DIODE_MODEL_ROW("kf", kf, 0x83004, 0, dioGivenKf),
    DIODE_MODEL_ROW("m", m, 0x3004, 0.5, dioGivenM),
    DIODE_MODEL_ROW("maxexparg", maxexparg, 0x3004, 100, dioGivenMaxexparg),
    DIODE_MODEL_ROW("maxist", maxist, 0x3004, 1, dioGivenMaxist),
    DIODE_MODEL_ROW("n", n, 0x3004, 1, dioGivenN),
    DIODE_MODEL_ROW("nbv", nbv, 0x3004, 1, dioGivenNbv),
    DIODE_MODEL_ROW("nbvl", nbvl, 0x3004, 1, dioGivenNbvl),
    DIODE_MODEL_ROW("nr", nr, 0x3004, 2, dioGivenNr),
    DIODE_MODEL_ROW("rs", rs, 0x3004, 0, dioGivenRs),
    DIODE_MODEL_ROW("t_abs", tAbs, 0x3004, 0, dioGivenTAbs),
    DIODE_MODEL_ROW("t_rel_global", tRelGlobal, 0x3004, 0, dioGivenTRelGlobal),
    DIODE_MODEL_ROW("tbv1", tbv1, 0x3004, 0, dioGivenTbv1),
    DIODE_MODEL_ROW("tbv2", tbv2, 0x3004, 0, dioGivenTbv2),
    DIODE_MODEL_ROW("tikf", tikf, 0x3004, 0, dioGivenTikf),
    DIODE_MODEL_ROW("tnom", tnom, 0x3004, 27, dioGivenTnom),
    DIODE_MODEL_ROW("trs1", trs1, 0x3004, 0, dioGivenTrs1),
    DIODE_MODEL_ROW("trs2", trs2, 0x3004, 0, dioGivenTrs2),
    DIODE_MODEL_ROW("tt", tt, 0x83004, 0, dioGivenTt),
    DIODE_MODEL_ROW("version", version, 0x3004, 0, dioGivenVersion),
    DIODE_MODEL_ROW("vj", vj, 0x3004, 1, dioGivenVj),
    DIODE_MODEL_ROW("xti", xti, 0x3004, 3, dioGivenXti),
    DIODE_MODEL_ROW("ibvl", ibvl, 0x13004, 0, dioGivenIbvl),
    DIODE_MODEL_ROW("ibv", ibv, 0x13004, 1e-10, dioGivenIbv),
    DIODE_MODEL_ROW("t_measured", tnom, 0x13004, 27, dioGivenTnom),
    DIODE_MODEL_ROW("cj0", cjo, 0x93004, 0, dioGivenCjo),
};
const int kDiodeModelParmCount = static_cast<int>(std::size(kDiodeModelParms));

namespace {

// The voltage of a node at the last load: the right-hand side after a solve,
// or, under incremental iteration, the solution minus the update it holds.
double loadedVoltage(const Circuit* circuit, int node) {
  // The difference is formed in extended precision and narrowed afterwards, which keeps a small
  // update from being rounded away early. With a solution of 0.65 and an update of 0.01, the last
  // load saw 0.64.
  if (circuit->optionBlock->enableIncrementalIteration != 0)
    return static_cast<double>(circuit->solution[node] - circuit->rhs[node]);
  return static_cast<double>(circuit->rhs[node]);
}

// Serves both pins: intoP tells the shared helper which one is asked for, and the two callables
// supply the junction's current in its real and its complex form.
int askTerminalCurrent(const Circuit* circuit, DEVinstance* instance, bool intoP, IFparamValue* value) {
  // The real form is the conduction current plus the charge current. DIODE1probeWrite adds the
  // same two, so a change here belongs there too.
  return answerTerminalCurrent<DIODE1_instance>(
      circuit, instance, intoP, value, [](const DIODE1_instance& d) { return d.iD + d.iqD; },
      [circuit](const DIODE1_instance& d) {
        // The phasor across the junction alone, from P' to N, so the drop over the series
        // resistance stays out of it.
        const std::complex<double> vd(
            static_cast<double>(circuit->rhs[d.innerNode] - circuit->rhs[d.negNode]),
            static_cast<double>(circuit->rhsImag[d.innerNode] - circuit->rhsImag[d.negNode]));
        // The junction's admittance times its voltage, with the gD and cD that DIODE1acLoad
        // stamps. For gD = 0.01, cD = 1e-9, omega = 1e6 and vd = 1 the current is 0.01 + 0.001j.
        return std::complex<double>(d.gD, circuit->omega * d.cD) * vd;
      });
}

} // namespace

// Answers the computed ids here and leaves the rest to the generic reader. The results describe
// the last load, so they are meaningful only after one has run.
int DIODE1ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const DIODE1_instance& d = diodeInstance(instance);
  const auto v = [circuit](int node) { return loadedVoltage(circuit, node); };
  switch (id) {
  case kDiodeCurrentP:
  case kDiodeCurrentN:
    // Both current ids take one path; the comparison is true for P and false for N.
    return askTerminalCurrent(circuit, instance, id == kDiodeCurrentP, value);
  case kDiodeParamPower:
    // Dissipation in the series resistance plus that in the junction. The charge current is left
    // out, since the charge stores energy instead of turning it into heat. With P at 0.75, P' at
    // 0.7, N at 0 and both currents 0.01, this gives 0.0005 + 0.007 = 0.0075 W.
    value->setReal((v(d.posNode) - v(d.innerNode)) * d.iRS + (v(d.innerNode) - v(d.negNode)) * d.iD);
    return OK;
  case kDiodeParamVdInternal:
    // Measured from P', so it is smaller than the terminal voltage by the series drop during
    // forward conduction.
    value->setReal(v(d.innerNode) - v(d.negNode));
    return OK;
  case kDiodeParamG:
    value->setReal(d.gD);
    return OK;
  case kDiodeParamC:
    value->setReal(d.cD);
    return OK;
  case kDiodeParamQ:
    value->setReal(d.qD);
    return OK;
  default:
    // Reached by the ids that name stored fields, such as area and temp.
    return genericInstanceAsk<DIODE1_instance>(circuit, id, value, instance);
  }
}
