// The switch's parameter tables, its descriptor and its loader, which
// registers it under the model types "VSWITCH" and "SW".
#include <cstddef>
#include <iterator>

#include "kernel/device/ModelTypeEntry.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/ParamRows.h"
#include "devices/switch/Switch.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Ties the switch's keywords to fields of its model and instance records, and gathers these tables
// with the set-up, load, query, noise and probe functions in one descriptor. The given helpers add
// an enum index to the id of a byte array, which gives a parameter its own given byte. Static
// objects here are built from top to bottom: the descriptor is filled first, then the loader that
// hands it to the installer is created.
constexpr int given(int index) { return paramFieldId(offsetof(SwitchInstance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(SwitchModel, given)) + index; }

#define SW_FIELD(field) paramFieldId(offsetof(SwitchInstance, field))
#define SW_MODEL_ROW(keyword, field, value, index, low, high)                                                         \
  {                                                                                                                  \
    keyword, paramFieldId(offsetof(SwitchModel, field)), 0x3004, "PT_UNKNOWN", realDefault(value), modelGiven(index), \
        low, high, ""                                                                                                \
  }

} // namespace

// The load multiplies "m" into the stored conductance and current, but applies the instance's
// multiplier only when it writes to the matrix and right-hand side: with G = 1, m = 2 and a
// multiplier of 3, the record holds 2 and the matrix receives 6. The readback rows have no given
// byte, hence -1.
const IFparamInfo kSwitchInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(swGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(swGivenMultiplier), 0, 0, ""},
    {"ic", SW_FIELD(ic), 0x3004, "PT_UNKNOWN", realDefault(0), given(swGivenIc), 0, 0, ""},
    {"m", SW_FIELD(m), 0x3004, "PT_UNKNOWN", realDefault(1), given(swGivenM), 0, 0, ""},
    {"Power", kSwitchParamPower, 0x1004, "PT_WATT", realDefault(0), -1, 0, 0, ""},
    {"IP", kSwitchCurrentP, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"IN", kSwitchCurrentN, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"ICP", kSwitchCurrentCP, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"ICN", kSwitchCurrentCN, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
};
// Counted here because the header declares the array without a size.
const int kSwitchInstanceParmCount = static_cast<int>(std::size(kSwitchInstanceParms));

const IFparamInfo kSwitchModelParms[] = {
    SW_MODEL_ROW("gin", gin, 0, swGivenGin, 0, 0),
    SW_MODEL_ROW("limit", limit, 1.0, swGivenLimit, 0, 0),
    SW_MODEL_ROW("mode", mode, 2.0, swGivenMode, 0, 2),
    SW_MODEL_ROW("roff", roff, 0, swGivenRoff, 0, 1e30),
    SW_MODEL_ROW("ron", ron, 1.0, swGivenRon, 0, 1e30),
    SW_MODEL_ROW("td", td, 0, swGivenTd, 0, 0),
    SW_MODEL_ROW("td_off", tdOff, 0, swGivenTdOff, 0, 0),
    SW_MODEL_ROW("td_on", tdOn, 0, swGivenTdOn, 0, 0),
    SW_MODEL_ROW("timetol", timetol, 1e-11, swGivenTimetol, 1e-15, 1e30),
    SW_MODEL_ROW("toff", toff, 1e-9, swGivenToff, 0, 1e30),
    SW_MODEL_ROW("ton", ton, 1e-9, swGivenTon, 0, 1e30),
    SW_MODEL_ROW("vh", vh, 0, swGivenVh, 0, 1e30),
    SW_MODEL_ROW("voff", voff, 0, swGivenVoff, 0, 0),
    SW_MODEL_ROW("von", von, 1.0, swGivenVon, 0, 0),
    SW_MODEL_ROW("vt", vt, 0.5, swGivenVt, 0, 0),
};
const int kSwitchModelParmCount = static_cast<int>(std::size(kSwitchModelParms));

namespace {

const char* const kTerminalNames[] = {"P", "N", "CP", "CN"};
// Every current carries the ACI mark: kept by wildcards only with "allaci".
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 1, kSwitchCurrentP, 1, 1, "N"},
                                        {"N", 0, 1, kSwitchCurrentN, 1, 1, "P"},
                                        {"CP", 0, 1, kSwitchCurrentCP, 1, 1, "CN"},
                                        {"CN", 0, 1, kSwitchCurrentCN, 1, 1, "CP"}};
const char* const kNoiseNames[] = {"BSWITCHNOISE", ""};
// The weight also stands as a number in weight(), so both must change together.
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "Switch"}, {"ALLACI", "TRUE"}, {"WEIGHT", "0.07"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.07; }

} // namespace

SPICEdev Switch_DC_dev;

namespace {

// The bool exists only so that its initialiser fills the descriptor during static initialisation.
const bool kSwitchFilled = [] {
  SPICEdev& d = Switch_DC_dev;
  d.name = "Switch";
  d.description = "Switch_DC";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kSwitchInstanceParmCount;
  d.instanceParms = kSwitchInstanceParms;
  d.numModelParms = kSwitchModelParmCount;
  d.modelParms = kSwitchModelParms;
  d.DEVparam = genericInstanceParam<SwitchInstance>;
  d.DEVmodParam = genericModelParam;
  d.DEVask = SWITCHask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = SWITCHsetup;
  d.DEVsetup2 = SWITCHsetup;
  d.DEVassignStates = SWITCHassignStates;
  d.DEVbindMatrix = SWITCHbindMatrix;
  d.DEVtemperature = SWITCHtemperature;
  d.DEVgroupLoad = noGroupLoad;
  // The three load entries share the template loadSwitch. The double and 80-bit loads both add
  // into Real80 cells, while the binary128 load has its own cells and vectors.
  d.DEVinstLoad = Switch_DC_instLoad;
  d.DEVinstLoadQuad = Switch_DC_instLoadQuad;
  d.DEVinstLoadExt = Switch_DC_instLoadExt;
  d.DEVacLoad = SWITCHacLoad;
  d.DEVnoise = SWITCHnoise;
  d.DEVconvTest = SWITCHconvTest;
  d.DEVinternalNodeNames = SWITCHinternalNodeNames;
  d.DEVrenumberNodes = renumberFourNodes;
  d.DEVprobeRegister = SWITCHprobeRegister;
  d.DEVprobeWrite = SWITCHprobeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = SWITCHmodelAudit;
  // Base pointers are cast to the full records, so these sizes must cover SwitchInstance and
  // SwitchModel, not just their gen member.
  d.instSize = sizeof(SwitchInstance);
  d.modelSize = sizeof(SwitchModel);
  d.numTermInfo = 4;
  d.termInfo = kTerminalInfo;
  // The count includes the empty second name.
  d.numNoiseSources = 2;
  d.noiseSourceNames = kNoiseNames;
  return true;
}();

class DeviceLoader_Switch_DC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The entries are chained through a pointer to sw, so sw must come first; both are locals and
    // end when install returns.
    ModelTypeEntry sw(nullptr, "SW", 0, 'S', nullptr, "8", 0, 0);
    ModelTypeEntry vswitch(&sw, "VSWITCH", 0, 'S', nullptr, "8", 0, 0);
    installer.installDevice(&Switch_DC_dev, &vswitch);
  }
};

// Must stay below kSwitchFilled, so that the descriptor is complete before this constructor runs.
DeviceLoader_Switch_DC loader_Switch_DC;

} // namespace
