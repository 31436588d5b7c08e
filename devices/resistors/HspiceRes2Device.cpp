// The level-2 resistor's parameter tables, its records with their parameter
// values and expressions, its descriptor and its loader (model type "R" at
// level 2, the level-2 resistor of a model without a version).
#include <cstddef>
#include <iterator>
#include <new>

#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/resistors/HspiceRes2.h"
#include "devices/resistors/ResistanceExpression.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/ParamRows.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Holds constant tables and one static device descriptor that the simulator's generic code reads.
// A row either addresses a field by its offset, or carries a kHr2 id that the device's own set and
// ask functions pick out. During static initialisation a lambda fills HspiceRes2_dev with the
// tables and the entry points for setup, load, AC and noise, and the loader object later passes
// that descriptor to an installer. Instance records are created through DEVinstance and completed
// here, because they own expressions and parameter values that need explicit construction and
// destruction.
constexpr int given(int index) { return paramFieldId(offsetof(HspiceRes2instance, given)) + index; }
// Rows that are second spellings of a parameter pass the same index, so "tc1" and "tc1r" both mark
// hr2mTc1r.
constexpr int modelGiven(int index) { return paramFieldId(offsetof(HspiceRes2model, given)) + index; }

// For a real instance value stored straight into its field. The keyword, the field and the given
// index must belong together: a wrong index would mark another parameter as given and change which
// default or temperature coefficient wins later.
#define HR2_FIELD(keyword, field, value, index)                                                                       \
  {                                                                                                                  \
    keyword, paramFieldId(offsetof(HspiceRes2instance, field)), 0x3004, "PT_UNKNOWN", realDefault(value),          \
        given(index), 0, 0, ""                                                                                       \
  }
// Takes the type word as an argument, unlike the instance macro, because the model rows differ in
// it.
#define HR2_MODEL(keyword, field, type, value, index)                                                                 \
  {                                                                                                                  \
    keyword, paramFieldId(offsetof(HspiceRes2model, field)), type, "PT_UNKNOWN", realDefault(value),               \
        modelGiven(index), 0, 0, ""                                                                                  \
  }
// A row for a computed result. It has no flag to mark, hence -1 as the given id, and its value
// comes from HR2ask.
#define HR2_ASK(keyword, id, unit) { keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, "" }

