// The Parvel diode's parameter tables, parameter set and ask, and its
// readbacks: terminal currents, power and the two charges.
#include <complex>
#include <cstddef>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/parvel/Parvel.h"

namespace {

// Maps parameter ids to record fields and answers queries about results. Ids below PARAM_ID_DEVICE
// are byte offsets passed to the host's field functions, while higher instance ids are handled by
// the switches here. The two terminal currents have offset ids too but are caught first, because
// they are derived on demand from what the last load left in the instance. The current, charge and
// power readbacks therefore need a load before them.
constexpr int field(std::size_t offset) { return static_cast<int>(offset); }
constexpr int given(int index) { return field(offsetof(PARVEL_instance, given)) + index; }
constexpr int modelGiven(int index) { return field(offsetof(PARVEL_model, given)) + index; }
constexpr IFparamDefault real(double value) { return IFparamDefault::ofReal(value); }

// Ties a keyword to its field's offset, default and given byte; the index must be the enumerator
// of the same member, or setting one parameter would mark another as given.
#define PARVEL_MODEL_ROW(keyword, member, flags, value, index)                                                       \
  {                                                                                                                  \
    keyword, field(offsetof(PARVEL_model, member)), flags, "PT_UNKNOWN", real(value), modelGiven(index), 0, 0, ""    \
  }

} // namespace

// Rows with -1 have no given byte, being results rather than inputs. PARVELparam has no case for
// Power, Qm, Qe and ISt, so setting one of them returns E_BADPARM.
const IFparamInfo kParvelInstanceParms[] = {
    {"off", kParvelParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(pvGivenOff), 0, 0, ""},
    {"$multiplier", kParvelParamMultiplier, 0x213004, "PT_NONE", real(1.0), given(pvGivenMultiplier), 0, 0, ""},
    {"temp", field(offsetof(PARVEL_instance, temp)), 0x3004, "PT_UNKNOWN", real(27.0), given(pvGivenTemp), 0, 0, ""},
    {"Power", kParvelParamPower, 0x1004, "PT_WATT", real(0), -1, 0, 0, ""},
    {"IP", kParvelCurrentP, 0x1004, "PT_AMP", real(0), -1, 0, 0, ""},
    {"IN", kParvelCurrentN, 0x1004, "PT_AMP", real(0), -1, 0, 0, ""},
    {"Qm", kParvelParamQm, 0x1004, "PT_COULOMB", real(0), -1, 0, 0, ""},
    {"Qe", kParvelParamQe, 0x1004, "PT_COULOMB", real(0), -1, 0, 0, ""},
    {"ISt", kParvelParamIsT, 0x1004, "PT_UNKNOWN", real(0), -1, 0, 0, ""},
};
const int kParvelInstanceParmCount = static_cast<int>(std::size(kParvelInstanceParms));

// The keywords cj0 and cjo share one field and one given byte, so they are two spellings of the
// same parameter.
const IFparamInfo kParvelModelParms[] = {
    PARVEL_MODEL_ROW("cj0", cj0, 0x83004, 0, pvGivenCj0),
    PARVEL_MODEL_ROW("eg", eg, 0x3004, 1.11, pvGivenEg),
    PARVEL_MODEL_ROW("fc", fc, 0x83004, 0.5, pvGivenFc),
    PARVEL_MODEL_ROW("is", is, 0x3004, 1e-15, pvGivenIs),
    PARVEL_MODEL_ROW("mj", mj, 0x83004, 0.5, pvGivenMj),
    PARVEL_MODEL_ROW("n", n, 0x3004, 1.0, pvGivenN),
    PARVEL_MODEL_ROW("rs", rs, 0x3004, 0, pvGivenRs),
    PARVEL_MODEL_ROW("tau", tau, 0x3004, 1e-5, pvGivenTau),
    PARVEL_MODEL_ROW("tnom", tnom, 0x3004, 27.0, pvGivenTnom),
    PARVEL_MODEL_ROW("tt", tt, 0x3004, 5e-6, pvGivenTt),
    PARVEL_MODEL_ROW("vj", vj, 0x83004, 1.0, pvGivenVj),
    PARVEL_MODEL_ROW("xti", xti, 0x3004, 3.0, pvGivenXti),
    PARVEL_MODEL_ROW("cjo", cj0, 0x93004, 0, pvGivenCj0),
};
const int kParvelModelParmCount = static_cast<int>(std::size(kParvelModelParms));

int PARVELparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetInstanceField(circuit, id, value, instance);
  switch (id) {
  case kParvelParamOff:
    parvelInstance(instance).off = value->payload.integer != 0;
    return OK;
  case kParvelParamMultiplier:
    instance->multiplier = value->payload.real;
    // Makes the temperature pass keep this value; without the flag that pass sets the multiplier
    // to 1.
    instance->multiplierGiven = 1;
    return OK;
  default:
    return E_BADPARM;
  }
}

