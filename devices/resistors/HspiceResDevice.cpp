// The version-8.0 level-2 resistor's parameter tables, its descriptor and its
// loader (model type "r" at level 2, version "8.0", not the default version).
#include <cstddef>
#include <iterator>

#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/resistors/HspiceRes.h"
#include "devices/resistors/ResistanceExpression.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/ParamRows.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Describes the resistor to the simulator: tables map keywords to positions in the instance and
// model records, and one descriptor joins those tables with the setup, load, noise and readback
// routines. Static initialisation fills the descriptor, and the loader hands it to the installer
// under its model type, level and version. Instances start as a single record to which setup
// attaches parsed expressions, so releasing one must delete these too. The two given helpers form
// a flag's parameter id by adding its index to the position of the flag array.
constexpr int given(int index) { return paramFieldId(offsetof(HspiceResinstance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(HspiceResmodel, given)) + index; }

// The parameter id comes from the field's offset in the instance record, so moving a field there
// needs no change in the table. HRparam has no case for such ids and passes them to the generic
// field service.
#define HR_FIELD(keyword, field, type, unit, value, index)                                                            \
  {                                                                                                                  \
    keyword, paramFieldId(offsetof(HspiceResinstance, field)), type, unit, realDefault(value), given(index), 0, 0,  \
        ""                                                                                                           \
  }
#define HR_MODEL(keyword, field, type, value, index, high)                                                            \
  {                                                                                                                  \
    keyword, paramFieldId(offsetof(HspiceResmodel, field)), type, "PT_UNKNOWN", realDefault(value),                \
        modelGiven(index), 0, high, ""                                                                               \
  }
// A readback names no given flag, hence the -1; its id is answered by HRask, through a case or
// through askLevelTwoValues.
#define HR_ASK(keyword, id, unit) { keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, "" }

// The keywords r and ac have ids of their own because HRparam must tell a number from an
// expression text. The keyword value shares the id and the given flag of r, so both set the same
// resistance and the last one set wins.
const IFparamInfo kInstanceParms[] = {
    {"off", kHrOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(hrGivenOff), 0, 0, ""},
    HR_FIELD("c", c, 0x83004, "PT_UNKNOWN", 0, hrGivenC),
    HR_FIELD("dtemp", dtemp, 0x3004, "PT_UNKNOWN", 0, hrGivenDtemp),
    HR_FIELD("l", l, 0x3004, "PT_UNKNOWN", 0, hrGivenL),
    HR_FIELD("m", m, 0x3004, "PT_NONE", 1, hrGivenM),
    {"$multiplier", kMultiplierField, 0x213004, "PT_NONE", realDefault(1), kMultiplierGivenField, 0, 0, ""},
    {"r", kHrR, 0x2084, "PT_UNKNOWN", realDefault(1000), given(hrGivenR), 0, 0, ""},
    {"ac", kHrAc, 0x2084, "PT_UNKNOWN", realDefault(0), given(hrGivenAc), 0, 0, ""},
    HR_FIELD("scale", scale, 0x3004, "PT_UNKNOWN", 1, hrGivenScale),
    HR_FIELD("tc1", tc1, 0x3004, "PT_UNKNOWN", 0, hrGivenTc1),
    HR_FIELD("tc2", tc2, 0x3004, "PT_UNKNOWN", 0, hrGivenTc2),
    {"value", kHrR, 0x12084, "PT_UNKNOWN", realDefault(1000), given(hrGivenR), 0, 0, ""},
    HR_FIELD("value_1", value1, 0x13004, "PT_UNKNOWN", 0, hrGivenValue1),
    HR_FIELD("value_2", value2, 0x13004, "PT_UNKNOWN", 0, hrGivenValue2),
    HR_FIELD("w", w, 0x3004, "PT_UNKNOWN", 0, hrGivenW),
    HR_ASK("IP", kHrCurrentP, "PT_AMP"),
    HR_ASK("IN", kHrCurrentN, "PT_AMP"),
    HR_ASK("Cap2", kHrCap2, "PT_UNKNOWN"),
    HR_ASK("Cap1", kHrCap1, "PT_UNKNOWN"),
    HR_ASK("ResAC", kHrResAc, "PT_UNKNOWN"),
    HR_ASK("Res", kHrRes, "PT_UNKNOWN"),
};

// The keywords tc1, tc2, w and l write the fields of tc1r, tc2r, mw and ml and share their given
// flags, so a test of given[hrmTc1r] holds for either spelling.
const IFparamInfo kModelParms[] = {
    {"bulk", kHrBulk, 0x3020, "PT_UNKNOWN", IFparamDefault::ofInteger(0), modelGiven(hrmBulk), 0, 0, ""},
    HR_MODEL("cap", cap, 0x83004, 0, hrmCap, 0),
    HR_MODEL("capsw", capsw, 0x83004, 0, hrmCapsw, 0),
    HR_MODEL("cox", cox, 0x83004, 0, hrmCox, 0),
    HR_MODEL("cratio", cratio, 0x83004, 0.5, hrmCratio, 0),
    HR_MODEL("di", di, 0x83004, 0, hrmDi, 0),
    HR_MODEL("dl", dl, 0x83004, 0, hrmDl, 0),
    HR_MODEL("dlr", dlr, 0x3004, 0, hrmDlr, 0),
    HR_MODEL("dw", dw, 0x3004, 0, hrmDw, 0),
    HR_MODEL("ml", ml, 0x3004, 0, hrmMl, 0),
    HR_MODEL("mw", mw, 0x3004, 0, hrmMw, 0),
    HR_MODEL("noise", noise, 0x83004, 1, hrmNoise, 0),
    HR_MODEL("rac", rac, 0x3004, 0, hrmRac, 0),
    HR_MODEL("res", res, 0x3004, 0, hrmRes, 0),
    HR_MODEL("rsh", rsh, 0x3004, 0, hrmRsh, 0),
    HR_MODEL("shrink", shrink, 0x3004, 1, hrmShrink, 0),
    HR_MODEL("tc1c", tc1c, 0x83004, 0, hrmTc1c, 0),
    HR_MODEL("tc1r", tc1r, 0x3004, 0, hrmTc1r, 0),
    HR_MODEL("tc1", tc1r, 0x13004, 0, hrmTc1r, 0),
    HR_MODEL("tc2c", tc2c, 0x83004, 0, hrmTc2c, 0),
    HR_MODEL("tc2r", tc2r, 0x3004, 0, hrmTc2r, 0),
    HR_MODEL("tc2", tc2r, 0x13004, 0, hrmTc2r, 0),
    HR_MODEL("thick", thick, 0x83004, 0, hrmThick, 0),
    HR_MODEL("tref", tref, 0x3004, 0, hrmTref, 0),
    HR_MODEL("w", mw, 0x13004, 0, hrmMw, 0),
    HR_MODEL("l", ml, 0x13004, 0, hrmMl, 0),
    HR_MODEL("kf", kf, 0x13004, 0, hrmKf, 0),
    HR_MODEL("af", af, 0x13004, 2, hrmAf, 0),
    HR_MODEL("lf", lf, 0x13004, 1, hrmLf, 0),
    HR_MODEL("wf", wf, 0x13004, 1, hrmWf, 0),
    HR_MODEL("ef", ef, 0x13004, 1, hrmEf, 0),
    HR_MODEL("acresmod", acresmod, 0x13004, 0, hrmAcresmod, 1),
    HR_MODEL("noiseresmod", noiseresmod, 0x13004, 0, hrmNoiseresmod, 1),
};

const char* const kTerminalNames[] = {"P", "N"};
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 0, kHrCurrentP, 1, 0, "N"}, {"N", 0, 0, kHrCurrentN, 1, 0, "P"}};
// The order must match the three values HRnoise writes: thermal, flicker, then their sum.
const char* const kNoiseNames[] = {"BTHERMAL", "Flicker", ""};
// Offsets from firstState: with firstState 10 the two charges lie in slots 10 and 13 of the six
// that assignStates reserves.
const std::int32_t kChargeStates[] = {0, 3};
const std::int32_t kChargeKinds[] = {0, 0};

