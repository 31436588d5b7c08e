// The level-3 charge-model variant MOS3_DC_YC (model types "NMOS" and "PMOS"
// at level 33): the level-3 device whose gate charges come from a charge
// model partitioned between source and drain. Its operations that differ from
// the level-3 device's, its descriptor and its loader.
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/mos/MosSeriesSetup.h"
#include "devices/mos/MosStates.h"
#include "devices/mos3/Mos3.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const char* const kTerminalNames[] = {"D", "G", "S", "B"};
const IFterminalInfo kTerminalInfo[] = {{"D", 0, 1, kMos3CurrentD, 1, 0, nullptr},
                                        {"G", 0, 1, kMos3CurrentG, 1, 0, nullptr},
                                        {"S", 0, 1, kMos3CurrentS, 1, 0, nullptr},
                                        {"B", 0, 1, kMos3CurrentB, 1, 0, nullptr}};
const char* const kNoiseNames[] = {"fl", "id", "rb", "rg", "rs", "rd", ""};
const std::int32_t kChargeStates[] = {kMos3StateGdCharge, kMos3StateGsCharge, kMos3StateGbCharge};
const std::int32_t kChargeStatesWide[] = {6, 12, 18};
const std::int32_t kChargeKinds[] = {0, 0, 0};
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS3_YC"}, {"WEIGHT", "0.3"},
                                       {"LETTER", "M"},       {"LEVEL", "33"},      {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.3; }

int setInstance(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return mosSetInstance<MOS3_instance>(circuit, id, value, instance, select, kMos3ChargeModelIc);
}

int askInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos3AskInstance(circuit, instance, id, value, true);
}

int assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  assignMosStateBlock(circuit, instance, nextState, kMos3ChargeModelDoubleStates, kMos3ChargeModelWideStates);
  return 0;
}

} // namespace

SPICEdev MOS3_DC_YC_dev;

namespace {

const bool kChargeModelFilled = [] {
  SPICEdev& d = MOS3_DC_YC_dev;
  d.name = "MOS3_YC";
  d.description = "MOS3_DC_YC";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kMos3ChargeModelInstanceParmCount;
  d.instanceParms = kMos3ChargeModelInstanceParms;
  d.numModelParms = kMos3ModelParmCount;
  d.modelParms = kMos3ModelParms;
  d.DEVparam = setInstance;
  d.DEVmodParam = MOS3modelParam;
  d.DEVask = askInstance;
  d.DEVmodAsk = MOS3modelAsk;
  d.DEVsetup = MOS3setup;
  d.DEVsetup2 = MOS3setup;
  d.DEVassignStates = assignStates;
  d.DEVbindMatrix = mos3ChargeModelBindMatrix;
  d.DEVtemperature = MOS3temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = MOS3_DC_YC_instLoad;
  d.DEVinstLoadQuad = MOS3_DC_YC_instLoadQuad;
  d.DEVinstLoadExt = MOS3_DC_YC_instLoadExt;
  d.DEVacLoad = MOS3acLoad;
  d.DEVnoise = MOS3noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = MOS3convTest;
  d.DEVinternalNodeNames = mosConvNames;
  d.DEVinitialConditions = MOS3initialConditions;
  d.DEVrenumberNodes = renumberEightNodes;
  d.DEVprobeRegister = MOS3probeRegister;
  d.DEVprobeWrite = MOS3probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = MOS3modelAudit;
  d.instSize = sizeof(MOS3_instance);
  d.modelSize = sizeof(MOS3_model);
  d.numTermInfo = 4;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 3;
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateOffsetsExt = kChargeStatesWide;
  d.chargeStateOffsetsQuad = kChargeStatesWide;
  d.numNoiseSources = 7;
  d.noiseSourceNames = kNoiseNames;
  d.chargeStateKinds = kChargeKinds;
  return true;
}();

class DeviceLoader_MOS3_DC_YC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry p(nullptr, "PMOS", 33, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry n(&p, "NMOS", 33, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS3_DC_YC_dev, &n);
  }
};

DeviceLoader_MOS3_DC_YC loader_MOS3_DC_YC;

} // namespace
