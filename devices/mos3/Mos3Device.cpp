// The level-3 MOSFET's descriptor and its loader, which registers it under the
// model types "NMOS" and "PMOS" at level 3.
#include "kernel/device/ModelTypeEntry.h"
#include "devices/mos/MosDescriptor.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/mos/MosSeriesSetup.h"
#include "devices/mos3/Mos3.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Level, type names and weight are given again in code below, as numbers or constructor arguments,
// so the copies have to be changed together.
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS3"},   {"WEIGHT", "0.3"},
                                       {"LETTER", "M"},       {"LEVEL", "3"},     {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.3; }

} // namespace

SPICEdev MOS3_DC_dev;

// The level's noise outputs, in the order its noise operation forms them.
const char* const kMos3NoiseNames[] = {"fl", "id", "rb", "rg", "rs", "rd", ""};
// The entries are positional and must keep the member order of MosLevelOperations. constinit
// forces initialisation at compile time, so the charge-model variant can read the table from its
// own static initialiser, whichever source file is initialised first.
constinit const MosLevelOperations kMos3Operations = {
    mosModelParam<MOS3_model>, mosModelAsk<MOS3_model>,       MOS3setup,         MOS3temperature,
    MOS3acLoad,             MOS3noise,          MOS3convTest,      MOS3initialConditions,
    MOS3probeRegister,      MOS3probeWrite,     MOS3modelAudit,    kMos3NoiseNames};

namespace {

// Runs once before the loader object below is constructed, since both are initialised in order of
// definition. The bool itself carries no information.
const bool kMos3Filled = [] {
  SPICEdev& d = MOS3_DC_dev;
  fillMosDescriptor<MOS3_instance, MOS3_model>(d, kMos3Operations);
  d.name = "MOS3";
  d.description = "MOS3_DC";
  d.numInstanceParms = kMos3InstanceParmCount;
  d.instanceParms = kMos3InstanceParms;
  d.numModelParms = kMos3ModelParmCount;
  d.modelParms = kMos3ModelParms;
  // The instance parameter table and the kMos3Ic argument belong together: the charge-model
  // variant replaces both with its own.
  d.DEVparam = mosInstanceParam<MOS3_instance, kMos3Ic>;
  d.DEVask = MOS3ask;
  d.DEVbindMatrix = MOS3bindMatrix;
  // One load entry for each arithmetic precision: double, binary128 and 80-bit.
  d.DEVinstLoad = MOS3_DC_instLoad;
  d.DEVinstLoadQuad = MOS3_DC_instLoadQuad;
  d.DEVinstLoadExt = MOS3_DC_instLoadExt;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  return true;
}();

class DeviceLoader_MOS3_DC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The P entry must be built first because the N entry points to it. Passing &n then gives the
    // installer the whole chain.
    ModelTypeEntry p(nullptr, "PMOS", 3, 'M', nullptr, "8", 0, 0);
    ModelTypeEntry n(&p, "NMOS", 3, 'M', nullptr, "8", 0, 0);
    installer.installDevice(&MOS3_DC_dev, &n);
  }
};

DeviceLoader_MOS3_DC loader_MOS3_DC;

} // namespace