// The outputs are written only when creation succeeds. The size is that of the whole resistor
// record, not just of the common DEVinstance part through which it is passed around.
int newInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  DEVinstance* instance = DEVinstance::create(circuit, model, name, sizeof(HspiceResinstance));
  if (!instance)
    return E_NOMEM;
  *out = instance;
  *size = static_cast<int>(sizeof(HspiceResinstance));
  return OK;
}

// Six double state slots in every precision: the device keeps double states.
int assignStates(Circuit*, DEVinstance* instance, int* nextState) {
  instance->firstState = *nextState;
  *nextState += 6;
  return OK;
}

} // namespace

// The record owns both expressions through raw pointers, so they are deleted while it still
// exists. A null pointer, as in a numeric resistor, is harmless to delete.
void HRfreeInstance(Circuit*, DEVinstance* instance) {
  delete hrInstance(instance).dcExpression;
  delete hrInstance(instance).acExpression;
  DEVinstance::destroy(instance);
}

void HRweight(Circuit*, DEVinstance* instance, double* out) {
  const HspiceResinstance& r = hrInstance(instance);
  *out = (r.dcExpression ? r.dcExpression->loadWeight() : 0.05) + (r.capacitance != 0 ? 0.1 : 0.0);
}

SPICEdev HspiceRes_dev;

namespace {

// The initialiser runs after HspiceRes_dev above is initialised and before loader_HspiceRes below,
// because objects of one source file are initialised in order of definition. Keep that order.
const bool kHspiceResFilled = [] {
  SPICEdev& d = HspiceRes_dev;
  d.name = "HspiceRes_old";
  d.description = "HspiceRes";
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = static_cast<int>(std::size(kInstanceParms));
  d.instanceParms = kInstanceParms;
  d.numModelParms = static_cast<int>(std::size(kModelParms));
  d.modelParms = kModelParms;
  d.DEVparam = HRparam;
  d.DEVmodParam = HRmodParam;
  d.DEVask = HRask;
  d.DEVmodAsk = HRmodAsk;
  d.DEVsetup = HRsetup;
  // One routine can serve both setup hooks because it deletes the expressions of an earlier run
  // before building new ones, and makes the bulk node only while bulkNode is 0.
  d.DEVsetup2 = HRsetup;
  d.DEVassignStates = assignStates;
  d.DEVbindMatrix = HRbindMatrix;
  d.DEVtemperature = HRtemperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = HRinstLoad;
  d.DEVacLoad = HRacLoad;
  d.DEVnoise = HRnoise;
  d.DEVtrunc = devif_Trunc;
  d.DEVnewInstance = newInstance;
  d.DEVfreeInstance = HRfreeInstance;
  d.DEVrenumberNodes = renumberThreeNodes;
  d.DEVweight = HRweight;
  d.instSize = sizeof(HspiceResinstance);
  d.modelSize = sizeof(HspiceResmodel);
  d.numTermInfo = 2;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 2;
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateKinds = kChargeKinds;
  d.numNoiseSources = 3;
  d.noiseSourceNames = kNoiseNames;
  return true;
}();

class DeviceLoader_HspiceRes : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry types(nullptr, "r", 2, 'R', nullptr, "8.0", 1, 0);
    installer.installDevice(&HspiceRes_dev, &types);
  }
};

DeviceLoader_HspiceRes loader_HspiceRes;

} // namespace
