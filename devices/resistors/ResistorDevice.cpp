// The basic resistor's descriptor and its loader, which registers it under
// the model types "res" and "r" (the device of R lines that name no model).
#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/resistors/Resistor.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/NodeRenumbering.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const char* const kTerminalNames[] = {"p", "n"};
const char* const kNoiseSourceNames[] = {"therm", "1overf", "noise"};
// One differential terminal: its ends are "p" and "n", its current is "ip".
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 1, kResParamIp, 1, 0, nullptr}};

// A batched resistor's current is written by the batch.
int probeRegister(Circuit* circuit, DEVinstance* instance, int probeId, int outputIndex) {
  const RESinstance& r = resInstance(instance);
  if (probeId != kResParamIp || r.batchHandle < 0)
    return E_BADPARM;
  return CKTcapSetCoefficient(circuit, r.batchHandle, outputIndex, 1.0);
}

void weight(Circuit*, DEVinstance*, double* value) { *value = 0.01; }

} // namespace

SPICEdev Resistor_dev;

namespace {

const bool kResistorFilled = [] {
  SPICEdev& d = Resistor_dev;
  d.name = "Resistor";
  d.description = "Resistor";
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = kResistorInstanceParmCount;
  d.instanceParms = kResistorInstanceParms;
  d.numModelParms = kResistorModelParmCount;
  d.modelParms = kResistorModelParms;
  d.DEVparam = RESparam;
  d.DEVmodParam = RESmodParam;
  d.DEVask = RESask;
  d.DEVmodAsk = RESmodAsk;
  d.DEVsetup = RESsetup;
  d.DEVsetup2 = RESsetup;
  d.DEVbindMatrix = RESbindMatrix;
  d.DEVtemperature = REStemperature;
  d.temperatureOwnInputsOnly = true;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = RESinstLoad;
  d.DEVinstLoadQuad = RESinstLoadQuad;
  d.DEVacLoad = RESacLoad;
  d.DEVnoise = RESnoise;
  d.DEVrenumberNodes = renumberTwoNodes;
  d.DEVprobeRegister = probeRegister;
  d.DEVweight = weight;
  d.DEVadvancedIteration = linearDeviceAdvancedIteration;
  d.instSize = sizeof(RESinstance);
  d.modelSize = sizeof(RESmodel);
  d.numTermInfo = 1;
  d.termInfo = kTerminalInfo;
  d.numNoiseSources = 3;
  d.noiseSourceNames = kNoiseSourceNames;
  return true;
}();

class DeviceLoader_RES : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry r(nullptr, "r", 0, 'R', nullptr, nullptr, 0, 1);
    ModelTypeEntry res(&r, "res", 0, 'R', nullptr, nullptr, 0, 0);
    installer.installDevice(&Resistor_dev, &res);
  }
};

DeviceLoader_RES loader_RES;

} // namespace
