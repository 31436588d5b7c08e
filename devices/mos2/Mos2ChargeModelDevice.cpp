// The level-2 charge-model variant MOS2_DC_YC (model types "NMOS" and "PMOS"
// at level 32): the level-2 device whose gate charges come from a charge
// model partitioned between source and drain. Its operations that differ from
// the level-2 device's, its descriptor and its loader.
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/mos/MosStates.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos2/Mos2.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const char* const kTerminalNames[] = {"D", "G", "S", "B"};
const IFterminalInfo kTerminalInfo[] = {{"D", 0, 1, kMos2CurrentD, 1, 0, nullptr},
                                        {"G", 0, 1, kMos2CurrentG, 1, 0, nullptr},
                                        {"S", 0, 1, kMos2CurrentS, 1, 0, nullptr},
                                        {"B", 0, 1, kMos2CurrentB, 1, 0, nullptr}};
const char* const kNoiseNames[] = {"fl", "id", "rb", "rg", "rs", "rd", ""};
const std::int32_t kChargeStates[] = {kMos2StateGdCharge, kMos2StateGsCharge, kMos2StateGbCharge};
const std::int32_t kChargeStatesWide[] = {6, 12, 18};
const std::int32_t kChargeKinds[] = {0, 0, 0};
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS2_YC"}, {"WEIGHT", "0.3"},
                                       {"LETTER", "M"},       {"LEVEL", "2"},       {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.3; }

int setInstance(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return mosSetInstance<MOS2_instance>(circuit, id, value, instance, select, kMos2ChargeModelIc);
}

int askInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos2AskInstance(circuit, instance, id, value, true);
}

int assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  assignMosStateBlock(circuit, instance, nextState, kMos2ChargeModelDoubleStates, kMos2ChargeModelWideStates);
  return 0;
}

} // namespace

SPICEdev MOS2_DC_YC_dev;

namespace {

const bool kChargeModelFilled = [] {
  SPICEdev& d = MOS2_DC_YC_dev;
  d.name = "MOS2_YC";
  d.description = "MOS2_DC_YC";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kMos2ChargeModelInstanceParmCount;
  d.instanceParms = kMos2ChargeModelInstanceParms;
  d.numModelParms = kMos2ChargeModelModelParmCount;
  d.modelParms = kMos2ChargeModelModelParms;
  d.DEVparam = setInstance;
  d.DEVmodParam = MOS2modelParam;
  d.DEVask = askInstance;
  d.DEVmodAsk = MOS2modelAsk;
  d.DEVsetup = MOS2setup;
  d.DEVsetup2 = MOS2setup;
  d.DEVassignStates = assignStates;
  d.DEVbindMatrix = mos2ChargeModelBindMatrix;
  d.DEVtemperature = MOS2temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = MOS2_DC_YC_instLoad;
  d.DEVinstLoadQuad = MOS2_DC_YC_instLoadQuad;
  d.DEVinstLoadExt = MOS2_DC_YC_instLoadExt;
  d.DEVacLoad = MOS2acLoad;
  d.DEVnoise = MOS2noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = MOS2convTest;
  d.DEVinternalNodeNames = mosConvNames;
  d.DEVinitialConditions = MOS2initialConditions;
  d.DEVrenumberNodes = renumberEightNodes;
  d.DEVprobeRegister = MOS2probeRegister;
  d.DEVprobeWrite = MOS2probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = MOS2modelAudit;
  d.instSize = sizeof(MOS2_instance);
  d.modelSize = sizeof(MOS2_model);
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

class DeviceLoader_MOS2_DC_YC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry p(nullptr, "PMOS", 32, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry n(&p, "NMOS", 32, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS2_DC_YC_dev, &n);
  }
};

DeviceLoader_MOS2_DC_YC loader_MOS2_DC_YC;

} // namespace
