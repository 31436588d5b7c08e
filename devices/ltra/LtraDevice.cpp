// The lossy line's parameter tables, its records with their lists, the
// per-circuit time points, its descriptor and its loader (model type "ltra").
#include <cstddef>
#include <iterator>
#include <new>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/ltra/Ltra.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/ParamRows.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Each given flag is one byte, so the enumerator is added to the id of the array's start to reach
// its own entry. The enum order is therefore the layout, and the tables below depend on it.
constexpr int given(int index) { return paramFieldId(offsetof(LTRAinstance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(LTRAmodel, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

// A flag row's id is a code above kLtraFlagBase rather than a field id: "nocontrol" gets 20000 +
// 28 = 20028. Its given byte is still a real position in the model record.
#define LTRA_FLAG(keyword, code, index)                                                                               \
  { keyword, kLtraFlagBase + (code), 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(index), 0, 0, "" }
// The id comes from the field's offset in LTRAmodel, so it follows the field when the record is
// rearranged.
#define LTRA_REAL(keyword, field, type, value, index)                                                                 \
  {                                                                                                                  \
    keyword, paramFieldId(offsetof(LTRAmodel, field)), type, "PT_UNKNOWN", realDefault(value), modelGiven(index), 0, \
        0, ""                                                                                                        \
  }
#define LTRA_PORT(keyword, field, unit, index)                                                                        \
  { keyword, paramFieldId(offsetof(LTRAinstance, field)), 0x13004, unit, realDefault(0), given(index), 0, 0, "" }
// These rows use fixed codes instead of field ids and pass -1 where the other rows name a given
// byte, as they have none.
#define LTRA_ASK(keyword, id, type, unit) { keyword, id, type, unit, realDefault(0), -1, 0, 0, "" }

// Only "rel" and "abs" default to 1; the other real parameters default to 0. "ltra" passes code 0,
// which makes its id 20000, the value of kLtraParamLtra.
const IFparamInfo kModelParms[] = {
    LTRA_FLAG("nocontrol", ltraNoControl, ltraGivenNoControl),
    LTRA_FLAG("fullcontrol", ltraFullControl, ltraGivenFullControl),
    LTRA_FLAG("halfcontrol", ltraHalfControl, ltraGivenHalfControl),
    LTRA_FLAG("steplimit", ltraStepLimit, ltraGivenStepLimit),
    LTRA_FLAG("nosteplimit", ltraNoStepLimit, ltraGivenNoStepLimit),
    LTRA_FLAG("lininterp", ltraLinInterp, ltraGivenLinInterp),
    LTRA_FLAG("quadinterp", ltraQuadInterp, ltraGivenQuadInterp),
    LTRA_FLAG("mixedinterp", ltraMixedInterp, ltraGivenMixedInterp),
    LTRA_FLAG("truncnr", ltraTruncNr, ltraGivenTruncNr),
    LTRA_FLAG("truncdontcut", ltraTruncDontCut, ltraGivenTruncDontCut),
    LTRA_FLAG("ltra", 0, ltraGivenLtra),
    LTRA_REAL("r", r, 0x3004, 0, ltraGivenR),
    LTRA_REAL("l", l, 0x83004, 0, ltraGivenL),
    LTRA_REAL("g", g, 0x3004, 0, ltraGivenG),
    LTRA_REAL("c", c, 0x83004, 0, ltraGivenC),
    LTRA_REAL("len", len, 0x3004, 0, ltraGivenLen),
    LTRA_REAL("rel", rel, 0x3004, 1.0, ltraGivenRel),
    LTRA_REAL("abs", abs, 0x3004, 1.0, ltraGivenAbs),
    LTRA_REAL("compactrel", compactrel, 0x3004, 0, ltraGivenCompactRel),
    LTRA_REAL("compactabs", compactabs, 0x3004, 0, ltraGivenCompactAbs),
};

// "ic" has a code of its own because no single field holds it, yet it keeps a given byte. Its id,
// 20000, equals that of the model's "ltra", so an id identifies a parameter only together with its
// table.
const IFparamInfo kInstanceParms[] = {
    LTRA_PORT("v1", v1, "PT_VOLT", ltraGivenV1),
    LTRA_PORT("v2", v2, "PT_VOLT", ltraGivenV2),
    LTRA_PORT("i1", i1, "PT_AMP", ltraGivenI1),
    LTRA_PORT("i2", i2, "PT_AMP", ltraGivenI2),
    {"ic", kLtraParamIc, 0x2104, "PT_UNKNOWN", realDefault(0), given(ltraGivenIc), 0, 0, ""},
    LTRA_ASK("pos_node1", kLtraParamPosNode1, 0x1002, "PT_UNKNOWN"),
    LTRA_ASK("neg_node1", kLtraParamNegNode1, 0x1002, "PT_UNKNOWN"),
    LTRA_ASK("pos_node2", kLtraParamPosNode2, 0x1002, "PT_UNKNOWN"),
    LTRA_ASK("neg_node2", kLtraParamNegNode2, 0x1002, "PT_UNKNOWN"),
    LTRA_ASK("ip1", kLtraParamIp1, 0x1004, "PT_AMP"),
    LTRA_ASK("in1", kLtraParamIn1, 0x1004, "PT_AMP"),
    LTRA_ASK("ip2", kLtraParamIp2, 0x1004, "PT_AMP"),
    LTRA_ASK("in2", kLtraParamIn2, 0x1004, "PT_AMP"),
};

const char* const kTerminalNames[] = {"p1", "n1", "p2", "n2"};
// The rows keep the order of kTerminalNames, and each carries the id of the matching current row
// in kInstanceParms, for example "p2" with kLtraParamIp2.
const IFterminalInfo kTerminalInfo[] = {{"p1", 0, 1, kLtraParamIp1, 1, 0, nullptr},
                                        {"n1", 0, 0, kLtraParamIn1, 1, 0, nullptr},
                                        {"p2", 0, 1, kLtraParamIp2, 1, 0, nullptr},
                                        {"n2", 0, 0, kLtraParamIn2, 1, 0, nullptr}};

// The weight is a constant 3 for every line, whatever its case or parameters.
void weight(Circuit*, DEVinstance*, double* out) { *out = 3.0; }

} // namespace

LtraTimePoints* ltraTimePoints(Circuit* circuit, int typeIndex) {
  // The array is tested first because the lookup may come before any type data exists; the index
  // is then held to 0 up to numDeviceTypes - 1.
  if (!circuit->deviceTypeData || typeIndex < 0 || typeIndex >= circuit->numDeviceTypes)
    return nullptr;
  auto* data = static_cast<BaseDeviceData*>(circuit->deviceTypeData[typeIndex]);
  // A dynamic_cast of a null pointer gives null, so an empty slot and one holding another kind of
  // data both answer null.
  return dynamic_cast<LtraTimePoints*>(data);
}

int LTRAcreateTypeData(Circuit* circuit, int typeIndex) {
  // The models of a circuit may all go and come back: the time points stay.
  if (ltraTimePoints(circuit, typeIndex))
    return OK;
  BaseDeviceData* data = new (std::nothrow) LtraTimePoints;
  if (!data)
    return E_NOMEM;
  // The slot takes a BaseDeviceData pointer because the lookup and the destruction cast it back to
  // exactly that type.
  circuit->deviceTypeData[typeIndex] = data;
  return OK;
}

void LTRAdestroyTypeData(Circuit* circuit, int typeIndex, const SPICEdev*) {
  delete static_cast<BaseDeviceData*>(circuit->deviceTypeData[typeIndex]);
  // Clearing the slot keeps ltraTimePoints from returning a deleted object and lets
  // LTRAcreateTypeData make a new one. Deleting an empty slot does nothing.
  circuit->deviceTypeData[typeIndex] = nullptr;
}

int LTRAnewModel(Circuit* circuit, int typeIndex, const char* name, DEVmodel** out, int* size, const char**) {
  DEVmodel* model = DEVmodel::create(circuit, typeIndex, name, sizeof(LTRAmodel));
  if (!model)
    return E_NOMEM;
  LTRAmodel& m = ltraModel(model);
  m.coeffs = new (std::nothrow) LtraKernelLists;
  // If the lists cannot be made, the record just created is destroyed again. `out` and `size` are
  // written only once both exist, so a failed call leaves them untouched.
  if (!m.coeffs) {
    DEVmodel::destroy(model);
    return E_NOMEM;
  }
  // The kernel lists start with 2048 entries, like the time points and the port histories, because
  // one time index addresses them all. coeffListSize must match their real length, since
  // acceptance compares the index with it to decide when to grow: index 2048 is the first that
  // does not fit.
  m.coeffListSize = LtraTimePoints::kIncrement;
  for (YVector<double>* list : {&m.coeffs->h1, &m.coeffs->h2, &m.coeffs->h3})
    list->resize(LtraTimePoints::kIncrement);
  *out = model;
  *size = static_cast<int>(sizeof(LTRAmodel));
  return OK;
}

void LTRAfreeModel(Circuit*, DEVmodel* model) {
  if (!model)
    return;
  // The lists go first, as the only pointer to them lies in the record destroyed next.
  delete ltraModel(model).coeffs;
  DEVmodel::destroy(model);
}

// A record that cannot be made is an error, not a null record reported as made.
int LTRAnewInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  DEVinstance* instance = DEVinstance::create(circuit, model, name, sizeof(LTRAinstance));
  if (!instance)
    return E_NOMEM;
  LTRAinstance& line = ltraInstance(instance);
  line.history = new (std::nothrow) LtraPortHistory;
  if (!line.history) {
    DEVinstance::destroy(instance);
    return E_NOMEM;
  }
  // historySize describes all four lists at once, so they must be resized together.
  line.historySize = LtraTimePoints::kIncrement;
  for (YVector<double>* list : {&line.history->v1, &line.history->i1, &line.history->v2, &line.history->i2})
    list->resize(LtraTimePoints::kIncrement);
  *out = instance;
  *size = static_cast<int>(sizeof(LTRAinstance));
  return OK;
}

void LTRAfreeInstance(Circuit*, DEVinstance* instance) {
  if (!instance)
    return;
  // The history is owned by the instance and must be deleted while the record holding its pointer
  // still exists.
  delete ltraInstance(instance).history;
  DEVinstance::destroy(instance);
}

SPICEdev LTRA_dev;

namespace {

// The descriptor is filled by a lambda that runs while this constant is initialised; the value
// true only gives it something to initialise.
const bool kLtraFilled = [] {
  SPICEdev& d = LTRA_dev;
  d.name = "LTRA";
  d.description = "Lossy transmission line";
  d.terms = 4;
  d.termNames = kTerminalNames;
  // Both row counts are taken from the arrays, so a new table row needs no change here.
  d.numInstanceParms = static_cast<int>(std::size(kInstanceParms));
  d.instanceParms = kInstanceParms;
  d.numModelParms = static_cast<int>(std::size(kModelParms));
  d.modelParms = kModelParms;
  d.DEVparam = LTRAparam;
  d.DEVmodParam = LTRAmodParam;
  d.DEVask = LTRAask;
  d.DEVmodAsk = LTRAmodAsk;
  d.DEVsetup = LTRAsetup;
  // Both setup entries run the same function, so LTRAsetup has to serve either call.
  d.DEVsetup2 = LTRAsetup;
  d.DEVbindMatrix = LTRAbindMatrix;
  d.DEVresetHistory = LTRAresetHistory;
  d.DEVtemperature = LTRAtemperature;
  d.DEVgroupLoad = LTRAgroupLoad;
  d.DEVinstLoad = LTRAinstLoad;
  d.DEVacLoad = LTRAacLoad;
  d.DEVaccept = LTRAaccept;
  d.DEVtrunc = LTRAtrunc;
  d.DEVcreateTypeData = LTRAcreateTypeData;
  d.DEVdestroyTypeData = LTRAdestroyTypeData;
  d.DEVnewModel = LTRAnewModel;
  d.DEVfreeModel = LTRAfreeModel;
  d.DEVnewInstance = LTRAnewInstance;
  d.DEVfreeInstance = LTRAfreeInstance;
  d.DEVweight = weight;
  d.DEVadvancedIteration = linearDeviceAdvancedIteration;
  // These sizes must agree with the ones LTRAnewInstance and LTRAnewModel pass when they create
  // records.
  d.instSize = sizeof(LTRAinstance);
  d.modelSize = sizeof(LTRAmodel);
  d.numTermInfo = 4;
  d.termInfo = kTerminalInfo;
  return true;
}();

class DeviceLoader_LTRA : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // Ties the descriptor to the model type "ltra" and the element letter O.
    ModelTypeEntry types(nullptr, "ltra", 0, 'O', nullptr, nullptr, 0, 0);
    installer.installDevice(&LTRA_dev, &types);
  }
};

// Objects in one source file are dynamically initialised in order of definition, so LTRA_dev is
// already filled when this loader is constructed. Moving it above kLtraFilled would lose that
// guarantee.
DeviceLoader_LTRA loader_LTRA;

} // namespace
