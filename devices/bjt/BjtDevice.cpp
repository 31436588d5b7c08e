// The bipolar transistor's descriptor and its loader, which registers it under
// "NPN", "PNP" and "LPNP", each for model lines without a level and level 1.
#include "kernel/device/ModelTypeEntry.h"
#include "devices/bjt/Bjt.h"
#include "devices/partition/RunLoads.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// The order matches kTerminalInfo below, and both tables hold four entries, the count given as
// terms and numTermInfo.
const char* const kTerminalNames[] = {"C", "B", "E", "S"};
const IFterminalInfo kTerminalInfo[] = {{"C", 0, 1, kBjtCurrentC, 1, 0, nullptr},
                                        {"B", 0, 1, kBjtCurrentB, 1, 0, nullptr},
                                        {"E", 0, 1, kBjtCurrentE, 1, 0, nullptr},
                                        {"S", 0, 1, kBjtCurrentS, 1, 0, nullptr}};
const char* const kNoiseNames[] = {"fl", "ib", "ic", "re", "rb", "rc", ""};
// Offsets from an instance's first state. The double load puts charge k at bjtStateCharges + 3 *
// k, so charge 2 is at 12 + 6 = 18; the order must follow the charge indices used there.
const std::int32_t kChargeStates[] = {12, 15, 18, 21, 24, 27, 30};
// With 80-bit or binary128 values each state takes two double slots, so the step is 6 and charge 2
// is at 12 + 12 = 24. The start stays 12 because the states before the charges are doubles in
// every precision.
const std::int32_t kWideChargeStates[] = {12, 18, 24, 30, 36, 42, 48};
const std::int32_t kChargeKinds[] = {0, 0, 0, 0, 0, 0, 0};
const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "BJT"},   {"LETTER", "Q"},
                                       {"LEVEL", "1"},        {"PTYPE", "PNP"}, {"NTYPE", "NPN"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 1.0; }

} // namespace

SPICEdev BJT1_dev;

namespace {

// The initializer runs during static initialization and fills BJT1_dev, which is defined above it
// and so is constructed first.
const bool kBjtFilled = [] {
  SPICEdev& d = BJT1_dev;
  d.name = "BJT";
  d.description = "BJT1";
  d.terms = 4;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kBjtInstanceParmCount;
  d.instanceParms = kBjtInstanceParms;
  d.numModelParms = kBjtModelParmCount;
  d.modelParms = kBjtModelParms;
  d.DEVparam = BJT1param;
  d.DEVmodParam = BJT1modParam;
  d.DEVask = BJT1ask;
  d.DEVmodAsk = BJT1modAsk;
  d.DEVsetup = BJT1setup;
  d.DEVsetup2 = BJT1setup;
  d.DEVassignStates = BJT1assignStates;
  d.DEVbindMatrix = BJT1bindMatrix;
  d.DEVtemperature = BJT1temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = BJT1_instLoad;
  d.DEVinstLoadQuad = BJT1_instLoadQuad;
  d.DEVinstLoadExt = BJT1_instLoadExt;
  // Each pair must share one precision: the single load and the run load both end in the same
  // loadBjtOf instantiation, so an instance loads alike either way.
  registerRunLoad(BJT1_instLoad, BJT1_runLoad);
  registerRunLoad(BJT1_instLoadExt, BJT1_runLoadExt);
  registerRunLoad(BJT1_instLoadQuad, BJT1_runLoadQuad);
  d.DEVacLoad = BJT1acLoad;
  d.DEVnoise = BJT1noise;
  d.DEVtrunc = BJT1trunc;
  d.DEVtruncExt = BJT1truncExt;
  d.DEVtruncQuad = BJT1truncQuad;
  d.DEVconvTest = BJT1convTest;
  d.DEVinternalNodeNames = BJT1internalNodeNames;
  d.DEVinitialConditions = BJT1initialConditions;
  d.DEVrenumberNodes = renumberEightNodes;
  d.DEVprobeRegister = BJT1probeRegister;
  d.DEVprobeWrite = BJT1probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = BJT1modelAudit;
  d.instSize = sizeof(BJT1_instance);
  d.modelSize = sizeof(BJT1_model);
  d.numTermInfo = 4;
  d.termInfo = kTerminalInfo;
  // Must equal the length of the three charge tables assigned below.
  d.numChargeStates = 7;
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateOffsetsExt = kWideChargeStates;
  d.chargeStateOffsetsQuad = kWideChargeStates;
  d.numNoiseSources = 7;
  d.noiseSourceNames = kNoiseNames;
  d.chargeStateKinds = kChargeKinds;
  return true;
}();

class DeviceLoader_BJT1 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // Built from the tail, since each entry takes the address of the next. The chain reads NPN 0,
    // PNP 0, NPN 1, PNP 1, LPNP 0, LPNP 1, and its entries are locals that end with this call.
    ModelTypeEntry lpnp1(nullptr, "LPNP", 1, 'Q', nullptr, nullptr, 0, 0);
    ModelTypeEntry lpnp0(&lpnp1, "LPNP", 0, 'Q', nullptr, "8", 0, 0);
    ModelTypeEntry pnp1(&lpnp0, "PNP", 1, 'Q', nullptr, nullptr, 0, 0);
    ModelTypeEntry npn1(&pnp1, "NPN", 1, 'Q', nullptr, nullptr, 0, 0);
    ModelTypeEntry pnp0(&npn1, "PNP", 0, 'Q', nullptr, "8", 0, 0);
    ModelTypeEntry npn0(&pnp0, "NPN", 0, 'Q', nullptr, "8", 0, 0);
    installer.installDevice(&BJT1_dev, &npn0);
  }
};

// Defined after kBjtFilled, so the descriptor is complete before this object is constructed.
DeviceLoader_BJT1 loader_BJT1;

} // namespace
