// Small device descriptors for the parameter-layer, model and self-test tests:
// a linear resistor whose fields are its parameters, and a source without a
// "value" parameter that answers the tolerance itself.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/SPICEdev.h"
#include "testsupport/CircuitWithDevices.h"

namespace paramtest {

// Instance record: header, fields, then the given-flag bytes the table points at.
struct ResInstance {
  // The generic header has to stay the first member, because res() and instanceField() reinterpret
  // a DEVinstance pointer as this record and the parameter ids are offsets counted from its start.
  DEVinstance gen;
  double resistance;
  double tc1;
  double width;
  // Written one element at a time through the select argument of resParam, while resAsk reports
  // element 0 alone.
  double coeffs[3];
  int mode;
  const char* label;
  // resParam stores values but does not touch these flag bytes; the table publishes their offsets
  // so that they can be reached from outside the device functions.
  unsigned char resistanceGiven;
  unsigned char tc1Given;
  unsigned char widthGiven;
  unsigned char coeffsGiven;
  unsigned char modeGiven;
  unsigned char labelGiven;
};

// Model record, with the generic header first for the same cast as in the instance record. The low
// and high fields are the width bounds that resFits compares, and users set them as "wmin" and
// "wmax".
struct ResModel {
  DEVmodel gen;
  double scale;
  double tnom;
  // Set through "wo", whose table entry lacks IF_ASK; resModAsk has no case for it, so a direct
  // query ends in E_BADPARM.
  double writeOnly;
  double low;
  double high;
};

// The id of a plain double field is its byte offset in the record, which lets instanceField() find
// the field from the id alone. If such an offset ever equalled one of the fixed ids in the same
// switch, the duplicate case label would not compile.
constexpr int kRes = static_cast<int>(offsetof(ResInstance, resistance));
constexpr int kTc1 = static_cast<int>(offsetof(ResInstance, tc1));
constexpr int kWidth = static_cast<int>(offsetof(ResInstance, width));
// These ids are not offsets, so each one needs a case of its own in the param and ask functions
// and must not be passed to instanceField().
constexpr int kCoeffs = 20010;
constexpr int kMode = 20011;
constexpr int kLabel = 20012;
constexpr int kCurrent = 20003;
constexpr int kScale = static_cast<int>(offsetof(ResModel, scale));
constexpr int kTnom = 20001;
constexpr int kWriteOnly = 20002;
constexpr int kInfo = 20000;
constexpr int kLow = static_cast<int>(offsetof(ResModel, low));
constexpr int kHigh = static_cast<int>(offsetof(ResModel, high));

// Gives the position of a flag byte as an int; a table entry for a parameter that cannot be set,
// such as "i", carries -1 instead.
constexpr int given(std::size_t offset) { return static_cast<int>(offset); }

// "resistance" and "value" share one id and one flag offset, so they are two names for the same
// field. "i" has no IF_SET and can only be asked for.
inline constexpr IFparamInfo kResInstanceParms[] = {
    {"resistance", kRes, IF_REAL | IF_ASK | IF_SET, "PT_OHM", IFparamDefault::ofReal(1.0),
     given(offsetof(ResInstance, resistanceGiven)), 0, 0, ""},
    {"value", kRes, IF_REAL | IF_ASK | IF_SET, "PT_OHM", IFparamDefault::ofReal(1.0),
     given(offsetof(ResInstance, resistanceGiven)), 0, 0, ""},
    {"tc1", kTc1, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.25),
     given(offsetof(ResInstance, tc1Given)), 0, 0, ""},
    {"w", kWidth, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0),
     given(offsetof(ResInstance, widthGiven)), 0, 0, ""},
    {"coeffs", kCoeffs, IF_REALVEC | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0),
     given(offsetof(ResInstance, coeffsGiven)), 0, 0, ""},
    {"mode", kMode, IF_INTEGER | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofInteger(3),
     given(offsetof(ResInstance, modeGiven)), 0, 0, ""},
    {"label", kLabel, IF_STRING | IF_ASK | IF_SET, "PT_UNKNOWN", IFparamDefault::ofInteger(0),
     given(offsetof(ResInstance, labelGiven)), 0, 0, ""},
    {"i", kCurrent, IF_REAL | IF_ASK, "PT_AMP", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
};