// "ac", "r" and "value" have ids instead of offsets because HR2param stores them as whole values
// that may be numbers or texts. "acres" repeats the id and the flag of "ac", so both spellings set
// acParam. "value_1" and "value_2" are the fallbacks for tc1 and tc2 in instanceDefaults.
const IFparamInfo kInstanceParms[] = {
    {"off", kHr2Off, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(hr2GivenOff), 0, 0, ""},
    {"$multiplier", kHr2Multiplier, 0x213004, "PT_NONE", realDefault(1), given(hr2GivenMultiplier), 0, 0, ""},
    {"c", paramFieldId(offsetof(HspiceRes2instance, c)), 0x83004, "PT_UNKNOWN", realDefault(0), given(hr2GivenC), 0, 0,
     ""},
    HR2_FIELD("dtemp", dtemp, 0, hr2GivenDtemp),
    HR2_FIELD("l", l, 0, hr2GivenL),
    HR2_FIELD("m", m, 1, hr2GivenM),
    HR2_FIELD("scale", scale, 1, hr2GivenScale),
    HR2_FIELD("tc1", tc1, 0, hr2GivenTc1),
    HR2_FIELD("tc2", tc2, 0, hr2GivenTc2),
    HR2_FIELD("value_1", value1, 0, hr2GivenValue1),
    HR2_FIELD("value_2", value2, 0, hr2GivenValue2),
    HR2_FIELD("w", w, 0, hr2GivenW),
    {"ac", kHr2Ac, 0x3084, "PT_UNKNOWN", realDefault(0), given(hr2GivenAc), 0, 0, ""},
    {"r", kHr2R, 0x3084, "PT_UNKNOWN", realDefault(0), given(hr2GivenR), 0, 0, ""},
    {"value", kHr2Value, 0x3084, "PT_UNKNOWN", realDefault(0), given(hr2GivenValue), 0, 0, ""},
    {"acres", kHr2Ac, 0x13084, "PT_UNKNOWN", realDefault(0), given(hr2GivenAc), 0, 0, ""},
    {"Power", kHr2Power, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    HR2_ASK("IP", kHr2CurrentP, "PT_AMP"),
    HR2_ASK("IN", kHr2CurrentN, "PT_AMP"),
    HR2_ASK("Cap2", kHr2Cap2, "PT_UNKNOWN"),
    HR2_ASK("Cap1", kHr2Cap1, "PT_UNKNOWN"),
    HR2_ASK("ResAC", kHr2ResAc, "PT_UNKNOWN"),
    HR2_ASK("Res", kHr2Res, "PT_UNKNOWN"),
};

// The last four rows are second spellings: "tc2", "tc1", "w" and "l" write tc2r, tc1r, mw and ml
// and share their given flags. The listed defaults of "dl" and "tref" do not last, because
// modelDefaults replaces them with dw and the nominal temperature when the model does not give
// them.
const IFparamInfo kModelParms[] = {
    HR2_MODEL("acresmod", acresmod, 0x3004, 0, hr2mAcresmod),
    HR2_MODEL("af", af, 0x83004, 2, hr2mAf),
    {"bulk", kHr2Bulk, 0x3020, "PT_UNKNOWN", IFparamDefault::ofInteger(0), modelGiven(hr2mBulk), 0, 0, ""},
    HR2_MODEL("cap", cap, 0x83004, 0, hr2mCap),
    HR2_MODEL("capsw", capsw, 0x83004, 0, hr2mCapsw),
    HR2_MODEL("cox", cox, 0x83004, 0, hr2mCox),
    HR2_MODEL("cratio", cratio, 0x83004, 0.5, hr2mCratio),
    HR2_MODEL("di", di, 0x83004, 0, hr2mDi),
    HR2_MODEL("dl", dl, 0x83004, 0, hr2mDl),
    HR2_MODEL("dlr", dlr, 0x3004, 0, hr2mDlr),
    HR2_MODEL("dw", dw, 0x3004, 0, hr2mDw),
    HR2_MODEL("ef", ef, 0x3004, 1, hr2mEf),
    HR2_MODEL("kf", kf, 0x83004, 0, hr2mKf),
    HR2_MODEL("lf", lf, 0x83004, 1, hr2mLf),
    HR2_MODEL("ml", ml, 0x3004, 0, hr2mMl),
    HR2_MODEL("mw", mw, 0x3004, 0, hr2mMw),
    HR2_MODEL("noise", noise, 0x83004, 1, hr2mNoise),
    HR2_MODEL("rac", rac, 0x3004, 0, hr2mRac),
    HR2_MODEL("res", res, 0x3004, 0, hr2mRes),
    HR2_MODEL("rsh", rsh, 0x3004, 0, hr2mRsh),
    HR2_MODEL("shrink", shrink, 0x3004, 1, hr2mShrink),
    HR2_MODEL("tc1c", tc1c, 0x83004, 0, hr2mTc1c),
    HR2_MODEL("tc1r", tc1r, 0x3004, 0, hr2mTc1r),
    HR2_MODEL("tc2c", tc2c, 0x83004, 0, hr2mTc2c),
    HR2_MODEL("tc2r", tc2r, 0x3004, 0, hr2mTc2r),
    HR2_MODEL("thick", thick, 0x83004, 0, hr2mThick),
    HR2_MODEL("tref", tref, 0x3004, 0, hr2mTref),
    HR2_MODEL("wf", wf, 0x83004, 1, hr2mWf),
    HR2_MODEL("tc2", tc2r, 0x13004, 0, hr2mTc2r),
    HR2_MODEL("tc1", tc1r, 0x13004, 0, hr2mTc1r),
    HR2_MODEL("w", mw, 0x13004, 0, hr2mMw),
    HR2_MODEL("l", ml, 0x13004, 0, hr2mMl),
};

// Only the two resistor ends are terminals. The bulk node, to which the load connects the
// capacitances, is not listed here.
const char* const kTerminalNames[] = {"P", "N"};
// Every current carries the ACI mark: kept by wildcards only with "allaci".
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 0, kHr2CurrentP, 1, 1, "N"}, {"N", 0, 0, kHr2CurrentN, 1, 1, "P"}};
// The order is the one in which HR2noise writes its results: flicker, thermal, then their sum.
const char* const kNoiseNames[] = {"fl", "BTHERMAL", ""};
// The charge of each end: doubles at 0 and 3, wider values at 0 and 6.
const std::int32_t kChargeStates[] = {0, 3};
// The narrow offsets doubled, 3 becoming 6. One table serves both the 80-bit and the binary128
// descriptor entries, so those two precisions must keep the same state layout.
const std::int32_t kWideChargeStates[] = {0, 6};
const std::int32_t kChargeKinds[] = {0, 0};
const DeviceAttribute kAttributes[] = {{"NAME", "HspiceRes"}, {"ALLACI", "TRUE"}, {"LEVEL", "2"}, {"LETTER", "R"}};

