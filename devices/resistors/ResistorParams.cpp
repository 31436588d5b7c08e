// The resistor's parameter tables and its parameter set and ask operations,
// readbacks of current, power and effective resistance included.
#include <cstddef>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/resistors/Resistor.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"

namespace {

// Temperatures are set and read back in degrees Celsius but stored in kelvin: 27 is kept as
// 300.15. The set operations add this offset and the ask operations subtract it.
constexpr double kCelsiusToKelvin = 273.15;

// Identifier of one given-flag byte: the array's field identifier plus the index, so resGivenTc1,
// which is 3, names the fourth byte. This relies on the flags being single bytes in a row.
constexpr int given(int index) { return paramFieldId(offsetof(RESinstance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(RESmodel, given)) + index; }

// Shared by the rows "resistance", "value" and "r", which therefore all write the same field.
constexpr int kResistance = paramFieldId(offsetof(RESinstance, resistance));

// The rare field a device identifier names; null for another identifier.
template <class Fields> auto* rareField(Fields& rare, int id) {
  using Field = decltype(&rare.tc1);
  // Used for setting with mutable fields and for asking with the constant defaults, hence the
  // template: the returned pointer is const whenever the fields are. A new rare parameter needs a
  // case here to be settable and readable through the default branches below.
  switch (id) {
  case kResParamTc1:
    return &rare.tc1;
  case kResParamTc2:
    return &rare.tc2;
  case kResParamAcRes:
    return &rare.acRes;
  case kResParamL:
    return &rare.l;
  case kResParamW:
    return &rare.w;
  case kResParamScale:
    return &rare.scale;
  case kResParamDtemp:
    return &rare.dtemp;
  case kResParamM:
    return &rare.m;
  default:
    // A null of the same pointer type as the other returns; a bare nullptr would break the
    // deduction of the return type.
    return Field{};
  }
}

} // namespace

// Aliases repeat the identifier of an earlier row but name their own given byte, as "T_ABS" does
// with that of "temp". The readbacks "rr", "ip", "in" and "pwr" have -1 in place of a given flag;
// they are worked out in RESask(), and RESparam() answers E_BADPARM for them.
const IFparamInfo kResistorInstanceParms[] = {
    {"resistance", kResistance, 0x223004, "PT_OHM", realDefault(0), given(resGivenResistance), 0, 0, ""},
    {"temp", kResParamTemp, 0x3004, "PT_UNKNOWN", realDefault(27), given(resGivenTemp), 0, 0, ""},
    {"T_ABS", kResParamTemp, 0x213004, "PT_UNKNOWN", realDefault(27), given(resGivenTAbs), 0, 0, ""},
    {"tc1", kResParamTc1, 0x3004, "PT_UNKNOWN", realDefault(0), given(resGivenTc1), 0, 0, ""},
    {"value_1", kResParamTc1, 0x213004, "PT_UNKNOWN", realDefault(0), given(resGivenValue1), 0, 0, ""},
    {"tc2", kResParamTc2, 0x3004, "PT_UNKNOWN", realDefault(0), given(resGivenTc2), 0, 0, ""},
    {"value_2", kResParamTc2, 0x213004, "PT_UNKNOWN", realDefault(0), given(resGivenValue2), 0, 0, ""},
    {"tc", kResParamTc, 0x2104, "PT_UNKNOWN", realDefault(0), given(resGivenTc), 0, 0, ""},
    {"value", kResistance, 0x213004, "PT_OHM", realDefault(0), given(resGivenValue), 0, 0, ""},
    {"r", kResistance, 0x213004, "PT_OHM", realDefault(0), given(resGivenR), 0, 0, ""},
    {"acRes", kResParamAcRes, 0x83004, "PT_UNKNOWN", realDefault(0), given(resGivenAcRes), 0, 0, ""},
    {"ac", kResParamAcRes, 0x293004, "PT_UNKNOWN", realDefault(0), given(resGivenAc), 0, 0, ""},
    {"l", kResParamL, 0x3004, "PT_UNKNOWN", realDefault(0), given(resGivenL), 0, 0, ""},
    {"w", kResParamW, 0x3004, "PT_UNKNOWN", realDefault(0), given(resGivenW), 0, 0, ""},
    {"scale", kResParamScale, 0x3004, "PT_NONE", realDefault(1), given(resGivenScale), 0, 0,
     ""},
    {"m", kResParamM, 0x3004, "PT_NONE", realDefault(1), given(resGivenM), 0, 0, ""},
    {"dtemp", kResParamDtemp, 0x3004, "PT_UNKNOWN", realDefault(0), given(resGivenDtemp), 0,
     0, ""},
    {"rr", kResParamRr, 0x201004, "PT_OHM", realDefault(0), -1, 0, 0, ""},
    {"ip", kResParamIp, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"in", kResParamIn, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"pwr", kResParamPwr, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    {"$multiplier", kMultiplierField, 0x213004, "PT_NONE", realDefault(1), kMultiplierGivenField, 0, 0, ""},
};
// The size of an array is a constant expression, so this count is in place before any dynamic
// initialisation. The descriptor is filled at start-up in another source file and depends on that.
const int kResistorInstanceParmCount = static_cast<int>(std::size(kResistorInstanceParms));

// Most rows name a field of the record directly. "tnom" and "T_MEASURED" use a device identifier
// instead, because their value needs the kelvin conversion in RESmodParam(). "res" is a full alias
// of "r", sharing both its field and its given byte.
const IFparamInfo kResistorModelParms[] = {
    {"tnom", kResModelParamTnom, 0x13004, "PT_UNKNOWN", realDefault(27), modelGiven(resModelGivenTnom), 0, 0, ""},
    {"tc1", paramFieldId(offsetof(RESmodel, tc1)), 0x13004, "PT_UNKNOWN", realDefault(0), modelGiven(resModelGivenTc1),
     0, 0, ""},
    {"tc2", paramFieldId(offsetof(RESmodel, tc2)), 0x13004, "PT_UNKNOWN", realDefault(0), modelGiven(resModelGivenTc2),
     0, 0, ""},
    {"tce", paramFieldId(offsetof(RESmodel, tce)), 0x13004, "PT_UNKNOWN", realDefault(0), modelGiven(resModelGivenTce),
     0, 0, ""},
    {"r", paramFieldId(offsetof(RESmodel, r)), 0x13004, "PT_UNKNOWN", realDefault(1), modelGiven(resModelGivenR), 0, 0,
     ""},
    {"res", paramFieldId(offsetof(RESmodel, r)), 0x13004, "PT_UNKNOWN", realDefault(1), modelGiven(resModelGivenR), 0,
     0, ""},
    {"kf", paramFieldId(offsetof(RESmodel, kf)), 0x13004, "PT_UNKNOWN", realDefault(0), modelGiven(resModelGivenKf), 0,
     0, ""},
    {"ef", paramFieldId(offsetof(RESmodel, ef)), 0x13004, "PT_UNKNOWN", realDefault(1), modelGiven(resModelGivenEf), 0,
     0, ""},
    {"rsh", paramFieldId(offsetof(RESmodel, rsh)), 0x13004, "PT_UNKNOWN", realDefault(0), modelGiven(resModelGivenRsh),
     0, 0, ""},
    {"T_MEASURED", kResModelParamTnom, 0x13004, "PT_UNKNOWN", realDefault(27), modelGiven(resModelGivenTMeasured), 0, 0,
     ""},
    {"t_abs", paramFieldId(offsetof(RESmodel, tAbs)), 0x13004, "PT_UNKNOWN", realDefault(0),
     modelGiven(resModelGivenTAbs), 0, 0, ""},
    {"t_rel_global", paramFieldId(offsetof(RESmodel, tRelGlobal)), 0x13004, "PT_UNKNOWN", realDefault(0),
     modelGiven(resModelGivenTRelGlobal), 0, 0, ""},
};
const int kResistorModelParmCount = static_cast<int>(std::size(kResistorModelParms));

// Identifiers below PARAM_ID_DEVICE name record fields or the multiplier and go to the shared
// setter. The others need a conversion, set two values at once, or live in the rare fields, which
// are made on first use.
int RESparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  RESinstance& r = resInstance(instance);
  if (id < PARAM_ID_DEVICE)
    return setInstanceFieldOrMultiplier(circuit, id, value, instance);
  switch (id) {
  case kResParamTemp:
    r.temperature = paramNumber(value) + kCelsiusToKelvin;
    // "T_ABS" arrives with this identifier too, so the flag of "temp" is set whichever name was
    // used, and later code can test that one byte.
    r.given[resGivenTemp] = 1;
    return OK;
  // One "tc" value can carry both coefficients, so the helper is given both fields together with
  // the flags of "tc1" and "tc2", as if those had been set separately.
  case kResParamTc: {
    ResistorRareFields* rare = resEnsureRare(instance);
    return rare ? setTemperatureCoefficients(value, &rare->tc1, &r.given[resGivenTc1], &rare->tc2,
                                             &r.given[resGivenTc2])
                : E_NOMEM;
  }
  default: {
    // The dispatcher has marked the given flag already.
    ResistorRareFields* rare = resEnsureRare(instance);
    // Two failures are told apart: no rare fields, as for an instance outside a circuit, gives
    // E_NOMEM, while fields that exist but have no member for this identifier give E_BADPARM.
    double* field = rare ? rareField(*rare, id) : nullptr;
    if (!field)
      return rare ? E_BADPARM : E_NOMEM;
    *field = paramNumber(value);
    return OK;
  }
  }
}

// Apart from plain record fields, the nominal temperature is the one model parameter handled here;
// another device identifier is refused with E_BADPARM.
int RESmodParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_SetModelField(circuit, id, value, model);
  if (id != kResModelParamTnom)
    return E_BADPARM;
  RESmodel& m = resModel(model);
  m.tnom = paramNumber(value) + kCelsiusToKelvin;
  // Marks the flag of "tnom" even when the value came in as "T_MEASURED", whose own row names a
  // different byte.
  m.given[resModelGivenTnom] = 1;
  return OK;
}

