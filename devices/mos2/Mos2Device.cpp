// The level-2 MOSFET's descriptor and its loader, which registers it under the
// model types "NMOS" and "PMOS" at level 2 only: a model line without a level
// never selects it.
#include "kernel/device/ModelTypeEntry.h"
#include "devices/mos/MosDescriptor.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/mos2/Mos2.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// WEIGHT holds as text the same 0.3 that weight() returns as a number; the two are not linked, so
// change them together.
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS2"},   {"WEIGHT", "0.3"},
                                       {"LETTER", "M"},       {"LEVEL", "2"},     {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.3; }

} // namespace

SPICEdev MOS2_DC_dev;

// The level's noise outputs, in the order its noise operation forms them.
const char* const kMos2NoiseNames[] = {"fl", "id", "rb", "rg", "rs", "rd", ""};
// Being constinit, the table is complete before any dynamic initialiser runs. Both this device's
// fill and the charge-model variant's read it during start-up, and the order between source files
// is not fixed. The entries are positional, so they must follow the member order of
// MosLevelOperations.
constinit const MosLevelOperations kMos2Operations = {
    mosModelParam<MOS2_model>, mosModelAsk<MOS2_model>,       MOS2setup,         MOS2temperature,
    MOS2acLoad,             MOS2noise,          MOS2convTest,      MOS2initialConditions,
    MOS2probeRegister,      MOS2probeWrite,     MOS2modelAudit,    kMos2NoiseNames};

namespace {

// Runs once at start-up for its side effect on MOS2_DC_dev; the stored value carries no
// information.
const bool kMos2Filled = [] {
  SPICEdev& d = MOS2_DC_dev;
  fillMosDescriptor<MOS2_instance, MOS2_model>(d, kMos2Operations);
  d.name = "MOS2";
  d.description = "MOS2_DC";
  d.numInstanceParms = kMos2InstanceParmCount;
  d.instanceParms = kMos2InstanceParms;
  d.numModelParms = kMos2ModelParmCount;
  d.modelParms = kMos2ModelParms;
  // The template argument belongs with this device's parameter table; the charge-model variant has
  // its own table and passes its own constant.
  d.DEVparam = mosInstanceParam<MOS2_instance, kMos2Ic>;
  d.DEVask = MOS2ask;
  d.DEVbindMatrix = MOS2bindMatrix;
  // These are loadMos2 with ChargeModel false, so the gate charges are integrated from the Meyer
  // capacitances.
  d.DEVinstLoad = MOS2_DC_instLoad;
  d.DEVinstLoadQuad = MOS2_DC_instLoadQuad;
  d.DEVinstLoadExt = MOS2_DC_instLoadExt;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  return true;
}();

class DeviceLoader_MOS2_DC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // PMOS is built first because the NMOS entry takes its address; the installer gets the NMOS
    // entry and reaches PMOS through it.
    ModelTypeEntry p2(nullptr, "PMOS", 2, 'M', nullptr, "8", 0, 0);
    ModelTypeEntry n2(&p2, "NMOS", 2, 'M', nullptr, "8", 0, 0);
    installer.installDevice(&MOS2_DC_dev, &n2);
  }
};

// Defined after kMos2Filled because dynamic initialisation within a source file follows definition
// order, which puts the descriptor's fill ahead of the loader's own.
DeviceLoader_MOS2_DC loader_MOS2_DC;

} // namespace
