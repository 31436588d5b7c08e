// The JFET's descriptor and its loader, which registers it under the model
// types "NJF" and "PJF" without a level and at level 1.
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/jfet/Jfet.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Fills the descriptor JFET2_dev with the JFET's tables, counts and entry points, and offers it to
// the host through a loader object. Static initialisation does the setup in the order of the
// definitions here, so the descriptor is complete before loader_JFET2 is constructed. When install
// is called, the loader passes on the descriptor's address with a chain of model type entries.
const char* const kTerminalNames[] = {"D", "G", "S"};
const IFterminalInfo kTerminalInfo[] = {{"D", 0, 1, kJfetCurrentD, 1, 0, nullptr},
                                        {"G", 0, 1, kJfetCurrentG, 1, 0, nullptr},
                                        {"S", 0, 1, kJfetCurrentS, 1, 0, nullptr}};
const char* const kNoiseNames[] = {"1overf", "id", "rd", "rs", ""};
// Only the Qgs offset differs between the two layouts. Each table must name the slots that
// loadJfet writes at the same precision.
const std::int32_t kChargeStatesDouble[] = {kJfetStateQgd, kJfetStateQgsDouble};
const std::int32_t kChargeStatesWide[] = {kJfetStateQgd, kJfetStateQgsWide};
const std::int32_t kChargeKinds[] = {0, 0};
const DeviceAttribute kAttributes[] = {{"WEIGHT", "0.2"}, {"MODELVERSION", "1.10"}, {"LETTER", "J"},
                                       {"LEVEL", "1"},    {"PTYPE", "PJF"},         {"NTYPE", "NJF"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
// The same 0.2 stands as text under "WEIGHT" in kAttributes, so the two have to change together.
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.2; }

} // namespace

SPICEdev JFET2_dev;

namespace {

// The constant exists for the side effect of its initialiser, which must stay below JFET2_dev so
// that the descriptor is constructed before it is filled.
const bool kJfetFilled = [] {
  SPICEdev& d = JFET2_dev;
  d.name = "JFET2";
  d.description = "JFET2";
  d.terms = 3;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kJfetInstanceParmCount;
  d.instanceParms = kJfetInstanceParms;
  d.numModelParms = kJfetModelParmCount;
  d.modelParms = kJfetModelParms;
  d.DEVparam = JFET2param;
  d.DEVmodParam = JFET2modParam;
  d.DEVask = JFET2ask;
  d.DEVmodAsk = JFET2modAsk;
  d.DEVsetup = JFET2setup;
  d.DEVsetup2 = JFET2setup;
  d.DEVassignStates = JFET2assignStates;
  d.DEVbindMatrix = JFET2bindMatrix;
  d.DEVtemperature = JFET2temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = JFET2_instLoad;
  d.DEVinstLoadExt = JFET2_instLoadExt;
  d.DEVinstLoadQuad = JFET2_instLoadQuad;
  d.DEVacLoad = JFET2acLoad;
  d.DEVnoise = JFET2noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = JFET2convTest;
  d.DEVinternalNodeNames = JFET2internalNodeNames;
  d.DEVinitialConditions = JFET2initialConditions;
  d.DEVrenumberNodes = JFET2renumberNodes;
  d.DEVprobeRegister = JFET2probeRegister;
  d.DEVprobeWrite = JFET2probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = JFET2modelAudit;
  d.instSize = sizeof(JFET2_instance);
  d.modelSize = sizeof(JFET2_model);
  // Like terms, numChargeStates and numNoiseSources, this count is written by hand and must follow
  // the length of its table.
  d.numTermInfo = 3;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 2;
  d.chargeStateOffsets = kChargeStatesDouble;
  d.chargeStateOffsetsExt = kChargeStatesWide;
  d.chargeStateOffsetsQuad = kChargeStatesWide;
  d.numNoiseSources = 5;
  d.noiseSourceNames = kNoiseNames;
  d.chargeStateKinds = kChargeKinds;
  return true;
}();

class DeviceLoader_JFET2 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // Built from the tail up, because each entry takes the address of the one after it: the chain
    // reads NJF 0, PJF 0, NJF 1, PJF 1. The entries are locals, so their addresses end with this
    // call.
    ModelTypeEntry pLevel1(nullptr, "PJF", 1, 'J', nullptr, "8", 0, 0);
    ModelTypeEntry nLevel1(&pLevel1, "NJF", 1, 'J', nullptr, "8", 0, 0);
    ModelTypeEntry pLevel0(&nLevel1, "PJF", 0, 'J', nullptr, nullptr, 0, 0);
    ModelTypeEntry nLevel0(&pLevel0, "NJF", 0, 'J', nullptr, nullptr, 0, 0);
    installer.installDevice(&JFET2_dev, &nLevel0);
  }
};

DeviceLoader_JFET2 loader_JFET2;

} // namespace
