// The level-1 charge-model variant MOS1_DC_YC (model types "NMOS" and "PMOS"
// at level 31 only): the level-1 device whose gate charges come from a
// charge model partitioned between source and drain. Its parameter rows, the
// operations that differ from the level-1 device's, its descriptor and its
// loader.
#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/mos/MosStates.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos1/Mos1.h"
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
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS1_YC"}, {"WEIGHT", "0.17"},
                                       {"LETTER", "M"},       {"LEVEL", "1"},       {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.17; }

int setInstance(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  return mosSetInstance<MOS1_instance>(circuit, id, value, instance, select, kMos1ChargeModelIc);
}

// The variant's three charges; every other asked row as the level-1 row two
// below it.
int askInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select) {
  const Mos1Results<double>& r = mos1Instance(instance).r;
  switch (id) {
  case kMos1ChargeModelQbulk:
    value->setReal(r.qbulk);
    return OK;
  case kMos1ChargeModelQbulk + 1:
    value->setReal(r.qsource);
    return OK;
  case kMos1ChargeModelQbulk + 2:
    value->setReal(r.qdrain);
    return OK;
  default:
    break;
  }
  if (id >= kMos1Cdrain + kMos1ChargeModelShift && id <= kMos1VdsInternal + 6 + kMos1ChargeModelShift)
    return MOS1ask(circuit, instance, id - kMos1ChargeModelShift, value, select);
  return MOS1ask(circuit, instance, id, value, select);
}

int assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  assignMosStateBlock(circuit, instance, nextState, kMos1ChargeModelDoubleStates, kMos1ChargeModelWideStates);
  return 0;
}

} // namespace

SPICEdev MOS1_DC_YC_dev;

namespace {

const bool kChargeModelFilled = [] {
  SPICEdev& d = MOS1_DC_YC_dev;
  d.name = "MOS1_YC";
  d.description = "MOS1_DC_YC";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kMos1ChargeModelInstanceParmCount;
  d.instanceParms = kMos1ChargeModelInstanceParms;
  d.numModelParms = kMos1ChargeModelModelParmCount;
  d.modelParms = kMos1ChargeModelModelParms;
  d.DEVparam = setInstance;
  d.DEVmodParam = MOS1modelParam;
  d.DEVask = askInstance;
  d.DEVmodAsk = MOS1modelAsk;
  d.DEVsetup = MOS1setup;
  d.DEVsetup2 = MOS1setup;
  d.DEVassignStates = assignStates;
  d.DEVbindMatrix = MOS1bindMatrix;
  d.DEVtemperature = MOS1temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = MOS1_DC_YC_instLoad;
  d.DEVinstLoadQuad = MOS1_DC_YC_instLoadQuad;
  d.DEVinstLoadExt = MOS1_DC_YC_instLoadExt;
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

class DeviceLoader_MOS1_DC_YC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry pmos(nullptr, "PMOS", 31, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry nmos(&pmos, "NMOS", 31, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS1_DC_YC_dev, &nmos);
  }
};

DeviceLoader_MOS1_DC_YC loader_MOS1_DC_YC;

} // namespace
