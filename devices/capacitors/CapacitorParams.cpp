// The basic capacitor's parameter tables and its parameter set and ask
// operations, with the current and power readbacks.
#include <cstddef>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/capacitors/Capacitor.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/load/ModeWord.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"

namespace {

// Declares the keywords of the instance and model parameters and moves their values between the
// simulator and the capacitor's fields. A table row either names a field through an id made from
// its offset, which the shared field services read and write, or carries an id that CAPparam and
// CAPask handle in a switch. For current and power, CAPask goes on to askCurrent and askPower,
// which choose the source by analysis kind and by whether the instance is batched. These rely on
// the batch handle and first state from setup and on the values left by the last load.
constexpr double kCelsiusToKelvin = 273.15;

// The id of one given flag is the id of the array's start plus the index, so a table row can point
// at a single element.
constexpr int given(int index) { return paramFieldId(offsetof(CAPinstance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(CAPmodel, given)) + index; }

constexpr int kCapacitance = paramFieldId(offsetof(CAPinstance, capacitance));
constexpr int kTc1 = paramFieldId(offsetof(CAPinstance, tc1));
constexpr int kTc2 = paramFieldId(offsetof(CAPinstance, tc2));
constexpr int kScale = paramFieldId(offsetof(CAPmodel, scale));
constexpr int kTnom = paramFieldId(offsetof(CAPmodel, tnom));

} // namespace

// "capacitance", "value" and "c" write the same field but mark different given flags, as do "tc1"
// and "value_1", and "tc2" and "value_2". Code that asks whether a value was given must therefore
// test the flag of the right keyword: CAPtemperature tests capGivenTc1, which "value_1" does not
// name. The readbacks "ip" and "pwr" have -1 in place of a flag id.
const IFparamInfo kCapacitorInstanceParms[] = {
    {"capacitance", kCapacitance, 0x2A3004, "PT_FARAD", realDefault(0), given(capGivenCapacitance), 0, 0, ""},
    {"value", kCapacitance, 0x293004, "PT_FARAD", realDefault(0), given(capGivenValue), 0, 0, ""},
    {"c", kCapacitance, 0x293004, "PT_FARAD", realDefault(0), given(capGivenC), 0, 0, ""},
    {"temp", kCapParamTemp, 0x83004, "PT_UNKNOWN", realDefault(27), given(capGivenTemp), 0, 0, ""},
    {"tc1", kTc1, 0x83004, "PT_UNKNOWN", realDefault(0), given(capGivenTc1), 0, 0, ""},
    {"value_1", kTc1, 0x293004, "PT_UNKNOWN", realDefault(0), given(capGivenValue1), 0, 0, ""},
    {"tc2", kTc2, 0x83004, "PT_UNKNOWN", realDefault(0), given(capGivenTc2), 0, 0, ""},
    {"value_2", kTc2, 0x293004, "PT_UNKNOWN", realDefault(0), given(capGivenValue2), 0, 0, ""},
    {"cc", paramFieldId(offsetof(CAPinstance, cc)), 0x1004, "PT_FARAD", realDefault(0), given(capGivenCc), 0, 0, ""},
    {"dtemp", paramFieldId(offsetof(CAPinstance, dtemp)), 0x3004, "PT_UNKNOWN", realDefault(0), given(capGivenDtemp), 0,
     0, ""},
    {"m", paramFieldId(offsetof(CAPinstance, m)), 0x3004, "PT_NONE", realDefault(1), given(capGivenM), 0, 0, ""},
    {"ip", kCapParamIp, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"pwr", kCapParamPwr, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    {"_branch", kCapParamBranch, 0x213004, "PT_UNKNOWN", realDefault(0), given(capGivenBranch), 0, 0, ""},
    {"noinit", paramFieldId(offsetof(CAPinstance, noinit)), 0x213004, "PT_UNKNOWN", realDefault(0),
     given(capGivenNoinit), 0, 0, ""},
    {"ptaVal", paramFieldId(offsetof(CAPinstance, ptaVal)), 0x213004, "PT_FARAD", realDefault(0), given(capGivenPtaVal),
     0, 0, ""},
    {"vc1", paramFieldId(offsetof(CAPinstance, vc1)), 0x293004, "PT_UNKNOWN", realDefault(0), given(capGivenVc1), 0, 0,
     ""},
    {"vc2", paramFieldId(offsetof(CAPinstance, vc2)), 0x293004, "PT_UNKNOWN", realDefault(0), given(capGivenVc2), 0, 0,
     ""},
    {"ic", paramFieldId(offsetof(CAPinstance, ic)), 0x213004, "PT_VOLT", realDefault(0), given(capGivenIc), 0, 0, ""},
    {"esr", paramFieldId(offsetof(CAPinstance, esr)), 0x293004, "PT_OHM", realDefault(0), given(capGivenEsr), 0, 0, ""},
    {"$multiplier", kMultiplierField, 0x213004, "PT_NONE", realDefault(1), kMultiplierGivenField, 0, 0, ""},
};
const int kCapacitorInstanceParmCount = static_cast<int>(std::size(kCapacitorInstanceParms));

// Here the aliases share their flag as well: "cap" and "c" both set scale, "tnom" and "T_MEASURED"
// both set tnom. The model's "c" is a factor and not a capacitance, so 2 in the model and 1e-6 on
// the instance give 2e-6.
const IFparamInfo kCapacitorModelParms[] = {
    {"cap", kScale, 0x93004, "PT_UNKNOWN", realDefault(1), modelGiven(capModelGivenScale), 0, 0, ""},
    {"c", kScale, 0x93004, "PT_UNKNOWN", realDefault(1), modelGiven(capModelGivenScale), 0, 0, ""},
    {"tc1", paramFieldId(offsetof(CAPmodel, tc1)), 0x83004, "PT_UNKNOWN", realDefault(0), modelGiven(capModelGivenTc1),
     0, 0, ""},
    {"tc2", paramFieldId(offsetof(CAPmodel, tc2)), 0x83004, "PT_UNKNOWN", realDefault(0), modelGiven(capModelGivenTc2),
     0, 0, ""},
    {"vc1", paramFieldId(offsetof(CAPmodel, vc1)), 0x83004, "PT_UNKNOWN", realDefault(0), modelGiven(capModelGivenVc1),
     0, 0, ""},
    {"vc2", paramFieldId(offsetof(CAPmodel, vc2)), 0x83004, "PT_UNKNOWN", realDefault(0), modelGiven(capModelGivenVc2),
     0, 0, ""},
    {"tnom", kTnom, 0x83004, "PT_UNKNOWN", realDefault(0), modelGiven(capModelGivenTnom), 0, 0, ""},
    {"T_MEASURED", kTnom, 0x83004, "PT_UNKNOWN", realDefault(0), modelGiven(capModelGivenTnom), 0, 0, ""},
    {"t_abs", paramFieldId(offsetof(CAPmodel, tAbs)), 0x83004, "PT_UNKNOWN", realDefault(0),
     modelGiven(capModelGivenTAbs), 0, 0, ""},
    {"t_rel_global", paramFieldId(offsetof(CAPmodel, tRelGlobal)), 0x83004, "PT_UNKNOWN", realDefault(0),
     modelGiven(capModelGivenTRelGlobal), 0, 0, ""},
};
const int kCapacitorModelParmCount = static_cast<int>(std::size(kCapacitorModelParms));

int CAPparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  CAPinstance& c = capInstance(instance);
  switch (id) {
  case kCapParamTemp:
    // Stored in kelvin, so 27 becomes 300.15. The flag must be set by hand because this path
    // bypasses the field service; without it CAPtemperature would overwrite the value with the
    // circuit's temperature plus dtemp.
    c.tempK = paramNumber(value) + kCelsiusToKelvin;
    c.given[capGivenTemp] = 1;
    return OK;
  case kCapParamBranch:
    // Any nonzero number counts as 1. The flag is set for 0 too, which lets an explicit 0 stop
    // setup from choosing the branch form for an initial condition.
    c.useBranch = paramNumber(value) != 0 ? 1 : 0;
    c.given[capGivenBranch] = 1;
    return OK;
  default:
    // Ids below PARAM_ID_DEVICE are field ids and go to the shared setter; a device id without a
    // case above is refused.
    return id < PARAM_ID_DEVICE ? setInstanceFieldOrMultiplier(circuit, id, value, instance) : E_BADPARM;
  }
}

int CAPmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  return id < PARAM_ID_DEVICE ? devif_SetModelField(circuit, id, value, model) : E_BADPARM;
}

int CAPmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  return id < PARAM_ID_DEVICE ? devif_GetModelField(circuit, id, value, model) : E_BADPARM;
}

namespace {

// The charge current of a loaded instance at the last transient load.
double loadedCurrent(const Circuit* circuit, DEVinstance* instance) {
  // The load keeps its states for a single capacitor, so callers multiply by m and the multiplier.
  // They must also rule out a negative firstState, which setup gives to batched instances, before
  // indexing here.
  return circuit->states[0][instance->firstState + capStateCurrent];
}

// Results of the analysis types 1 (operating point) and 4 carry no charge
// current: "ip" and "pwr" are 0 there.
bool noChargeCurrent(const Circuit* circuit) {
  return circuit->sweepAnalysisType == 1 || circuit->sweepAnalysisType == 4;
}

// "ip": nothing is written for an analysis kind without a current.
int askCurrent(Circuit* circuit, DEVinstance* instance, IFparamValue* value) {
  CAPinstance& c = capInstance(instance);
  const double e = c.m * instance->multiplier;
  switch (circuit->sweepAnalysisType) {
  case AnalysisTran: {
    double current = 0.0;
    // The order matters: the transient's operating point reports 0 before any stored current is
    // looked at. The batch's current is not multiplied by e, since the batch was given a
    // capacitance that already contains m and the multiplier.
    if (circuit->mode & modeTransientOp)
      current = 0.0;
    else if (c.batchHandle >= 0)
      CKTcapGetCurrent(circuit, &current, c.batchHandle);
    else if (instance->firstState >= 0)
      current = e * loadedCurrent(circuit, instance);
    value->setReal(current);
    return OK;
  }
  case AnalysisAC: {
    if (c.batchHandle >= 0) {
      double current[2] = {0.0, 0.0};
      CKTcapGetAcCurrent(circuit, current, c.batchHandle);
      value->setComplex(current[0], current[1]);
      return OK;
    }
    // The current is j*b*V with the capacitance cc saved by the last load. For b = 2 and V = 3 +
    // 4j that is -8 + 6j, hence the crossed parts and the minus sign below.
    const double b = e * circuit->omega * c.cc;
    const double re = static_cast<double>(circuit->rhs[c.posNode] - circuit->rhs[c.negNode]);
    const double im = static_cast<double>(circuit->rhsImag[c.posNode] - circuit->rhsImag[c.negNode]);
    value->setComplex(-b * im, b * re);
    return OK;
  }
  default:
    return OK;
  }
}

int askPower(Circuit* circuit, DEVinstance* instance, IFparamValue* value) {
  CAPinstance& c = capInstance(instance);
  switch (circuit->sweepAnalysisType) {
  case AnalysisTran: {
    // Testing firstState here keeps loadedCurrent from indexing with a negative offset.
    if ((circuit->mode & modeTransientOp) || c.batchHandle >= 0 || instance->firstState < 0) {
      value->setReal(0.0);
      return OK;
    }
    const double v = static_cast<double>(circuit->solution[c.posNode] - circuit->solution[c.negNode]);
    // Current times terminal voltage, positive while the capacitor takes up energy: m = 2 with 1
    // mA in one capacitor at 5 V gives 10 mW.
    value->setReal(c.m * instance->multiplier * loadedCurrent(circuit, instance) * v);
    return OK;
  }
  case AnalysisAC:
    // Power in an AC analysis is refused with its own error code, and the value is left unwritten.
    return E_ASKPOWER;
  default:
    return OK;
  }
}

} // namespace

int CAPask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  CAPinstance& c = capInstance(instance);
  switch (id) {
  case kCapParamTemp:
    // Undoes the shift made in CAPparam. Without a given "temp" this is the temperature that
    // CAPtemperature worked out for the instance.
    value->setReal(c.tempK - kCelsiusToKelvin);
    return OK;
  case kCapParamIp:
  case kCapParamPwr:
    // Tested before the two helpers, so for these analyses neither a state nor the batch is read.
    if (noChargeCurrent(circuit)) {
      value->setReal(0.0);
      return OK;
    }
    return id == kCapParamIp ? askCurrent(circuit, instance, value) : askPower(circuit, instance, value);
  case kCapParamBranch:
    value->setReal(c.useBranch ? 1.0 : 0.0);
    return OK;
  default:
    return id < PARAM_ID_DEVICE ? devif_GetInstanceField(circuit, id, value, instance) : E_BADPARM;
  }
}