// Model flags are not in the record: the model gets an array of its own.
inline constexpr IFparamInfo kResModelParms[] = {
    {"scale", kScale, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), 0, 0, 0, ""},
    {"tnom", kTnom, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(27.0), 0, 0, 0, ""},
    {"wo", kWriteOnly, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
    {"info", kInfo, IF_REAL | IF_ASK, "PT_NONE", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
    {"wmin", kLow, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
    {"wmax", kHigh, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
};

// Counts of device calls, reset by each fixture.
struct Calls {
  // Raised by both resParam and srcParam before they look at the id, so rejected calls count too.
  int param = 0;
  int setup = 0;
  int switched = 0;
  int createTypeData = 0;
  // Address 1 is a marker that is never dereferenced here. It lets a test tell "resSetup has not
  // run", where the marker is still present, from "resSetup saw a null pointer".
  DEVinstance* setupFirstInstance = reinterpret_cast<DEVinstance*>(1);
  DEVmodel* setupNextModel = reinterpret_cast<DEVmodel*>(1);
};
// Being an inline variable, this is one object for the whole program, so the device functions and
// the tests see the same counts whichever source file includes the header.
inline Calls calls;

inline ResInstance* res(DEVinstance* instance) { return reinterpret_cast<ResInstance*>(instance); }
inline ResModel* resModel(DEVmodel* model) { return reinterpret_cast<ResModel*>(model); }

// The id is used directly as a byte offset, so it is valid only for kRes, kTc1 and kWidth, and the
// field there must be a double.
inline double* instanceField(DEVinstance* instance, int id) {
  return reinterpret_cast<double*>(reinterpret_cast<char*>(instance) + id);
}

inline int resParam(Circuit*, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  ++calls.param;
  ResInstance* r = res(instance);
  switch (id) {
  case kRes:
  case kTc1:
  case kWidth:
    *instanceField(instance, id) = value->real();
    return OK;
  case kCoeffs:
    // An element write needs a selector from 0 to 2. Selector 1 writes coeffs[1]; selector 3, a
    // negative one or a null pointer falls through to E_BADPARM and leaves the array unchanged.
    if (select && select->integer() >= 0 && select->integer() < 3) {
      r->coeffs[select->integer()] = value->real();
      return OK;
    }
    return E_BADPARM;
  case kMode:
    r->mode = value->integer();
    return OK;
  case kLabel:
    // Only the pointer is stored, so the text has to outlive every later read of the label.
    r->label = value->string();
    return OK;
  default:
    return E_BADPARM;
  }
}

// Answers from the record where a field exists and does not raise any counter, so queries leave
// the call counts alone. The selector is unnamed and ignored.
inline int resAsk(Circuit*, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  ResInstance* r = res(instance);
  switch (id) {
  case kRes:
  case kTc1:
  case kWidth:
    value->setReal(*instanceField(instance, id));
    return OK;
  case kCoeffs:
    value->setReal(r->coeffs[0]);
    return OK;
  case kMode:
    value->setInteger(r->mode);
    return OK;
  case kLabel:
    value->setString(r->label);
    return OK;
  case kCurrent:
    // A fixed answer, so the asked current does not depend on a solved circuit.
    value->setReal(1e-3);
    return OK;
  default:
    return E_BADPARM;
  }
}

// Stores by named field rather than by offset, because kTnom and kWriteOnly are not offsets. The
// read-only "info" has no case and is rejected.
inline int resModParam(Circuit*, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  ResModel* m = paramtest::resModel(model);
  switch (id) {
  case kScale:
    m->scale = value->real();
    return OK;
  case kTnom:
    m->tnom = value->real();
    return OK;
  case kWriteOnly:
    m->writeOnly = value->real();
    return OK;
  case kLow:
    m->low = value->real();
    return OK;
  case kHigh:
    m->high = value->real();
    return OK;
  default:
    return E_BADPARM;
  }
}

inline int resModAsk(Circuit*, DEVmodel* model, int id, IFparamValue* value, IFparamValue*) {
  ResModel* m = paramtest::resModel(model);
  switch (id) {
  case kScale:
    value->setReal(m->scale);
    return OK;
  case kTnom:
    value->setReal(m->tnom);
    return OK;
  case kInfo:
    // There is no field behind "info"; the constant shows that an answer came from this function.
    value->setReal(42.0);
    return OK;
  case kLow:
    value->setReal(m->low);
    return OK;
  case kHigh:
    value->setReal(m->high);
    return OK;
  default:
    return E_BADPARM;
  }
}

// An instance fits a model when its width lies in [wmin, wmax).
inline bool resFits(Circuit*, DEVinstance* instance, DEVmodel* model) {
  // The upper bound is exclusive, so neighbouring models can share a limit: with bounds 1 to 2 and
  // 2 to 3, a width of 2 fits only the second. With both bounds 0 no width fits.
  const double w = res(instance)->width;
  return w >= paramtest::resModel(model)->low && w < paramtest::resModel(model)->high;
}

inline void resSwitched(Circuit*, DEVinstance*, const SPICEdev*) { ++calls.switched; }

// Records the head of the instance list and the link to the next model, so a test can check which
// models and instances setup was handed. The models pointer is dereferenced without a test and
// must not be null.
inline int resSetup(DeviceMatrix, DEVmodel* models, Circuit*, int*) {
  ++calls.setup;
  calls.setupFirstInstance = models->instances;
  calls.setupNextModel = models->next;
  return OK;
}

inline int resCreateTypeData(Circuit*, int) {
  ++calls.createTypeData;
  return OK;
}

// A constant weight that ignores the instance, so results that use it can be worked out by hand.
inline void resWeight(Circuit*, DEVinstance*, double* weight) { *weight = 0.01; }

// Shared by both descriptors, which is why each sets terms to 2; the count and this array must
// change together.
inline const char* const kTwoTerminals[] = {"p", "n"};

// The resistor, with every operation the tests need.
struct ResDevice : SPICEdev {
  explicit ResDevice(const char* deviceName = "Resistor") {
    name = deviceName;
    description = deviceName;
    terms = 2;
    termNames = kTwoTerminals;
    // The counts are derived from the tables, so adding a parameter needs no second edit here.
    numInstanceParms = static_cast<int>(std::size(kResInstanceParms));
    instanceParms = kResInstanceParms;
    numModelParms = static_cast<int>(std::size(kResModelParms));
    modelParms = kResModelParms;
    DEVparam = resParam;
    DEVask = resAsk;
    DEVmodParam = resModParam;
    DEVmodAsk = resModAsk;
    DEVmodelFits = resFits;
    DEVmodelSwitched = resSwitched;
    DEVsetup = resSetup;
    DEVcreateTypeData = resCreateTypeData;
    DEVweight = resWeight;
    // The sizes must cover the full records, since the device functions write fields that lie
    // behind the generic headers.
    instSize = sizeof(ResInstance);
    modelSize = sizeof(ResModel);
  }
};

// A source: no "value" parameter; its ask answers the tolerance itself.
struct SrcInstance {
  DEVinstance gen;
  double dc;
};

inline constexpr IFparamInfo kSrcInstanceParms[] = {
    {"dc", static_cast<int>(offsetof(SrcInstance, dc)), IF_REAL | IF_ASK | IF_SET, "PT_VOLT",
     IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
};

// The call is counted before the id is checked, as in resParam.
inline int srcParam(Circuit*, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  ++calls.param;
  if (id != static_cast<int>(offsetof(SrcInstance, dc)))
    return E_BADPARM;
  reinterpret_cast<SrcInstance*>(instance)->dc = value->real();
  return OK;
}

inline int srcAsk(Circuit*, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  if (id == static_cast<int>(offsetof(SrcInstance, dc))) {
    value->setReal(reinterpret_cast<SrcInstance*>(instance)->dc);
    return OK;
  }
  // Not in the parameter table, yet answered here with 0.5; resAsk has no case for this id, so the
  // two devices cover both ways a tolerance query can go.
  if (id == PARAM_ID_TOL) {
    value->setReal(0.5);
    return OK;
  }
  return E_BADPARM;
}

// Has no model parameters or model functions, so a plain DEVmodel is large enough for its models.
struct SrcDevice : SPICEdev {
  explicit SrcDevice(const char* deviceName = "Source") {
    name = deviceName;
    description = deviceName;
    terms = 2;
    termNames = kTwoTerminals;
    numInstanceParms = static_cast<int>(std::size(kSrcInstanceParms));
    instanceParms = kSrcInstanceParms;
    DEVparam = srcParam;
    DEVask = srcAsk;
    instSize = sizeof(SrcInstance);
    modelSize = sizeof(DEVmodel);
  }
};

// A circuit on a device table of its own holding the given descriptors in order.
class CircuitOn : public CircuitWithDevices {
public:
  // Accepts pointers to different descriptor types and converts each to SPICEdev*. The counters
  // are cleared after the base constructor has finished, so calls made while the circuit is built
  // are not counted; building a second CircuitOn in a test clears them again.
  template <class... D>
  explicit CircuitOn(D*... devices) : CircuitWithDevices({static_cast<SPICEdev*>(devices)...}, "test") {
    calls = Calls{};
  }
};

} // namespace paramtest
