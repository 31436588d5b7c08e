// The level-1 MOSFET's descriptor and its loader, which registers it under the
// model types "NMOS" and "PMOS" at level 0 (model lines without a level) and
// level 1.
#include "kernel/device/ModelTypeEntry.h"
#include "devices/mos/MosDescriptor.h"
#include "devices/mos/MosTypeParams.h"
#include "devices/mos1/Mos1.h"
#include "devices/partition/RunLoads.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS1"},   {"WEIGHT", "0.17"},
                                       {"LETTER", "M"},       {"LEVEL", "1"},     {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
// The same 0.17 stands as text in the WEIGHT attribute above, so a change to one needs the other.
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.17; }

} // namespace

SPICEdev MOS1_DC_dev;

// The level's noise outputs, in the order its noise operation forms them.
const char* const kMos1NoiseNames[] = {"fl", "rb", "rg", "id", "rs", "rd", ""};
// Constant-initialised, so the table is complete before dynamic initialisers run; the charge-model
// variant's own fill reads it from another source file, where the order would otherwise be
// unspecified.
constinit const MosLevelOperations kMos1Operations = {
    mosModelParam<MOS1_model>, mosModelAsk<MOS1_model>,       MOS1setup,         MOS1temperature,
    MOS1acLoad,             MOS1noise,          MOS1convTest,      MOS1initialConditions,
    MOS1probeRegister,      MOS1probeWrite,     MOS1modelAudit,    kMos1NoiseNames};

namespace {

// The flag exists so that its initialiser runs during static initialisation. The shared fill comes
// first, so the fields assigned after it stand over whatever it set.
const bool kMos1Filled = [] {
  SPICEdev& d = MOS1_DC_dev;
  fillMosDescriptor<MOS1_instance, MOS1_model>(d, kMos1Operations);
  d.name = "MOS1";
  d.description = "MOS1_DC";
  d.numInstanceParms = kMos1InstanceParmCount;
  d.instanceParms = kMos1InstanceParms;
  d.numModelParms = kMos1ModelParmCount;
  d.modelParms = kMos1ModelParms;
  d.DEVparam = mosInstanceParam<MOS1_instance, kMos1Ic>;
  d.DEVask = MOS1ask;
  d.DEVbindMatrix = MOS1bindMatrix;
  d.DEVinstLoad = MOS1_DC_instLoad;
  d.DEVinstLoadQuad = MOS1_DC_instLoadQuad;
  d.DEVinstLoadExt = MOS1_DC_instLoadExt;
  // Pairs each per-instance load with a run form of the same precision. The run form reads the
  // circuit's pass data once for all its instances and may pick a load compiled for a transient
  // path; the per-instance form rereads it each time and uses the any-mode path.
  registerRunLoad(MOS1_DC_instLoad, MOS1_DC_runLoad);
  registerRunLoad(MOS1_DC_instLoadExt, MOS1_DC_runLoadExt);
  registerRunLoad(MOS1_DC_instLoadQuad, MOS1_DC_runLoadQuad);
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  return true;
}();

class DeviceLoader_MOS1_DC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // Built back to front because each entry takes the address of its successor: n0, p0, n1, p1,
    // then null. The entries are locals, so the chain lasts only until install returns.
    ModelTypeEntry p1(nullptr, "PMOS", 1, 'M', nullptr, "8", 0, 0);
    ModelTypeEntry n1(&p1, "NMOS", 1, 'M', nullptr, "8", 0, 0);
    ModelTypeEntry p0(&n1, "PMOS", 0, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry n0(&p0, "NMOS", 0, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS1_DC_dev, &n0);
  }
};

// Defined below the fill flag, so the descriptor is already filled when this object is
// constructed.
DeviceLoader_MOS1_DC loader_MOS1_DC;

} // namespace
