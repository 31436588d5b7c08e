// The diode's descriptor and its loader, which registers it under the model
// type "D" at level 0 (model lines without a level) and level 1.
#include "kernel/device/ModelTypeEntry.h"
#include "loadservices/Truncation.h"
#include "devices/diode/Diode.h"
#include "devices/partition/RunLoads.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/StateReservation.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Builds the diode's descriptor while static objects are initialised and offers it to the
// installer. A lambda fills DIODE1_dev with sizes, tables and entry points, and the loader object
// later passes its address on with two linked model type entries. The descriptor keeps pointers to
// the tables here, so they must live as long as it does.
const char* const kTerminalNames[] = {"P", "N"};
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 1, kDiodeCurrentP, 1, 0, "N"}, {"N", 0, 1, kDiodeCurrentN, 1, 0, "P"}};
// The number of entries has to match numNoiseSources below.
const char* const kNoiseNames[] = {"fl", "rs", "id", ""};
const std::int32_t kChargeStates[] = {kDiodeStateCharge};
const std::int32_t kChargeKinds[] = {0};
// The weight appears here as text and in weight() as a number; keep the two equal.
const DeviceAttribute kAttributes[] = {
    {"MODELVERSION", "1.1"}, {"NAME", "Diode"}, {"WEIGHT", "0.095"}, {"LETTER", "D"}, {"LEVEL", "1"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.095; }

} // namespace

// Must stay above kDiodeFilled: objects in one source file are initialised in order of definition,
// so the descriptor exists before it is filled.
SPICEdev DIODE1_dev;

namespace {

// The flag's value is not used; it exists so that its initialiser runs once and fills the
// descriptor.
const bool kDiodeFilled = [] {
  SPICEdev& d = DIODE1_dev;
  d.name = "Diode";
  d.description = "DIODE1";
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kDiodeInstanceParmCount;
  d.instanceParms = kDiodeInstanceParms;
  d.numModelParms = kDiodeModelParmCount;
  d.modelParms = kDiodeModelParms;
  d.DEVparam = genericInstanceParam<DIODE1_instance>;
  d.DEVmodParam = genericModelParam;
  d.DEVask = DIODE1ask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = DIODE1setup;
  d.DEVsetup2 = DIODE1setup;
  d.DEVassignStates = assignFiveStates;
  d.DEVbindMatrix = DIODE1bindMatrix;
  d.DEVtemperature = DIODE1temperature;
  d.temperatureOwnInputsOnly = true;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = DIODE1_instLoad;
  d.DEVinstLoadQuad = DIODE1_instLoadQuad;
  d.DEVinstLoadExt = DIODE1_instLoadExt;
  // Links each single-instance load to the run load of the same precision. A crossed pair would
  // run a different arithmetic from the one selected.
  registerRunLoad(DIODE1_instLoad, DIODE1_runLoad);
  registerRunLoad(DIODE1_instLoadExt, DIODE1_runLoadExt);
  registerRunLoad(DIODE1_instLoadQuad, DIODE1_runLoadQuad);
  d.DEVacLoad = DIODE1acLoad;
  d.DEVnoise = DIODE1noise;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = DIODE1convTest;
  d.DEVinternalNodeNames = DIODE1internalNodeNames;
  d.DEVinitialConditions = DIODE1initialConditions;
  // Three nodes although terms is 2, because the inner node behind the series resistance counts as
  // well.
  d.DEVrenumberNodes = renumberThreeNodes;
  d.DEVprobeRegister = DIODE1probeRegister;
  d.DEVprobeWrite = DIODE1probeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = DIODE1modelAudit;
  d.instSize = sizeof(DIODE1_instance);
  d.modelSize = sizeof(DIODE1_model);
  d.numTermInfo = 2;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 1;
  // State offsets do not depend on the precision, so all three variants share one table.
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateOffsetsExt = kChargeStates;
  d.chargeStateOffsetsQuad = kChargeStates;
  d.numNoiseSources = 4;
  d.noiseSourceNames = kNoiseNames;
  d.chargeStateKinds = kChargeKinds;
  return true;
}();

class DeviceLoader_DIODE1 : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // Built first because level0 points to it; handing over level0 then reaches both entries.
    ModelTypeEntry level1(nullptr, "D", 1, 'D', nullptr, nullptr, 0, 0);
    ModelTypeEntry level0(&level1, "D", 0, 'D', nullptr, "8", 0, 0);
    installer.installDevice(&DIODE1_dev, &level0);
  }
};

// Defined after kDiodeFilled, so the descriptor is complete by the time this object is
// constructed.
DeviceLoader_DIODE1 loader_DIODE1;

} // namespace
