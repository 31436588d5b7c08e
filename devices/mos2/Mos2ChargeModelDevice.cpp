// The level-2 charge-model variant MOS2_DC_YC (model types "NMOS" and "PMOS"
// at level 32): the level-2 device whose gate charges come from a charge
// model partitioned between source and drain. Its operations that differ from
// the level-2 device's, its descriptor and its loader.
#include "kernel/device/ModelTypeEntry.h"
#include "devices/mos/MosDescriptor.h"
#include "devices/mos/MosStates.h"
#include "devices/mos2/Mos2.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// The LEVEL entry reads 2 although install() registers the model types at level 32, so the two
// must not be assumed equal. WEIGHT repeats as text the 0.3 that weight() returns; change both
// together.
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS2_YC"}, {"WEIGHT", "0.3"},
                                       {"LETTER", "M"},       {"LEVEL", "2"},       {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.3; }

int askInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos2AskInstance(circuit, instance, id, value, true);
}

// The block sizes are the charge-model ones, and loadMos2 with ChargeModel true copies the same
// counts from state 0 to state 1, so the two places must agree.
int assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  assignMosStateBlock(circuit, instance, nextState, kMosChargeModelDoubleStates, kMosChargeModelWideStates);
  return 0;
}

} // namespace

SPICEdev MOS2_DC_YC_dev;

namespace {

// The bool exists only so that its initialiser runs the fill during start-up. It reads
// kMos2Operations from another source file, which works in either start-up order because that
// table is constinit.
const bool kChargeModelFilled = [] {
  SPICEdev& d = MOS2_DC_YC_dev;
  // The shared fill goes first so that the assignments below, which replace some of its entries,
  // have the last word.
  fillMosDescriptor<MOS2_instance, MOS2_model>(d, kMos2Operations);
  d.name = "MOS2_YC";
  d.description = "MOS2_DC_YC";
  d.numInstanceParms = kMos2ChargeModelInstanceParmCount;
  d.instanceParms = kMos2ChargeModelInstanceParms;
  d.numModelParms = kMos2ChargeModelModelParmCount;
  d.modelParms = kMos2ChargeModelModelParms;
  d.DEVparam = mosInstanceParam<MOS2_instance, kMos2ChargeModelIc>;
  d.DEVask = askInstance;
  d.DEVassignStates = assignStates;
  d.DEVbindMatrix = mos2ChargeModelBindMatrix;
  // The three loads are one template, loadMos2 with ChargeModel true, in double, binary128 and
  // 80-bit arithmetic.
  d.DEVinstLoad = MOS2_DC_YC_instLoad;
  d.DEVinstLoadQuad = MOS2_DC_YC_instLoadQuad;
  d.DEVinstLoadExt = MOS2_DC_YC_instLoadExt;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  return true;
}();

class DeviceLoader_MOS2_DC_YC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The entries form a chain from NMOS to PMOS, and only its head is passed on. Both are locals,
    // so the chain lives only until install returns.
    ModelTypeEntry p(nullptr, "PMOS", 32, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry n(&p, "NMOS", 32, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS2_DC_YC_dev, &n);
  }
};

DeviceLoader_MOS2_DC_YC loader_MOS2_DC_YC;

} // namespace
