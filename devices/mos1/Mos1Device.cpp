// The level-1 MOSFET's descriptor and its loader, which registers it under the
// model types "NMOS" and "PMOS" at level 0 (model lines without a level) and
// level 1.
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/mos/MosStates.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos1/Mos1.h"
#include "devices/partition/RunLoads.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const char* const kTerminalNames[] = {"D", "G", "S", "B"};
const IFterminalInfo kTerminalInfo[] = {{"D", 0, 1, kMos1CurrentD, 1, 0, nullptr},
                                        {"G", 0, 1, kMos1CurrentG, 1, 0, nullptr},
                                        {"S", 0, 1, kMos1CurrentS, 1, 0, nullptr},
                                        {"B", 0, 1, kMos1CurrentB, 1, 0, nullptr}};
const char* const kNoiseNames[] = {"fl", "rb", "rg", "id", "rs", "rd", ""};
const std::int32_t kChargeStates[] = {kMos1StateGdCharge, kMos1StateGsCharge, kMos1StateGbCharge};
const std::int32_t kChargeStatesWide[] = {6, 12, 18};
const std::int32_t kChargeKinds[] = {0, 0, 0};
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS1"},   {"WEIGHT", "0.17"},
                                       {"LETTER", "M"},       {"LEVEL", "1"},     {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.17; }

} // namespace

SPICEdev MOS1_DC_dev;

namespace {

const bool kMos1Filled = [] {
  SPICEdev& d = MOS1_DC_dev;
  d.name = "MOS1";
  d.description = "MOS1_DC";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kMos1InstanceParmCount;
  d.instanceParms = kMos1InstanceParms;
  d.numModelParms = kMos1ModelParmCount;
  d.modelParms = kMos1ModelParms;
  d.DEVparam = MOS1param;
  d.DEVmodParam = MOS1modelParam;
  d.DEVask = MOS1ask;
  d.DEVmodAsk = MOS1modelAsk;
  d.DEVsetup = MOS1setup;
  d.DEVsetup2 = MOS1setup;
  d.DEVassignStates = MOSassignStates;
  d.DEVbindMatrix = MOS1bindMatrix;
  d.DEVtemperature = MOS1temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = MOS1_DC_instLoad;
  d.DEVinstLoadQuad = MOS1_DC_instLoadQuad;
  d.DEVinstLoadExt = MOS1_DC_instLoadExt;
  registerRunLoad(MOS1_DC_instLoad, MOS1_DC_runLoad);
  registerRunLoad(MOS1_DC_instLoadExt, MOS1_DC_runLoadExt);
  registerRunLoad(MOS1_DC_instLoadQuad, MOS1_DC_runLoadQuad);
  d.DEVacLoad = MOS1acLoad;
  d.DEVnoise = MOS1noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = MOS1convTest;
  d.DEVinternalNodeNames = mosConvNames;
  d.DEVinitialConditions = MOS1initialConditions;
  d.DEVrenumberNodes = renumberEightNodes;
  d.DEVprobeRegister = MOS1probeRegister;
  d.DEVprobeWrite = MOS1probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = MOS1modelAudit;
  d.instSize = sizeof(MOS1_instance);
  d.modelSize = sizeof(MOS1_model);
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

class DeviceLoader_MOS1_DC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry p1(nullptr, "PMOS", 1, 'M', nullptr, "8", 0, 0);
    ModelTypeEntry n1(&p1, "NMOS", 1, 'M', nullptr, "8", 0, 0);
    ModelTypeEntry p0(&n1, "PMOS", 0, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry n0(&p0, "NMOS", 0, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS1_DC_dev, &n0);
  }
};

DeviceLoader_MOS1_DC loader_MOS1_DC;

} // namespace