// The model table holds nothing but field offsets, so the host's setter does the work; an id from
// PARAM_ID_DEVICE up is accepted without effect.
int PARVELmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, model);
  return OK;
}

int PARVELmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, model);
  return OK;
}

namespace {

// The voltage of a node at the last solve: the right-hand side after a solve,
// or, under incremental iteration, the solution minus the update it holds.
double solvedVoltage(const Circuit* circuit, int node) {
  // With the solution at 0.72 V and an update of 0.02 V the result is 0.70 V, the point from which
  // the update was made.
  if (*circuit->incrementalIteration != 0)
    return static_cast<double>(circuit->solution[node] - circuit->rhs[node]);
  return static_cast<double>(circuit->rhs[node]);
}

// M times the current into P or N; computed once after a load (real) or an
// AC load (complex) and kept until the next.
int answerTerminalCurrent(const Circuit* circuit, DEVinstance* instance, bool intoP, IFparamValue* value) {
  PARVEL_instance& d = parvelInstance(instance);
  const double m = instance->multiplier;
  if (circuit->sweepAnalysisType == 3) {
    if (!d.acCurrentsValid) {
      const auto v = [circuit](int node) {
        return std::complex<double>(static_cast<double>(circuit->rhs[node]),
                                    static_cast<double>(circuit->rhsImag[node]));
      };
      const std::complex<double> vd = v(d.innerNode) - v(d.negNode), vq = v(d.chargeNode) - v(d.negNode);
      const std::complex<double> jw(0, circuit->omega);
      // The capacitances must come from a small-signal load, in farads without ag0, because the
      // factor j omega is applied here.
      const std::complex<double> iP = (d.gDd + jw * d.capJ) * vd + d.gDq * vq;
      // The charge node's current returns through N as well as P's, so both are subtracted. At a
      // solved point the bracket is zero and iN equals -iP.
      const std::complex<double> iN = -(d.gRq * vq + d.gRd * vd + jw * d.capQ * vq) - iP;
      d.currentP[0] = iP.real();
      d.currentP[1] = iP.imag();
      d.currentN[0] = iN.real();
      d.currentN[1] = iN.imag();
      d.acCurrentsValid = 1;
    }
    const double* current = intoP ? d.currentP : d.currentN;
    value->setComplex(m * current[0], m * current[1]);
    return OK;
  }
  if (!d.currentsValid) {
    // With iD 0.2 A, iJ 0.01 A and R + iQ solved to zero, P takes 0.21 A and N -0.21 A.
    d.currentP[0] = d.iD + d.iJ;
    d.currentN[0] = -d.R - d.iQ - d.iJ - d.iD;
    d.currentP[1] = d.currentN[1] = 0;
    d.currentsValid = 1;
  }
  // The multiplier scales the answer and not the cache, so the cached pair stays per single
  // device.
  value->setReal(m * (intoP ? d.currentP[0] : d.currentN[0]));
  return OK;
}

} // namespace

int PARVELask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  const PARVEL_instance& d = parvelInstance(instance);
  // Must come before the offset test, which would send these ids to the host's plain field read
  // and bypass both the computation and the multiplier.
  if (id == kParvelCurrentP || id == kParvelCurrentN)
    return answerTerminalCurrent(circuit, instance, id == kParvelCurrentP, value);
  if (id < PARAM_ID_DEVICE)
    return devif_GetInstanceField(circuit, id, value, instance);
  const auto v = [circuit](int node) { return solvedVoltage(circuit, node); };
  switch (id) {
  case kParvelParamOff:
    value->setInteger(d.off);
    return OK;
  case kParvelParamPower: {
    // The series resistance's share from its voltage: the load keeps its
    // current only under incremental iteration.
    const double vRs = v(d.posNode) - v(d.innerNode);
    // With R at zero, 0.7 V and 0.2 A in the junction and 0.02 V across a series 10 S give 0.14 +
    // 0.004 = 0.144 W. With rs 0 the two anode nodes coincide and the last term vanishes.
    value->setReal((v(d.chargeNode) - v(d.negNode)) * d.R + (v(d.innerNode) - v(d.negNode)) * d.iD + vRs * vRs * d.gRs);
    return OK;
  }
  case kParvelParamMultiplier:
    value->setReal(instance->multiplier);
    return OK;
  case kParvelParamQm:
    value->setReal(d.qM);
    return OK;
  case kParvelParamQe:
    value->setReal(d.qE);
    return OK;
  case kParvelParamIsT:
    value->setReal(d.isT);
    return OK;
  default:
    return E_BADPARM;
  }
}
