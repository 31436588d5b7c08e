// The JFET's parameter tables, its special parameters ("ic", the channel-type
// flags) and its instance readbacks: terminal currents, power, charges,
// transconductance and the temperature-adjusted values.
#include <complex>
#include <cstddef>
#include <iterator>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/jfet/Jfet.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/SolvedNodeValues.h"

namespace {

// Connects parameter names to storage and answers reads and writes of them. Rows for plain fields
// carry an id computed from the field's offset, which the generic helpers use to reach the field,
// while the device's own ids are handled in the switches here. Current readbacks are worked out
// from the conductances and currents that the last load left in the instance, and cached there
// until a load marks them stale. The other readbacks return stored values or, for power, combine
// them with solved node voltages.
constexpr int given(int index) { return paramFieldId(offsetof(JFET2_instance, given)) + index; }
// The index is added to the id of the whole array, so neighbouring flags must lie exactly one id
// apart.
constexpr int modelGiven(int index) { return paramFieldId(offsetof(JFET2_model, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

// The ids follow the structure layout at compile time, so fields may be moved without touching the
// tables.
#define JFET_FIELD(field) paramFieldId(offsetof(JFET2_instance, field))
#define JFET_MODEL_FIELD(field) paramFieldId(offsetof(JFET2_model, field))

} // namespace

// Several names may lead to one field: "m" and "mult", "value" and "area", "ic_vds" and "icvds",
// "ic-vgs" and "icvgs". Such rows share the given flag too, so either spelling marks the parameter
// as set, and their defaults have to agree. The rows from "Power" on are computed results and have
// -1 in place of a flag.
const IFparamInfo kJfetInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(jfetGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(jfetGivenMultiplier), 0, 0, ""},
    {"area", JFET_FIELD(area), 0x3004, "PT_UNKNOWN", realDefault(1), given(jfetGivenArea), 0, 0, ""},
    {"dtemp", JFET_FIELD(dtemp), 0x3004, "PT_UNKNOWN", realDefault(0), given(jfetGivenDtemp), 0, 0, ""},
    {"icvds", JFET_FIELD(icvds), 0x3004, "PT_UNKNOWN", realDefault(0), given(jfetGivenIcvds), 0, 0, ""},
    {"icvgs", JFET_FIELD(icvgs), 0x3004, "PT_UNKNOWN", realDefault(0), given(jfetGivenIcvgs), 0, 0, ""},
    {"mult", JFET_FIELD(mult), 0x3004, "PT_UNKNOWN", realDefault(1), given(jfetGivenMult), 0, 0, ""},
    {"temp", JFET_FIELD(temp), 0x3004, "PT_UNKNOWN", realDefault(27), given(jfetGivenTemp), 0, 0, ""},
    {"m", JFET_FIELD(mult), 0x13004, "PT_UNKNOWN", realDefault(1), given(jfetGivenMult), 0, 0, ""},
    {"ic_vds", JFET_FIELD(icvds), 0x13004, "PT_UNKNOWN", realDefault(0), given(jfetGivenIcvds), 0, 0, ""},
    {"ic-vgs", JFET_FIELD(icvgs), 0x13004, "PT_UNKNOWN", realDefault(0), given(jfetGivenIcvgs), 0, 0, ""},
    {"value", JFET_FIELD(area), 0x13004, "PT_UNKNOWN", realDefault(1), given(jfetGivenArea), 0, 0, ""},
    {"ic", kJfetParamIc, 0x12104, "PT_UNKNOWN", realDefault(0), given(jfetGivenIc), 0, 0, ""},
    {"Power", kJfetParamPower, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    {"ID", kJfetCurrentD, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"IG", kJfetCurrentG, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"IS", kJfetCurrentS, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"QGD", kJfetParamQgd, 0x1004, "PT_COULOMB", realDefault(0), -1, 0, 0, ""},
    {"QGS", kJfetParamQgs, 0x1004, "PT_COULOMB", realDefault(0), -1, 0, 0, ""},
    {"GM", kJfetParamGm, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
    {"ISRt", kJfetParamIsrT, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
    {"CGDt", kJfetParamCgdT, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
    {"CGSt", kJfetParamCgsT, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
    {"PBt", kJfetParamPbT, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
    {"ISt", kJfetParamIsT, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
    {"BETAt", kJfetParamBetaT, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
    {"VTOt", kJfetParamVtoT, 0x1004, "PT_UNKNOWN", realDefault(0), -1, 0, 0, ""},
};
// Taken from the table itself, so a new row needs no change here or in the descriptor.
const int kJfetInstanceParmCount = static_cast<int>(std::size(kJfetInstanceParms));

// Serves rows with a real default and 0, 0 in the two numeric places before the final string. The
// rows for fc, kf, n and nr need other numbers there, and njf and pjf are flags without a field
// id, so those six are written out.
#define JFET_MODEL_ROW(keyword, field, flags, value, index)                                                          \
  {                                                                                                                  \
    keyword, JFET_MODEL_FIELD(field), flags, "PT_UNKNOWN", realDefault(value), modelGiven(index), 0, 0, ""           \
  }

// "t_measured" repeats "tnom" and "vt0" repeats "vto", each with the same field, flag and default;
// a changed default has to be entered in both rows.
const IFparamInfo kJfetModelParms[] = {
    JFET_MODEL_ROW("af", af, 0x83004, 1, jfetGivenAf),
    JFET_MODEL_ROW("alpha", alpha, 0x3004, 0, jfetGivenAlpha),
    JFET_MODEL_ROW("beta", beta, 0x3004, 1e-4, jfetGivenBeta),
    JFET_MODEL_ROW("betatce", betatce, 0x3004, 0, jfetGivenBetatce),
    JFET_MODEL_ROW("cgd", cgd, 0x83004, 0, jfetGivenCgd),
    JFET_MODEL_ROW("cgs", cgs, 0x83004, 0, jfetGivenCgs),
    {"fc", JFET_MODEL_FIELD(fc), 0x83004, "PT_UNKNOWN", realDefault(0.5), modelGiven(jfetGivenFc), -1e30, 0.9999, ""},
    JFET_MODEL_ROW("gdsnoi", gdsnoi, 0x83004, 1, jfetGivenGdsnoi),
    JFET_MODEL_ROW("is", is, 0x3004, 1e-14, jfetGivenIs),
    JFET_MODEL_ROW("isr", isr, 0x3004, 0, jfetGivenIsr),
    {"kf", JFET_MODEL_FIELD(kf), 0x83004, "PT_UNKNOWN", realDefault(0), modelGiven(jfetGivenKf), 0, 1e30, ""},
    JFET_MODEL_ROW("lambda", lambda, 0x3004, 0, jfetGivenLambda),
    JFET_MODEL_ROW("level", level, 0x3004, 0, jfetGivenLevel),
    JFET_MODEL_ROW("m", m, 0x3004, 0.5, jfetGivenM),
    {"n", JFET_MODEL_FIELD(n), 0x3004, "PT_UNKNOWN", realDefault(1), modelGiven(jfetGivenN), 1e-30, 1e30, ""},
    {"njf", kJfetModelNjf, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(jfetGivenNjf), 0, 0, ""},
    JFET_MODEL_ROW("nlev", nlev, 0x83004, 2, jfetGivenNlev),
    {"nr", JFET_MODEL_FIELD(nr), 0x3004, "PT_UNKNOWN", realDefault(2), modelGiven(jfetGivenNr), 1e-30, 1e30, ""},
    JFET_MODEL_ROW("pb", pb, 0x3004, 1, jfetGivenPb),
    {"pjf", kJfetModelPjf, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(jfetGivenPjf), 0, 0, ""},
    JFET_MODEL_ROW("rd", rd, 0x3004, 0, jfetGivenRd),
    JFET_MODEL_ROW("rs", rs, 0x3004, 0, jfetGivenRs),
    JFET_MODEL_ROW("t_abs", tAbs, 0x3004, 0, jfetGivenTAbs),
    JFET_MODEL_ROW("t_rel_global", tRelGlobal, 0x3004, 0, jfetGivenTRelGlobal),
    JFET_MODEL_ROW("tnom", tnom, 0x3004, 27, jfetGivenTnom),
    JFET_MODEL_ROW("version", version, 0x3004, 0, jfetGivenVersion),
    JFET_MODEL_ROW("vk", vk, 0x3004, 0, jfetGivenVk),
    JFET_MODEL_ROW("vto", vto, 0x3004, -2, jfetGivenVto),
    JFET_MODEL_ROW("vtotc", vtotc, 0x3004, 0, jfetGivenVtotc),
    JFET_MODEL_ROW("xti", xti, 0x3004, 3, jfetGivenXti),
    JFET_MODEL_ROW("t_measured", tnom, 0x13004, 27, jfetGivenTnom),
    JFET_MODEL_ROW("vt0", vto, 0x13004, -2, jfetGivenVto),
};
const int kJfetModelParmCount = static_cast<int>(std::size(kJfetModelParms));

// "ic" takes the gate-source voltage first and the drain-source voltage second.
int JFET2param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  if (id != kJfetParamIc)
    return genericInstanceParam<JFET2_instance>(circuit, id, value, instance, select);
  JFET2_instance& j = jfetInstance(instance);
  // A value that is not a real vector counts as empty. The length is checked before anything is
  // stored, so a rejected "ic" leaves the instance as it was.
  const RefArray<double>* values = value->realVectorOrNull();
  const std::size_t count = values ? values->size() : 0;
  if (count != 1 && count != 2)
    return E_BADPARM;
  // Given -1 and 5, icvgs becomes -1 and icvds 5, and a transient start from initial conditions
  // then uses -1 - 5 = -6 V for vgd. With a single value, icvds and its flag keep what they had.
  if (count == 2) {
    j.icvds = (*values)[1];
    j.given[jfetGivenIcvds] = 1;
  }
  j.icvgs = (*values)[0];
  j.given[jfetGivenIcvgs] = 1;
  return OK;
}

int JFET2modParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, IFparamValue*) {
  JFET2_model& model = jfetModel(m);
  switch (id) {
  case kJfetModelNjf:
    // Any nonzero number sets the flag. The two channel-type flags are stored independently:
    // setting one does not clear the other.
    model.njf = paramNumber(value) != 0;
    return OK;
  case kJfetModelPjf:
    model.pjf = paramNumber(value) != 0;
    return OK;
  default:
    // Ids below PARAM_ID_DEVICE are field ids and go to the shared setter; an unknown device id is
    // refused.
    return id < PARAM_ID_DEVICE ? devif_SetModelField(circuit, id, value, m) : E_BADPARM;
  }
}

int JFET2modAsk(Circuit* circuit, DEVmodel* m, int id, IFparamValue* value, IFparamValue*) {
  const JFET2_model& model = jfetModel(m);
  // Mirrors JFET2modParam: a device id added to one switch needs its case in the other.
  switch (id) {
  case kJfetModelNjf:
    value->setInteger(model.njf);
    return OK;
  case kJfetModelPjf:
    value->setInteger(model.pjf);
    return OK;
  default:
    return id < PARAM_ID_DEVICE ? devif_GetModelField(circuit, id, value, m) : E_BADPARM;
  }
}

namespace {

// The three terminal currents into D, G and S: at an AC point the complex
// currents of the AC solution, otherwise those of the last load; each kind
// kept in its own cache until its next load.
int askTerminalCurrent(const Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value) {
  JFET2_instance& j = jfetInstance(instance);
  const double M = instance->multiplier;
  // Every id other than D and G counts as S, so the caller must pass only the three current ids,
  // as JFET2ask does.
  const int index = id == kJfetCurrentD ? 0 : id == kJfetCurrentG ? 1 : 2;
  if (circuit->sweepAnalysisType == AnalysisAC) {
    // The three currents are computed together on the first request, and later requests reuse them
    // while the flag stands. The flag has to be cleared for each new AC point, or the old currents
    // would be returned.
    if (!j.acAskValid) {
      const std::complex<double> vg = acNodeValue(circuit, j.gateNode);
      const std::complex<double> vgd = vg - acNodeValue(circuit, j.drainPrimeNode);
      const std::complex<double> vgs = vg - acNodeValue(circuit, j.sourcePrimeNode);
      const std::complex<double> jw(0.0, circuit->omega);
      const std::complex<double> channel = j.gdgd * vgd + j.gdgs * vgs;
      const std::complex<double> gate = j.ggd * vgd + j.ggs * vgs;
      // The capacitive current of the gate-drain junction enters at the gate and leaves at the
      // drain, hence the minus sign here and the plus sign in ig. The terms cancel over the three
      // terminals, so the currents add up to zero. gcgd and gcgs must come from a small-signal
      // load, where they are capacitances; after a transient load they are conductances.
      const std::complex<double> id = channel - jw * j.gcgd * vgd;
      const std::complex<double> ig = gate + jw * j.gcgd * vgd + jw * j.gcgs * vgs;
      const std::complex<double> is = -(channel + jw * j.gcgs * vgs + gate);
      double* cache[3] = {j.acCurrentD, j.acCurrentG, j.acCurrentS};
      const std::complex<double> currents[3] = {id, ig, is};
      for (int k = 0; k < 3; ++k) {
        cache[k][0] = currents[k].real();
        cache[k][1] = currents[k].imag();
      }
      j.acAskValid = 1;
    }
    const double* cache[3] = {j.acCurrentD, j.acCurrentG, j.acCurrentS};
    // The multiplier is applied on reading, so the cache holds the currents of a single device.
    value->setComplex(M * cache[index][0], M * cache[index][1]);
    return OK;
  }
  if (!j.dcAskValid) {
    // The integrated charge currents flow from the gate to the drain and to the source. With cd =
    // 2 mA, cg = 0, cqgd = 0.1 mA and cqgs = 0.3 mA, the results are 1.9, 0.4 and -2.3 mA, which
    // add up to zero.
    j.currentD[0] = j.cd - j.cqgd;
    j.currentG[0] = j.cg + j.cqgd + j.cqgs;
    j.currentS[0] = -(j.cd + j.cqgs) - j.cg;
    // The second place is the imaginary part, which is zero outside AC.
    j.currentD[1] = j.currentG[1] = j.currentS[1] = 0;
    j.dcAskValid = 1;
  }
  const double* cache[3] = {j.currentD, j.currentG, j.currentS};
  value->setReal(M * cache[index][0]);
  return OK;
}

} // namespace

int JFET2ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const JFET2_instance& j = jfetInstance(instance);
  const auto v = [circuit](int node) { return solvedNodeValue(circuit, node); };
  switch (id) {
  case kJfetCurrentD:
  case kJfetCurrentG:
  case kJfetCurrentS:
    return askTerminalCurrent(circuit, instance, id, value);
  case kJfetParamPower:
    // Adds the products of current and voltage for both series resistors, the drain current and
    // the gate current. The charge currents cqgd and cqgs are left out, so charging the gate
    // junctions does not show as power.
    value->setReal(j.irs * (v(j.sourceNode) - v(j.sourcePrimeNode)) + j.ird * (v(j.drainNode) - v(j.drainPrimeNode)) +
                   j.cd * (v(j.drainPrimeNode) - v(j.sourcePrimeNode)) + j.cg * (v(j.gateNode) - v(j.sourcePrimeNode)));
    return OK;
  case kJfetParamQgd:
    // The charge as depletion returned it, in device polarity and before the load scale; the state
    // vector holds the scaled value.
    value->setReal(j.qgd);
    return OK;
  case kJfetParamQgs:
    value->setReal(j.qgs);
    return OK;
  case kJfetParamGm:
    // Taken before the load scale as well, so it does not grow with the factor that multiplies the
    // stamped conductances.
    value->setReal(j.gmDev);
    return OK;
  case kJfetParamIsrT:
    // This and the following cases return the stored values that the load equations use; nothing
    // is recomputed for the request.
    value->setReal(j.isrT);
    return OK;
  case kJfetParamCgdT:
    value->setReal(j.cgdT);
    return OK;
  case kJfetParamCgsT:
    value->setReal(j.cgsT);
    return OK;
  case kJfetParamPbT:
    value->setReal(j.pbT);
    return OK;
  case kJfetParamIsT:
    value->setReal(j.isT);
    return OK;
  case kJfetParamBetaT:
    value->setReal(j.betaT);
    return OK;
  case kJfetParamVtoT:
    value->setReal(j.vtoT);
    return OK;
  default:
    // Takes the ids without a case of their own, among them those of plain fields such as area or
    // temp.
    return genericInstanceAsk<JFET2_instance>(circuit, id, value, instance);
  }
}
