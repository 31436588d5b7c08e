// The basic capacitor's descriptor and its loader, which registers it under
// the model type "cap_v1".
#include "kernel/SimErrorCode.h"
#include "loadservices/Truncation.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/capacitors/Capacitor.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const char* const kTerminalNames[] = {"p", "n"};
// One differential terminal: its ends are "p" and "n", its current is "ip".
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 1, kCapParamIp, 1, 0, nullptr}};
// The charge is checked by the truncation service (double states only).
const std::int32_t kChargeStates[] = {capStateCharge};

// Only a batched instance's current is written by the batch; the framework
// handles the others itself.
int probeRegister(Circuit* circuit, DEVinstance* instance, int probeId, int outputIndex) {
  const CAPinstance& c = capInstance(instance);
  if (probeId != kCapParamIp || c.batchHandle < 0)
    return E_BADPARM;
  return CKTcapSetCoefficient(circuit, c.batchHandle, outputIndex, 1.0);
}

} // namespace

SPICEdev Capacitor_dev;

namespace {

const bool kCapacitorFilled = [] {
  SPICEdev& d = Capacitor_dev;
  d.name = "Capacitor";
  d.description = "Capacitor";
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kCapacitorInstanceParmCount;
  d.instanceParms = kCapacitorInstanceParms;
  d.numModelParms = kCapacitorModelParmCount;
  d.modelParms = kCapacitorModelParms;
  d.DEVparam = CAPparam;
  d.DEVmodParam = CAPmodParam;
  d.DEVask = CAPask;
  d.DEVmodAsk = CAPmodAsk;
  d.DEVsetup = CAPsetup;
  d.DEVsetup2 = CAPsetup;
  d.DEVbindMatrix = CAPbindMatrix;
  d.DEVtemperature = CAPtemperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = CAPinstLoad;
  d.DEVacLoad = CAPacLoad;
  d.DEVtrunc = devif_Trunc;
  d.DEVinitialConditions = CAPinitialConditions;
  d.DEVrenumberNodes = renumberThreeNodes;
  d.DEVprobeRegister = probeRegister;
  d.DEVweight = standardWeight;
  d.instSize = sizeof(CAPinstance);
  d.modelSize = sizeof(CAPmodel);
  d.numTermInfo = 1;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 1;
  d.chargeStateOffsets = kChargeStates;
  return true;
}();

class DeviceLoader_CAP : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry type(nullptr, "cap_v1", 0, 'C', nullptr, nullptr, 0, 0);
    installer.installDevice(&Capacitor_dev, &type);
  }
};

DeviceLoader_CAP loader_CAP;

} // namespace
