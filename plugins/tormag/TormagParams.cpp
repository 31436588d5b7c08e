// The Tormag winding's parameter tables, parameter set and ask, and its
// readbacks: terminal currents, power, field strength and flux density.
#include <complex>
#include <cstddef>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/tormag/Tormag.h"

namespace {

// A plain field's parameter id is its byte offset in the record. Ids below PARAM_ID_DEVICE go to
// the devif_ field helpers, so offsets must stay under that bound and the kTormagParam ids must
// not.
constexpr int field(std::size_t offset) { return static_cast<int>(offset); }
// Offset of the byte that records whether the parameter was given; the index must come from the
// enum that sizes the same record's array.
constexpr int given(int index) { return field(offsetof(Tormag_instance, given)) + index; }
constexpr int modelGiven(int index) { return field(offsetof(Tormag_model, given)) + index; }
constexpr IFparamDefault real(double value) { return IFparamDefault::ofReal(value); }

#define TORMAG_FIELD(member) field(offsetof(Tormag_instance, member))
#define TORMAG_MODEL_ROW(keyword, member, flags, value, index)                                                       \
  {                                                                                                                  \
    keyword, field(offsetof(Tormag_model, member)), flags, "PT_UNKNOWN", real(value), modelGiven(index), 0, 0, ""    \
  }

} // namespace

// Rows with a kTormagParam id are handled by the switches in TormagParam and TormagAsk; rows with
// an offset id need no code of their own. A given offset of -1 marks the readbacks, which have no
// given byte.
const IFparamInfo kTormagInstanceParms[] = {
    {"off", kTormagParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(tmGivenOff), 0, 0, ""},
    {"$multiplier", kTormagParamMultiplier, 0x213004, "PT_NONE", real(1.0), given(tmGivenMultiplier), 0, 0, ""},
    {"ae", TORMAG_FIELD(ae), 0x83004, "PT_UNKNOWN", real(0), given(tmGivenAe), 0, 0, ""},
    {"le", TORMAG_FIELD(le), 0x3004, "PT_UNKNOWN", real(0), given(tmGivenLe), 0, 0, ""},
    {"n", TORMAG_FIELD(n), 0x3004, "PT_UNKNOWN", real(100.0), given(tmGivenN), 0, 0, ""},
    {"ue", TORMAG_FIELD(ue), 0x3004, "PT_UNKNOWN", real(0), given(tmGivenUe), 0, 0, ""},
    {"Power", kTormagParamPower, 0x1004, "PT_WATT", real(0), -1, 0, 0, ""},
    {"IP", kTormagCurrentP, 0x1004, "PT_AMP", real(0), -1, 0, 0, ""},
    {"IN", kTormagCurrentN, 0x1004, "PT_AMP", real(0), -1, 0, 0, ""},
    {"H", kTormagParamH, 0x1004, "PT_UNKNOWN", real(0), -1, 0, 0, ""},
    {"B", kTormagParamB, 0x1004, "PT_UNKNOWN", real(0), -1, 0, 0, ""},
};
const int kTormagInstanceParmCount = static_cast<int>(std::size(kTormagInstanceParms));

// The keywords "modue" and "ue" share one field and one given byte, so setting either has the same
// effect on the record.
const IFparamInfo kTormagModelParms[] = {
    TORMAG_MODEL_ROW("a", a, 0x3004, 1000.0, tmGivenA),
    TORMAG_MODEL_ROW("ahmode", ahmode, 0x3004, 0, tmGivenAhmode),
    TORMAG_MODEL_ROW("area", area, 0x3004, 0.1, tmGivenArea),
    TORMAG_MODEL_ROW("gap", gap, 0x3004, 0, tmGivenGap),
    TORMAG_MODEL_ROW("gapm", gapm, 0x3004, 0, tmGivenGapm),
    TORMAG_MODEL_ROW("lgmin", lgmin, 0x3004, 1e-12, tmGivenLgmin),
    TORMAG_MODEL_ROW("modue", modue, 0x3004, 0, tmGivenModue),
    TORMAG_MODEL_ROW("ms", ms, 0x3004, 1000000.0, tmGivenMs),
    TORMAG_MODEL_ROW("path", path, 0x3004, 1.0, tmGivenPath),
    TORMAG_MODEL_ROW("ue", modue, 0x13004, 0, tmGivenModue),
};
const int kTormagModelParmCount = static_cast<int>(std::size(kTormagModelParms));

int TormagParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetInstanceField(circuit, id, value, instance);
  // Power, H and B have ids but no case here, so an attempt to set them ends in E_BADPARM.
  switch (id) {
  case kTormagParamOff:
    tormagInstance(instance).off = value->payload.integer != 0;
    return OK;
  case kTormagParamMultiplier:
    // The load scales each stamp by this value, while the results it stores in the instance stay
    // those of a single winding.
    instance->multiplier = value->payload.real;
    instance->multiplierGiven = 1;
    return OK;
  default:
    return E_BADPARM;
  }
}

int TormagModParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, model);
  // Each row of the model table carries a field offset as its id, so this is reached only by ids
  // outside the table; they are accepted without effect.
  return OK;
}

int TormagModAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, model);
  // Here value is left exactly as the caller passed it.
  return OK;
}

namespace {

// The value of an unknown at the last solve: the right-hand side after a
// solve, or, under incremental iteration, the solution minus the update.
double solvedValue(const Circuit* circuit, int equation) {
  // Under incremental iteration rhs holds only the change, which shrinks towards zero at
  // convergence. With a solution of 1.0 and an update of 0.2 the result is 0.8. The index is the
  // unknown's node number, as for solution, and not the separate row index the load stamps
  // through.
  if (*circuit->incrementalIteration != 0)
    return static_cast<double>(circuit->solution[equation] - circuit->rhs[equation]);
  return static_cast<double>(circuit->rhs[equation]);
}

// M times the winding current into P (its negation into N), complex at an
// AC point; computed once after each solve and kept until the next load.
int answerTerminalCurrent(const Circuit* circuit, DEVinstance* instance, bool intoP, IFparamValue* value) {
  Tormag_instance& d = tormagInstance(instance);
  const double m = instance->multiplier;
  if (circuit->sweepAnalysisType == 3) {
    if (!d.acCurrentsValid) {
      d.currentP[0] = static_cast<double>(circuit->rhs[d.branchNode]);
      d.currentP[1] = static_cast<double>(circuit->rhsImag[d.branchNode]);
      d.currentN[0] = -d.currentP[0];
      d.currentN[1] = -d.currentP[1];
      d.acCurrentsValid = 1;
    }
    // The cache holds currents of one winding and the multiplier is applied at each request. With
    // a multiplier of 3 and 2 mA in the winding, P reads 6 mA and N reads -6 mA.
    const double* current = intoP ? d.currentP : d.currentN;
    value->setComplex(m * current[0], m * current[1]);
    return OK;
  }
  // loadTormag clears this flag, so the first request after a load reads the vectors again. That
  // request must come after the solve: between load and solve rhs still holds the assembled
  // stamps, and those would be cached.
  if (!d.currentsValid) {
    d.currentP[0] = solvedValue(circuit, d.branchNode);
    d.currentN[0] = -d.currentP[0];
    // The arrays are shared with the AC branch, so the imaginary parts are cleared rather than
    // left from an earlier AC answer.
    d.currentP[1] = d.currentN[1] = 0;
    d.currentsValid = 1;
  }
  value->setReal(m * (intoP ? d.currentP[0] : d.currentN[0]));
  return OK;
}

} // namespace

int TormagAsk(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const Tormag_instance& d = tormagInstance(instance);
  // These ids are field offsets too, so they must be caught before the range test below. Otherwise
  // the generic field read would take them, bypassing the cache refresh and the multiplier.
  if (id == kTormagCurrentP || id == kTormagCurrentN)
    return answerTerminalCurrent(circuit, instance, id == kTormagCurrentP, value);
  if (id < PARAM_ID_DEVICE)
    return devif_GetInstanceField(circuit, id, value, instance);
  const double mu = kTormagMu;
  switch (id) {
  case kTormagParamOff:
    value->setInteger(d.off);
    return OK;
  case kTormagParamPower:
    value->setReal(solvedValue(circuit, d.coreNode) * d.L);
    return OK;
  case kTormagParamMultiplier:
    value->setReal(instance->multiplier);
    return OK;
  case kTormagParamH:
    // The load stored iH = I * leOverN * n / le, so the division leaves I * n / le in A/m. With
    // 0.1 A, 100 turns and le = 0.05 m that is 200 A/m. It reflects the last load and needs the
    // nonzero leOverN from the temperature pass.
    value->setReal(d.iH / d.leOverN);
    return OK;
  case kTormagParamB:
    // G is the magnetisation as a fraction of ms, so ms scales it back. G = 0.5 with the default
    // ms of 1e6 A/m gives 0.5 * 1.25663e-6 * 1e6 = 0.628315 T.
    value->setReal(d.G * mu * tormagModel(instance->model).ms);
    return OK;
  default:
    return E_BADPARM;
  }
}