// The answer is derived from kAttributes, so editing an attribute there can change what the device
// reports here.
void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 1.0; }

} // namespace

// On failure neither out nor size is written; both are set only once the record is complete.
int HR2newInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  DEVinstance* instance = DEVinstance::create(circuit, model, name, sizeof(HspiceRes2instance));
  if (!instance)
    return E_NOMEM;
  HspiceRes2instance& r = hr2Instance(instance);
  // DEVinstance::create knows only a byte count, not the record's type, so the three value members
  // are constructed in place here. HR2param later assigns to them, which needs live objects.
  new (&r.acParam) IFparamValue;
  new (&r.rParam) IFparamValue;
  new (&r.valueParam) IFparamValue;
  *out = instance;
  *size = static_cast<int>(sizeof(HspiceRes2instance));
  return OK;
}

// The instance owns both expressions, which setupExpressions released into it. A resistor with
// plain numbers has null pointers there after setup, and deleting null does nothing.
void HR2freeInstance(Circuit*, DEVinstance* instance) {
  HspiceRes2instance& r = hr2Instance(instance);
  delete r.dcExpression;
  delete r.acExpression;
  // These calls pair with the placement news in HR2newInstance and must come before destroy, which
  // gives up the storage the values live in.
  r.acParam.~IFparamValue();
  r.rParam.~IFparamValue();
  r.valueParam.~IFparamValue();
  DEVinstance::destroy(instance);
}

// Defined above the lambda that fills it, so within this translation unit it is initialised first.
SPICEdev HspiceRes2_dev;

namespace {

// The lambda is called on the spot; the bool exists only to give static initialisation something
// to run. Keep it above loader_HspiceRes2, since objects of one translation unit are initialised
// in order of definition and the descriptor is then complete before the loader exists.
const bool kHspiceRes2Filled = [] {
  SPICEdev& d = HspiceRes2_dev;
  d.name = "HspiceRes";
  d.description = "HspiceRes2";
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = static_cast<int>(std::size(kInstanceParms));
  d.instanceParms = kInstanceParms;
  d.numModelParms = static_cast<int>(std::size(kModelParms));
  d.modelParms = kModelParms;
  d.DEVparam = HR2param;
  d.DEVmodParam = HR2modParam;
  d.DEVask = HR2ask;
  d.DEVmodAsk = HR2modAsk;
  d.DEVsetup = HR2setup;
  // The same function serves both set-up entries, so it has to cope with running again on the same
  // instances; setupExpressions deletes the earlier expressions for that reason.
  d.DEVsetup2 = HR2setup;
  d.DEVassignStates = HR2assignStates;
  d.DEVbindMatrix = HR2bindMatrix;
  d.DEVtemperature = HR2temperature;
  d.DEVgroupLoad = noGroupLoad;
  // The three load entries are instantiations of one template, so a change to the equations
  // reaches every precision.
  d.DEVinstLoad = HspiceRes2_instLoad;
  d.DEVinstLoadQuad = HspiceRes2_instLoadQuad;
  d.DEVinstLoadExt = HspiceRes2_instLoadExt;
  d.DEVacLoad = HR2acLoad;
  d.DEVnoise = HR2noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVnewInstance = HR2newInstance;
  d.DEVfreeInstance = HR2freeInstance;
  d.DEVrenumberNodes = renumberThreeNodes;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.instSize = sizeof(HspiceRes2instance);
  d.modelSize = sizeof(HspiceRes2model);
  d.numTermInfo = 2;
  d.termInfo = kTerminalInfo;
  // Written by hand, unlike the parameter counts: the two offset tables and the kinds table must
  // each keep this many entries.
  d.numChargeStates = 2;
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateOffsetsExt = kWideChargeStates;
  d.chargeStateOffsetsQuad = kWideChargeStates;
  d.chargeStateKinds = kChargeKinds;
  // Must agree with the length of kNoiseNames and with kNoiseOutputs in the noise code.
  d.numNoiseSources = 3;
  d.noiseSourceNames = kNoiseNames;
  return true;
}();

class DeviceLoader_HspiceRes2 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The entry is a local object that ends with this call, so the installer has to take what it
    // needs from it before returning.
    ModelTypeEntry types(nullptr, "R", 2, 'R', nullptr, nullptr, 0, 0);
    installer.installDevice(&HspiceRes2_dev, &types);
  }
};

DeviceLoader_HspiceRes2 loader_HspiceRes2;

} // namespace
