// The level-1 charge-model variant MOS1_DC_YC (model types "NMOS" and "PMOS"
// at level 31 only): the level-1 device whose gate charges come from a
// charge model partitioned between source and drain. Its parameter rows, the
// operations that differ from the level-1 device's, its descriptor and its
// loader.
#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/mos/MosDescriptor.h"
#include "devices/mos/MosStates.h"
#include "devices/mos1/Mos1.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

const DeviceAttribute kAttributes[] = {{"MODELVERSION", "1"}, {"NAME", "MOS1_YC"}, {"WEIGHT", "0.17"},
                                       {"LETTER", "M"},       {"LEVEL", "1"},       {"PTYPE", "PMOS"},
                                       {"NTYPE", "NMOS"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.17; }

// The variant's three charges; every other asked row as the level-1 row two
// below it.
int askInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue* select) {
  const Mos1Results<double>& r = mos1Instance(instance).r;
  switch (id) {
  case kMos1ChargeModelQbulk:
    value->setReal(r.qbulk);
    return OK;
  case kMos1ChargeModelQbulk + 1:
    value->setReal(r.qsource);
    return OK;
  case kMos1ChargeModelQbulk + 2:
    value->setReal(r.qdrain);
    return OK;
  default:
    break;
  }
  if (id >= kMos1Cdrain + kMos1ChargeModelShift && id <= kMos1VdsInternal + 6 + kMos1ChargeModelShift)
    return MOS1ask(circuit, instance, id - kMos1ChargeModelShift, value, select);
  return MOS1ask(circuit, instance, id, value, select);
}

int assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  assignMosStateBlock(circuit, instance, nextState, kMosChargeModelDoubleStates, kMosChargeModelWideStates);
  return 0;
}

} // namespace

SPICEdev MOS1_DC_YC_dev;

namespace {

const bool kChargeModelFilled = [] {
  SPICEdev& d = MOS1_DC_YC_dev;
  fillMosDescriptor<MOS1_instance, MOS1_model>(d, kMos1Operations);
  d.name = "MOS1_YC";
  d.description = "MOS1_DC_YC";
  d.numInstanceParms = kMos1ChargeModelInstanceParmCount;
  d.instanceParms = kMos1ChargeModelInstanceParms;
  d.numModelParms = kMos1ChargeModelModelParmCount;
  d.modelParms = kMos1ChargeModelModelParms;
  d.DEVparam = mosInstanceParam<MOS1_instance, kMos1ChargeModelIc>;
  d.DEVask = askInstance;
  d.DEVassignStates = assignStates;
  d.DEVbindMatrix = MOS1bindMatrix;
  d.DEVinstLoad = MOS1_DC_YC_instLoad;
  d.DEVinstLoadQuad = MOS1_DC_YC_instLoadQuad;
  d.DEVinstLoadExt = MOS1_DC_YC_instLoadExt;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  return true;
}();

class DeviceLoader_MOS1_DC_YC : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry pmos(nullptr, "PMOS", 31, 'M', nullptr, nullptr, 0, 0);
    ModelTypeEntry nmos(&pmos, "NMOS", 31, 'M', nullptr, nullptr, 0, 0);
    installer.installDevice(&MOS1_DC_YC_dev, &nmos);
  }
};

DeviceLoader_MOS1_DC_YC loader_MOS1_DC_YC;

} // namespace
