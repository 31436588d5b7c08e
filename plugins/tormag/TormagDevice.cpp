// The Tormag winding's descriptor and its loader, which installs it under the
// model type "Tormag" with the letter L.
#include "plugins/client/HostForwarders.h"
#include "plugins/client/PluginAttributes.h"
#include "plugins/client/PluginInstall.h"
#include "plugins/tormag/Tormag.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const char* const kTerminalNames[] = {"P", "N"};
// The kTormagCurrentP and kTormagCurrentN in these rows are byte offsets into the instance and
// also the ids of the "IP" and "IN" parameters, which TormagAsk intercepts.
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 1, kTormagCurrentP, 1, 1, "N"}, {"N", 0, 0, kTormagCurrentN, 1, 1, "P"}};
// The slot loadTormag integrates, counted from the instance's first state. It must equal
// TormagVectors::fluxSlot: 3 for double, 4 for both wide precisions.
const std::int32_t kChargeStates[] = {kTormagStateFluxDouble};
const std::int32_t kChargeStatesWide[] = {kTormagStateFluxWide};
const PluginAttribute kAttributes[] = {{"WEIGHT", "0.15"}, {"LETTER", "L"}, {"MODELVERSION", "1.01"}};

int noGroupLoad(DEVmodel*, Circuit*, DEVmodel**) { return 0; }
// The same figure as the WEIGHT attribute above; change the two together.
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.15; }
void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { pluginCapabilities(kAttributes, out); }

// Fills the host's function table once, at construction. One TormagSetup serves both setup
// entries, and the group load does nothing, so stamping is left to the three per-instance loads,
// one for each precision.
struct Tormag_dev : SPICEdev {
  Tormag_dev() {
    name = "Tormag";
    description = "Tormag";
    terms = 2;
    termNames = kTerminalNames;
    // The parameter counts are constant expressions in their own source file, so they already hold
    // their values when this constructor runs during static initialisation.
    numInstanceParms = kTormagInstanceParmCount;
    instanceParms = kTormagInstanceParms;
    numModelParms = kTormagModelParmCount;
    modelParms = kTormagModelParms;
    DEVparam = TormagParam;
    DEVmodParam = TormagModParam;
    DEVask = TormagAsk;
    DEVmodAsk = TormagModAsk;
    DEVsetup = TormagSetup;
    DEVsetup2 = TormagSetup;
    DEVassignStates = TormagAssignStates;
    DEVbindMatrix = TormagBindMatrix;
    DEVtemperature = TormagTemperature;
    DEVgroupLoad = noGroupLoad;
    DEVinstLoad = Tormag_instLoad;
    DEVinstLoadExt = Tormag_instLoadExt;
    DEVinstLoadQuad = Tormag_instLoadQuad;
    DEVacLoad = TormagAcLoad;
    DEVtrunc = devif_Trunc;
    DEVtruncExt = devif_TruncExt;
    DEVtruncQuad = devif_TruncQuad;
    DEVconvTest = TormagConvTest;
    DEVinternalNodeNames = TormagInternalNodeNames;
    DEVrenumberNodes = TormagRenumberNodes;
    DEVprobeRegister = TormagProbeRegister;
    DEVprobeWrite = TormagProbeWrite;
    DEVweight = weight;
    DEVcapabilities = capabilities;
    // tormagInstance and tormagModel cast the base records to these larger types, so the sizes
    // must cover the whole structs.
    instSize = sizeof(Tormag_instance);
    modelSize = sizeof(Tormag_model);
    numTermInfo = 2;
    termInfo = kTerminalInfo;
    numChargeStates = 1;
    chargeStateOffsets = kChargeStates;
    chargeStateOffsetsExt = kChargeStatesWide;
    chargeStateOffsetsQuad = kChargeStatesWide;
  }
};

// Defined before tormagLoader, so the table is filled before the loader object is constructed.
Tormag_dev tormagDevice;

class DeviceLoader_Tormag : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override { installPluginDevice(installer, tormagDevice, "Tormag", 'L'); }
};

DeviceLoader_Tormag tormagLoader;

} // namespace
