// The level-3 charge-model variant MOS3_DC_YC (model types "NMOS" and "PMOS"
// at level 33): the level-3 device whose gate charges come from a charge
// model partitioned between source and drain. Its operations that differ from
// the level-3 device's, its descriptor and its loader.
#include "kernel/device/ModelTypeEntry.h"
#include "devices/mos/MosDescriptor.h"
#include "devices/mos/MosSeriesSetup.h"
#include "devices/mos/MosStates.h"
#include "devices/mos3/Mos3.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// The weight and level are repeated as text here and as numbers in weight() and in the model type
// entries below. Nothing ties the copies together, so a change to one has to be made in the
// others.
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS3_YC"}, {"WEIGHT", "0.3"},
                                       {"LETTER", "M"},       {"LEVEL", "33"},      {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.3; }

// Forwards to the level-3 query with the final flag set to true. The second value argument is
// ignored.
int askInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  return mos3AskInstance(circuit, instance, id, value, true);
}

// The load uses these same two counts to size its copy of the state block, so the block reserved
// here must stay at least that large.
int assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  assignMosStateBlock(circuit, instance, nextState, kMosChargeModelDoubleStates, kMosChargeModelWideStates);
  return 0;
}

} // namespace

// Defined ahead of the initialiser that fills it, because dynamic initialisation within one source
// file follows the order of definition.
SPICEdev MOS3_DC_YC_dev;

namespace {

// The lambda runs once during static initialisation, and the bool exists only to trigger it. It
// reads kMos3Operations from another source file, which works in either order because that table
// is constant-initialised.
const bool kChargeModelFilled = [] {
  SPICEdev& d = MOS3_DC_YC_dev;
  // The shared fill runs first, so the assignments after it have the last word on a field that
  // both set.
  fillMosDescriptor<MOS3_instance, MOS3_model>(d, kMos3Operations);
  d.name = "MOS3_YC";
  d.description = "MOS3_DC_YC";
  d.numInstanceParms = kMos3ChargeModelInstanceParmCount;
  d.instanceParms = kMos3ChargeModelInstanceParms;
  d.numModelParms = kMos3ModelParmCount;
  d.modelParms = kMos3ModelParms;
  d.DEVparam = mosInstanceParam<MOS3_instance, kMos3ChargeModelIc>;
  d.DEVask = askInstance;
  d.DEVassignStates = assignStates;
  d.DEVbindMatrix = mos3ChargeModelBindMatrix;
  d.DEVinstLoad = MOS3_DC_YC_instLoad;
  d.DEVinstLoadQuad = MOS3_DC_YC_instLoadQuad;
  d.DEVinstLoadExt = MOS3_DC_YC_instLoadExt;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  return true;
}();

class DeviceLoader_MOS3_DC_YC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The P entry is linked behind the N entry, so handing over &n passes both. Both are locals
    // and end when install returns.
    ModelTypeEntry p(nullptr, "PMOS", 33, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry n(&p, "NMOS", 33, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS3_DC_YC_dev, &n);
  }
};

DeviceLoader_MOS3_DC_YC loader_MOS3_DC_YC;

} // namespace
