// The VMOS descriptor, its parameter tables and its loader, which registers it
// under the model types "NMOS" and "PMOS" at level 17.
#include <cstddef>
#include <iterator>

#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos/MosStates.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/ParamRows.h"
#include "devices/vmos/Vmos.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// The given flags are one byte each, so the id of the array's start plus the index names a single
// flag. This holds only while the array stays a byte array.
constexpr int given(int index) { return paramFieldId(offsetof(VMOS_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(VMOS_model, given)) + index; }

#define VMOS_FIELD(field) paramFieldId(offsetof(VMOS_instance, field))
// A row for a quantity that is read, not set; -1 stands where the settable rows name their given
// flag.
#define VMOS_ASK_ROW(keyword, id, unit) {keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, ""}

// "_temp" and "temp" share one field and one given flag, so either keyword sets the same value.
// "$multiplier" has no field in VMOS_instance: the load reads it from the generic instance record,
// apart from "m".
const IFparamInfo kInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(vmosGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(vmosGivenMultiplier), 0, 0, ""},
    {"_temp", VMOS_FIELD(temp), 0x3004, "PT_UNKNOWN", realDefault(27), given(vmosGivenTemp), 0, 0, ""},
    {"dtemp", VMOS_FIELD(dtemp), 0x3004, "PT_UNKNOWN", realDefault(0), given(vmosGivenDtemp), 0, 0, ""},
    {"m", VMOS_FIELD(m), 0x3004, "PT_UNKNOWN", realDefault(1), given(vmosGivenM), 0, 0, ""},
    {"temp", VMOS_FIELD(temp), 0x13004, "PT_UNKNOWN", realDefault(27), given(vmosGivenTemp), 0, 0, ""},
    VMOS_ASK_ROW("Power", kVmosPower, "PT_WATT"),
    VMOS_ASK_ROW("ID", kVmosCurrentD, "PT_AMP"),
    VMOS_ASK_ROW("IG", kVmosCurrentG, "PT_AMP"),
    VMOS_ASK_ROW("IS", kVmosCurrentS, "PT_AMP"),
    VMOS_ASK_ROW("IB", kVmosCurrentB, "PT_AMP"),
    VMOS_ASK_ROW("vto_t", kVmosVtoT, "PT_UNKNOWN"),
    VMOS_ASK_ROW("von", kVmosVon, "PT_VOLT"),
    VMOS_ASK_ROW("vcrit_source", kVmosVcritSource, "PT_VOLT"),
    VMOS_ASK_ROW("vcrit_drain", kVmosVcritDrain, "PT_VOLT"),
};

