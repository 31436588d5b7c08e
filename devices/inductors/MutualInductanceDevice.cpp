// The mutual inductance's descriptor and its loader, which registers it under
// the model type "$$mutual" as the device of K lines.
#include "kernel/SimErrorCode.h"
#include "loadservices/Truncation.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/inductors/MutualInductance.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const DeviceAttribute kAttributes[] = {{"WEIGHT", "0.02"}};

// A coupling has no readable quantities, and loads only as a group.
int askNothing(Circuit*, DEVinstance*, int, IFparamValue*, IFparamValue*) { return OK; }
int loadNothing(Circuit*, DEVinstance*, int, const SPICEdev*) { return OK; }
void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }

} // namespace

// Defined outside the unnamed namespaces because the header declares it extern; inside one it
// would be a different object.
SPICEdev MUT1_dev;

namespace {

// The constant exists for its initializer, which fills the descriptor during static
// initialization, before main.
const bool kMutualFilled = [] {
  SPICEdev& d = MUT1_dev;
  d.name = "MUT1";
  d.description = "MUT1";
  // A coupling has no terminals of its own; it reaches its two equations through the names of the
  // inductors.
  d.terms = 0;
  d.numInstanceParms = kMutualInstanceParmCount;
  d.instanceParms = kMutualInstanceParms;
  d.DEVparam = MUT1param;
  d.DEVmodParam = genericModelParam;
  d.DEVask = askNothing;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = MUT1setup;
  // The same function can serve a second setup, because looking up a branch that already exists
  // returns the same node.
  d.DEVsetup2 = MUT1setup;
  d.DEVassignStates = MUT1assignStates;
  d.DEVbindMatrix = MUT1bindMatrix;
  d.DEVtemperature = MUT1temperature;
  d.DEVgroupLoad = MUT1groupLoad;
  d.DEVgroupLoadQuad = MUT1groupLoadQuad;
  d.DEVgroupLoadExt = MUT1groupLoadExt;
  // Filled with a function that does nothing, so a caller that loads instance by instance does not
  // stamp the coupling a second time.
  d.DEVinstLoad = loadNothing;
  d.DEVacLoad = MUT1acLoad;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVrenumberNodes = renumberTwoNodes;
  d.DEVweight = standardWeight;
  d.DEVcapabilities = capabilities;
  d.instSize = sizeof(MUT1instance);
  d.modelSize = sizeof(DEVmodel);
  return true;
}();

class DeviceLoader_MUT1 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The entry is a local object and lives only until install returns.
    ModelTypeEntry type(nullptr, "$$mutual", 0, 'K', nullptr, nullptr, 0, 1);
    installer.installDevice(&MUT1_dev, &type);
  }
};

// Objects of one source file are initialized in order of definition, so the descriptor is complete
// before this loader is constructed. Keep it below kMutualFilled.
DeviceLoader_MUT1 loader_MUT1;

} // namespace
