// The geometric diode's descriptor and its loader, which registers it under
// the model type "D" at level 3.
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/diode/Diode.h"
#include "devices/diode/Diode3.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/StateReservation.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Fills the device descriptor DIODE3_dev while static objects are initialized, then hands it to an
// installer. The tables here are what the descriptor's pointers refer to, so they have static
// storage and outlive each use of it. A DeviceLoader object passes the descriptor's address on
// together with a model type entry for "D" at level 3.
const char* const kTerminalNames[] = {"P", "N"};
// Each row gives the byte offset of the cached current inside DIODE3_instance and names the
// opposite terminal.
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 1, kDiode3CurrentP, 1, 0, "N"},
                                        {"N", 0, 1, kDiode3CurrentN, 1, 0, "P"}};
// The empty last name counts as an entry: numNoiseSources is 4, so both must change together.
const char* const kNoiseNames[] = {"1overf", "rs", "id", ""};
const std::int32_t kChargeStates[] = {kDiode3StateCharge};
const std::int32_t kChargeKinds[] = {0};
// WEIGHT repeats the number that weight() returns; keep the two equal.
const DeviceAttribute kAttributes[] = {
    {"NAME", "DIODE3"}, {"WEIGHT", "0.3"}, {"LETTER", "D"}, {"LEVEL", "3"}, {"MODELVERSION", "2.5"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.3; }

} // namespace

SPICEdev DIODE3_dev;

namespace {

// Runs after DIODE3_dev and before loader_DIODE3, because objects in one source file initialize in
// order of definition.
const bool kDiode3Filled = [] {
  SPICEdev& d = DIODE3_dev;
  d.name = "DIODE3";
  d.description = "DIODE3";
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kDiode3InstanceParmCount;
  d.instanceParms = kDiode3InstanceParms;
  d.numModelParms = kDiode3ModelParmCount;
  d.modelParms = kDiode3ModelParms;
  d.DEVparam = genericInstanceParam<DIODE3_instance>;
  d.DEVmodParam = genericModelParam;
  d.DEVask = DIODE3ask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = DIODE3setup;
  d.DEVsetup2 = DIODE3setup;
  d.DEVassignStates = assignFiveStates;
  d.DEVbindMatrix = DIODE3bindMatrix;
  d.DEVtemperature = DIODE3temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = DIODE3_instLoad;
  d.DEVinstLoadExt = DIODE3_instLoadExt;
  d.DEVinstLoadQuad = DIODE3_instLoadQuad;
  d.DEVacLoad = DIODE3acLoad;
  d.DEVnoise = DIODE3noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = DIODE3convTest;
  // Shared with DIODE1, whose record starts with the same node indices in the same order; keep
  // those leading fields aligned.
  d.DEVinternalNodeNames = DIODE1internalNodeNames;
  d.DEVinitialConditions = DIODE3initialConditions;
  d.DEVrenumberNodes = renumberThreeNodes;
  d.DEVprobeRegister = DIODE3probeRegister;
  d.DEVprobeWrite = DIODE3probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = DIODE3modelAudit;
  // Full record sizes, since diode3Instance() and diode3Model() cast base pointers to these types;
  // gen must stay the first member.
  d.instSize = sizeof(DIODE3_instance);
  d.modelSize = sizeof(DIODE3_model);
  d.numTermInfo = 2;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 1;
  // One table serves the three precisions because the charge starts at slot 2 in each; only its
  // width differs.
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateOffsetsExt = kChargeStates;
  d.chargeStateOffsetsQuad = kChargeStates;
  d.numNoiseSources = 4;
  d.noiseSourceNames = kNoiseNames;
  d.chargeStateKinds = kChargeKinds;
  return true;
}();

class DeviceLoader_DIODE3 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry level3(nullptr, "D", 3, 'D', nullptr, nullptr, 0, 0);
    installer.installDevice(&DIODE3_dev, &level3);
  }
};

DeviceLoader_DIODE3 loader_DIODE3;

} // namespace