// Field, given index and row all expand from the same X list, so they cannot drift apart. X("kp",
// kp, 2e-5, 0x3004) becomes the row "kp" with the id of the field kp, the default 2e-5 and the
// flag vmosGiven_kp.
#define VMOS_MODEL_ROW(keyword, field, value, flags)                                                               \
  {keyword, paramFieldId(offsetof(VMOS_model, field)), flags, "PT_UNKNOWN", realDefault(value),                    \
   modelGiven(vmosGiven_##field), 0, 0, ""},
// The polarity flags take fixed ids instead of field offsets. kVmosModelPmos equals kVmosPower
// (20001), which is no clash because one belongs to the model table and the other to the instance
// table.
#define VMOS_FLAG_ROW(keyword, id, field)                                                                          \
  {keyword, id, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), modelGiven(vmosGiven_##field), 0, 0, ""},
// A second keyword for an existing field: "vt0" writes vto and marks vto as given.
#define VMOS_ALIAS_ROW(keyword, field, value)                                                                      \
  {keyword, paramFieldId(offsetof(VMOS_model, field)), 0x13004, "PT_UNKNOWN", realDefault(value),                  \
   modelGiven(vmosGiven_##field), 0, 0, ""},

// 34 rows for 32 given flags, since the two aliases at the end reuse the flags of tnom and vto.
const IFparamInfo kModelParms[] = {
    VMOS_MODEL_REALS_A(VMOS_MODEL_ROW) VMOS_FLAG_ROW("nmos", kVmosModelNmos, nmos)
    VMOS_MODEL_REALS_B(VMOS_MODEL_ROW) VMOS_FLAG_ROW("pmos", kVmosModelPmos, pmos)
    VMOS_MODEL_REALS_C(VMOS_MODEL_ROW) VMOS_ALIAS_ROW("tnom", tnom, 27.0) VMOS_ALIAS_ROW("vt0", vto, 0.0)};

#undef VMOS_MODEL_ROW
#undef VMOS_FLAG_ROW
#undef VMOS_ALIAS_ROW

const char* const kTerminalNames[] = {"D", "G", "S", "B"};
// Same order as kTerminalNames and as the first four VmosNode positions; each terminal's current
// is identified by the offset of its pair in VMOS_instance.
const IFterminalInfo kTerminalInfo[] = {{"D", 0, 1, kVmosCurrentD, 1, 0, nullptr},
                                        {"G", 0, 1, kVmosCurrentG, 1, 0, nullptr},
                                        {"S", 0, 1, kVmosCurrentS, 1, 0, nullptr},
                                        {"B", 0, 1, kVmosCurrentB, 1, 0, nullptr}};
const char* const kNoiseNames[] = {"fl", "rg", "id", "rs", "rd", ""};
// Only the three gate charges are checked for truncation error.
const std::int32_t kChargeStates[] = {kVmosStateGdCharge, kVmosStateGsCharge, kVmosStateGbCharge};
// The same three charges in the wide layout, where slot k moves to 2k - 6: 6 stays 6, 9 becomes 12
// and 12 becomes 18.
const std::int32_t kChargeStatesWide[] = {6, 12, 18};
// Runs parallel to the two offset arrays, one entry per checked charge.
const std::int32_t kChargeKinds[] = {0, 0, 0};
// The level, letter and type names are repeated in the loader's entries and the weight in
// weight(), so a change has to be made in both places.
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "VMOS"}, {"WEIGHT", "0.4"},
                                       {"LETTER", "M"},       {"LEVEL", "17"},  {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.4; }

} // namespace

// The wide count follows from the slot rule: 2 x 21 - 6 = 36. The load copies the same number of
// units from state0 to state1, so both counts must cover every charge.
int VMOSassignStates(Circuit* circuit, DEVinstance* instance, int* next) {
  assignMosStateBlock(circuit, instance, next, kVmosDoubleStates, kVmosWideStates);
  return 0;
}

// Defined ahead of kVmosFilled because initialisers within one source file run in order of
// definition: the record has to be constructed before it is filled.
SPICEdev VMOS_DC_dev;

namespace {

// The bool exists only to run this function once during static initialisation; its value carries
// nothing.
const bool kVmosFilled = [] {
  SPICEdev& d = VMOS_DC_dev;
  d.name = "VMOS";
  d.description = "VMOS_DC";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = static_cast<int>(std::size(kInstanceParms));
  d.instanceParms = kInstanceParms;
  d.numModelParms = static_cast<int>(std::size(kModelParms));
  d.modelParms = kModelParms;
  d.DEVparam = VMOSsetParam;
  d.DEVmodParam = VMOSsetModelParam;
  d.DEVask = VMOSask;
  d.DEVmodAsk = VMOSaskModelParam;
  d.DEVsetup = VMOSsetup;
  d.DEVsetup2 = VMOSsetup;
  d.DEVassignStates = VMOSassignStates;
  d.DEVbindMatrix = VMOSbindMatrix;
  d.DEVtemperature = VMOStemperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = VMOS_DC_instLoad;
  d.DEVinstLoadQuad = VMOS_DC_instLoadQuad;
  d.DEVinstLoadExt = VMOS_DC_instLoadExt;
  d.DEVacLoad = VMOSacLoad;
  d.DEVnoise = VMOSnoise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = VMOSconvTest;
  d.DEVinternalNodeNames = mosConvNames;
  // Seven is vmosNodeCount: four terminals plus the internal drain, source and gate.
  d.DEVrenumberNodes = renumberSevenNodes;
  d.DEVprobeRegister = VMOSprobeRegister;
  d.DEVprobeWrite = VMOSprobeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = VMOSmodelAudit;
  // Instances and models are reached by casting the generic record, so these must be the sizes of
  // the full VMOS records, whose first member is that generic part.
  d.instSize = sizeof(VMOS_instance);
  d.modelSize = sizeof(VMOS_model);
  d.numTermInfo = 4;
  d.termInfo = kTerminalInfo;
  // Must equal the length of the offset and kind arrays, which are passed as bare pointers.
  d.numChargeStates = 3;
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateOffsetsExt = kChargeStatesWide;
  d.chargeStateOffsetsQuad = kChargeStatesWide;
  // Written by hand, so it has to follow the length of kNoiseNames.
  d.numNoiseSources = 6;
  d.noiseSourceNames = kNoiseNames;
  d.chargeStateKinds = kChargeKinds;
  return true;
}();

class DeviceLoader_VMOS_DC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // Built first because the NMOS entry links to it; installing the head of that chain hands over
    // both types. Both entries are locals, so their addresses are valid only until install
    // returns.
    ModelTypeEntry p(nullptr, "PMOS", 17, 'M', nullptr, "8", 0, 0);
    ModelTypeEntry n(&p, "NMOS", 17, 'M', nullptr, "8", 0, 0);
    installer.installDevice(&VMOS_DC_dev, &n);
  }
};

DeviceLoader_VMOS_DC loader_VMOS_DC;

} // namespace