// Current, power and effective resistance are not stored: they are worked out at each request from
// the conductance and the present solution, so they are meaningful only after the temperature pass
// and a solve.
int RESask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetInstanceField(circuit, id, value, instance);
  const RESinstance& r = resInstance(instance);
  const double g = r.conductance;
  const bool ac = circuit->sweepAnalysisType == AnalysisAC;
  switch (id) {
  case kResParamTemp:
    value->setReal(r.temperature - kCelsiusToKelvin);
    return OK;
  case kResParamRr:
    // The effective resistance includes the temperature adjustment, so it can differ from the
    // "resistance" that was set. A zero conductance reads back as 0, not as infinity.
    value->setReal(g != 0 ? 1.0 / g : 0.0);
    return OK;
  case kResParamIp:
  case kResParamIn: {
    // "ip" is the current into the positive terminal and "in" its negative. A conductance of 0.5
    // with 3 V and 1 V at the terminals gives ip = 1 and in = -1.
    const double sign = id == kResParamIp ? 1.0 : -1.0;
    if (ac) {
      // During an AC analysis the complex node voltages are read from rhs and rhsImag, and the
      // answer is complex; in other analyses it is real and comes from solution.
      const double re = static_cast<double>(circuit->rhs[r.posNode] - circuit->rhs[r.negNode]);
      const double im = static_cast<double>(circuit->rhsImag[r.posNode] - circuit->rhsImag[r.negNode]);
      value->setComplex(sign * g * re, sign * g * im);
    } else {
      value->setReal(sign * g * static_cast<double>(circuit->solution[r.posNode] - circuit->solution[r.negNode]));
    }
    return OK;
  }
  case kResParamPwr: {
    // Power is refused in an AC analysis. Elsewhere a conductance of 0.5 across 2 V gives 0.5 * 2
    // * 2 = 2 W.
    if (ac)
      return E_ASKPOWER;
    const double v = static_cast<double>(circuit->solution[r.posNode] - circuit->solution[r.negNode]);
    value->setReal(g * v * v);
    return OK;
  }
  default: {
    // Reads through the shared defaults when the instance has no rare fields, so asking never
    // creates them: an unset "m" or "scale" answers 1 and an unset "tc1" answers 0.
    const double* field = rareField(resRare(r), id);
    if (!field)
      return E_BADPARM;
    value->setReal(*field);
    return OK;
  }
  }
}

// Mirrors RESmodParam(): plain fields go to the shared getter, and the nominal temperature is
// turned back into Celsius, so a stored 300.15 reads as 27.
int RESmodAsk(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  if (id < PARAM_ID_DEVICE)
    return devif_GetModelField(circuit, id, value, model);
  if (id != kResModelParamTnom)
    return E_BADPARM;
  value->setReal(resModel(model).tnom - kCelsiusToKelvin);
  return OK;
}
