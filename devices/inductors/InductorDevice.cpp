// The inductor's descriptor and its loader, which registers it under the
// model type "$$ind" as the device of L lines.
#include "kernel/SimErrorCode.h"
#include "loadservices/Truncation.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/inductors/Inductor.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/RangeAudit.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Fills the device descriptor IND1_dev and hands it to the simulator. A lambda run during static
// initialisation sets the tables and function pointers, and a loader object then passes the
// descriptor's address to the installer that calls it. Callers that go through the descriptor
// reach the inductor's setup, loads and readbacks by these pointers, so a replacement function
// takes effect there only once it is entered here.
const char* const kTerminalNames[] = {"P", "N"};
// Every current carries the ACI mark: kept by wildcards only with "allaci".
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 1, kIndCurrentP, 1, 1, "N"}, {"N", 0, 1, kIndCurrentN, 1, 1, "P"}};
const DeviceAttribute kAttributes[] = {{"NAME", "IND1"}, {"ALLACI", "TRUE"}, {"WEIGHT", "0.04"}};
// The flux, in every precision, checked with the flux tolerance.
const std::int32_t kFluxStates[] = {0, 0};
const std::int32_t kFluxKinds[] = {1, 1};

// Repeats the WEIGHT text of kAttributes as a number; change the two together, or the two answers
// disagree.
void weight(Circuit*, DEVinstance*, double* value) { *value = 0.04; }
void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void audit(Circuit*, DEVinstance* instance, YList<AuditEntry>* list) {
  auditValueRange(instance, "INDUCTANCE", indInstance(instance).inductance, list);
}

} // namespace

SPICEdev IND1_dev;

namespace {

// Runs after IND1_dev above is initialised, since objects of one file are initialised in order of
// definition; the bool exists only to have the lambda run.
const bool kInductorFilled = [] {
  SPICEdev& d = IND1_dev;
  d.name = "IND1";
  d.description = "IND1";
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kInductorInstanceParmCount;
  d.instanceParms = kInductorInstanceParms;
  d.DEVparam = genericInstanceParam<IND1instance>;
  d.DEVmodParam = genericModelParam;
  d.DEVask = IND1ask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = IND1setup;
  d.DEVsetup2 = IND1setup;
  d.DEVassignStates = IND1assignStates;
  d.DEVbindMatrix = IND1bindMatrix;
  d.DEVtemperature = IND1temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = IND1instLoad;
  d.DEVinstLoadQuad = IND1_instLoadQuad;
  d.DEVinstLoadExt = IND1instLoadExt;
  d.DEVacLoad = IND1acLoad;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVfindBranch = IND1findBranch;
  d.DEVnewInstance = IND1newInstance;
  d.DEVfreeInstance = IND1freeInstance;
  d.DEVrenumberNodes = renumberThreeNodes;
  d.DEVprobeRegister = IND1probeRegister;
  d.DEVprobeWrite = IND1probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVaddCoupling = IND1addCoupling;
  d.DEVmodelAudit = audit;
  d.instSize = sizeof(IND1instance);
  d.modelSize = sizeof(DEVmodel);
  d.numTermInfo = 2;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 2;
  // Offset 0 because loadInductor writes the state value at the first slot of the instance's
  // block. Zero does not depend on how many slots a value takes, so one table serves all three
  // precisions.
  d.chargeStateOffsets = kFluxStates;
  d.chargeStateOffsetsExt = kFluxStates;
  d.chargeStateOffsetsQuad = kFluxStates;
  d.chargeStateKinds = kFluxKinds;
  return true;
}();

class DeviceLoader_IND1 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry type(nullptr, "$$ind", 0, 'L', nullptr, nullptr, 0, 1);
    installer.installDevice(&IND1_dev, &type);
  }
};

// Defined last, so that the descriptor is already filled when this object is constructed.
DeviceLoader_IND1 loader_IND1;

} // namespace
