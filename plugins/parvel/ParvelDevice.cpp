// The Parvel diode's descriptor and its loader, which installs it under the
// model type "srdio" with the letter D.
#include "plugins/client/HostForwarders.h"
#include "plugins/client/PluginAttributes.h"
#include "plugins/client/PluginInstall.h"
#include "plugins/parvel/Parvel.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Gathers the diode's functions, parameter tables, record sizes and terminal data in one
// descriptor and hands it to the host's installer. The constructor fills the descriptor during
// static initialization, and the loader object defined after it passes its address on when the
// host asks for installation. Both objects are static, so that address stays valid while the
// plug-in is loaded.
const char* const kTerminalNames[] = {"P", "N"};
// The offsets of the cached currents double as the ids that PARVELask catches, so a current asked
// for by this number is computed before it is returned.
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 0, kParvelCurrentP, 1, 1, nullptr},
                                        {"N", 0, 0, kParvelCurrentN, 1, 1, nullptr}};
// Where the two integrated charges start in an instance's state block; these must match the slots
// the load writes.
const std::int32_t kChargeStates[] = {kParvelStateMovingCharge, kParvelStateDepletionDouble};
const std::int32_t kChargeStatesWide[] = {kParvelStateMovingCharge, kParvelStateDepletionWide};
const PluginAttribute kAttributes[] = {{"WEIGHT", "0.15"}, {"MODELVERSION", "1.00"}, {"LETTER", "D"}, {"NTYPE", "srdio"}};

int noGroupLoad(DEVmodel*, Circuit*, DEVmodel**) { return 0; }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.15; }
void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { pluginCapabilities(kAttributes, out); }

struct PARVEL_dev : SPICEdev {
  PARVEL_dev() {
    name = "PARVEL";
    description = "PARVEL";
    terms = 2;
    termNames = kTerminalNames;
    // The count is a constant initialized at compile time, so it is ready here whatever the order
    // of static initialization between files.
    numInstanceParms = kParvelInstanceParmCount;
    instanceParms = kParvelInstanceParms;
    numModelParms = kParvelModelParmCount;
    modelParms = kParvelModelParms;
    DEVparam = PARVELparam;
    DEVmodParam = PARVELmodParam;
    DEVask = PARVELask;
    DEVmodAsk = PARVELmodAsk;
    DEVsetup = PARVELsetup;
    // One function serves both setup hooks; it tests for nodes that already exist, so a second
    // call does not make them again.
    DEVsetup2 = PARVELsetup;
    DEVassignStates = PARVELassignStates;
    DEVbindMatrix = PARVELbindMatrix;
    DEVtemperature = PARVELtemperature;
    DEVgroupLoad = noGroupLoad;
    DEVinstLoad = PARVEL_instLoad;
    DEVinstLoadExt = PARVEL_instLoadExt;
    DEVinstLoadQuad = PARVEL_instLoadQuad;
    DEVacLoad = PARVELacLoad;
    DEVtrunc = devif_Trunc;
    DEVtruncExt = devif_TruncExt;
    DEVtruncQuad = devif_TruncQuad;
    DEVconvTest = PARVELconvTest;
    DEVinternalNodeNames = PARVELinternalNodeNames;
    DEVrenumberNodes = PARVELrenumberNodes;
    DEVprobeRegister = PARVELprobeRegister;
    DEVprobeWrite = PARVELprobeWrite;
    DEVweight = weight;
    DEVcapabilities = capabilities;
    instSize = sizeof(PARVEL_instance);
    modelSize = sizeof(PARVEL_model);
    numTermInfo = 2;
    termInfo = kTerminalInfo;
    numChargeStates = 2;
    chargeStateOffsets = kChargeStates;
    chargeStateOffsetsExt = kChargeStatesWide;
    chargeStateOffsetsQuad = kChargeStatesWide;
  }
};

PARVEL_dev parvelDevice;

class DeviceLoader_PARVEL : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override { installPluginDevice(installer, parvelDevice, "srdio", 'D'); }
};

DeviceLoader_PARVEL parvelLoader;

} // namespace
