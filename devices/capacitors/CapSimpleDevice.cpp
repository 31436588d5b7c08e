// The simple capacitor "CAP2": parameters, registration with the batch at
// setup, its value at each temperature pass, readbacks and probes through the
// batch entry; and its descriptor and loader (model type "CapSimple").
#include <cstddef>
#include <iterator>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/capacitors/CapSimple.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "devices/support/RangeAudit.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Keeps no matrix cells or state of its own: setup registers each instance with the circuit's
// capacitor batch, and the handle it gets back is the link for everything that follows. The
// temperature pass computes the capacitance and pushes it through that handle, so it must run
// after setup and before the values are used. Current queries and probes also go through the
// handle, with the sign chosen by terminal. The end of the code fills the descriptor with these
// functions and installs it under its model type.
constexpr double kCelsiusToKelvin = 273.15;
// Names no field: "tc" sets two coefficients at once, so param must catch this id before the
// generic path takes it for an offset.
constexpr int kParamTc = 20003;

constexpr int given(int index) { return paramFieldId(offsetof(CapSimpleinstance, given)) + index; }

// These ids are named because they are used more than once, by second-name rows or by comparisons
// in ask and probeRegister.
constexpr int kCapacitance = paramFieldId(offsetof(CapSimpleinstance, capacitance));
constexpr int kTc1 = paramFieldId(offsetof(CapSimpleinstance, tc1));
constexpr int kTc2 = paramFieldId(offsetof(CapSimpleinstance, tc2));
constexpr int kCurrentP = paramFieldId(offsetof(CapSimpleinstance, currentP));
constexpr int kCurrentN = paramFieldId(offsetof(CapSimpleinstance, currentN));

// "value_1", "value_2", "c" and "value" reuse the id and the given flag of their main rows, so
// either spelling sets the same field. The current rows have no given flag.
const IFparamInfo kInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(cap2GivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), -1, 0, 0, ""},
    {"capacitance", kCapacitance, 0x3004, "PT_UNKNOWN", realDefault(0), given(cap2GivenCapacitance), 0, 0, ""},
    {"dtemp", paramFieldId(offsetof(CapSimpleinstance, dtemp)), 0x3004, "PT_UNKNOWN", realDefault(0),
     given(cap2GivenDtemp), 0, 0, ""},
    {"m", paramFieldId(offsetof(CapSimpleinstance, m)), 0x3004, "PT_UNKNOWN", realDefault(1), given(cap2GivenM), 0, 0,
     ""},
    {"tc1", kTc1, 0x3004, "PT_UNKNOWN", realDefault(0), given(cap2GivenTc1), 0, 0, ""},
    {"tc2", kTc2, 0x3004, "PT_UNKNOWN", realDefault(0), given(cap2GivenTc2), 0, 0, ""},
    {"temp", paramFieldId(offsetof(CapSimpleinstance, temp)), 0x3004, "PT_UNKNOWN", realDefault(27),
     given(cap2GivenTemp), 0, 0, ""},
    {"value_2", kTc2, 0x13004, "PT_UNKNOWN", realDefault(0), given(cap2GivenTc2), 0, 0, ""},
    {"value_1", kTc1, 0x13004, "PT_UNKNOWN", realDefault(0), given(cap2GivenTc1), 0, 0, ""},
    {"c", kCapacitance, 0x13004, "PT_UNKNOWN", realDefault(0), given(cap2GivenCapacitance), 0, 0, ""},
    {"value", kCapacitance, 0x13004, "PT_UNKNOWN", realDefault(0), given(cap2GivenCapacitance), 0, 0, ""},
    {"tc", kParamTc, 0x12104, "PT_UNKNOWN", realDefault(0), given(cap2GivenTc), 0, 0, ""},
    {"IP", kCurrentP, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
    {"IN", kCurrentN, 0x1004, "PT_AMP", realDefault(0), -1, 0, 0, ""},
};

const char* const kTerminalNames[] = {"P", "N"};
// Every current carries the ACI mark: kept by wildcards only with "allaci".
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 1, kCurrentP, 1, 1, "N"}, {"N", 0, 1, kCurrentN, 1, 1, "P"}};
// The weight appears here as text and again as a number in weight(); a change must be made in both
// places.
const DeviceAttribute kAttributes[] = {
    {"LETTER", "C"}, {"MTYPE", "cap_2"}, {"NAME", "CAP2"}, {"ALLACI", "TRUE"}, {"WEIGHT", "0.005"}};

int param(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
  CapSimpleinstance& c = capSimpleInstance(instance);
  // The given bytes of tc1 and tc2 are passed with the values, so a coefficient set through "tc"
  // can be marked the same way as one set by its own name.
  if (id == kParamTc)
    return setTemperatureCoefficients(value, &c.tc1, &c.given[cap2GivenTc1], &c.tc2, &c.given[cap2GivenTc2]);
  return genericInstanceParam<CapSimpleinstance>(circuit, id, value, instance, select);
}

// The batch entry holds m*M times the capacitance: its current is not scaled again.
int ask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, IFparamValue*) {
  CapSimpleinstance& c = capSimpleInstance(instance);
  if (id == kCurrentP || id == kCurrentN) {
    // The batch knows one current per capacitor, counted as flowing into P. N gets the same value
    // negated: 2e-3 at P reads as -2e-3 at N.
    const double sign = id == kCurrentP ? 1.0 : -1.0;
    double current[2] = {0.0, 0.0};
    const int result = circuit->sweepAnalysisType == AnalysisAC ? CKTcapGetAcCurrent(circuit, current, c.batchHandle)
                                                                : CKTcapGetCurrent(circuit, current, c.batchHandle);
    // On failure neither the cached answer nor the caller's value is touched.
    if (result != OK)
      return result;
    // The current ids are the field ids of these arrays, so the generic path would only return an
    // old answer. That is why they are handled above it.
    double* cache = id == kCurrentP ? c.currentP : c.currentN;
    cache[0] = sign * current[0];
    cache[1] = sign * current[1];
    if (circuit->sweepAnalysisType == AnalysisAC)
      value->setComplex(cache[0], cache[1]);
    else
      value->setReal(cache[0]);
    return OK;
  }
  return genericInstanceAsk<CapSimpleinstance>(circuit, id, value, instance);
}

// Only the connection is made here. The capacitance is registered as 0.0, and the real one follows
// from the temperature pass, which needs the handle stored by this call.
int setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next) {
    devif_DefaultModelFields(circuit, model);
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      CapSimpleinstance& c = capSimpleInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      devif_AddCapacitor(circuit, c.posNode, c.negNode, 0.0, &c.batchHandle, instance->name);
      // No state block is reserved, so there is no valid base index.
      instance->firstState = -1;
      // The batch loads the capacitor; a device load as well would count it twice. The
      // descriptor's group load is a no-op for the same reason.
      instance->excludedFromLoad = 1;
    }
  }
  return OK;
}

int temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* model = models; model; model = model->next) {
    circuit->currentInstanceName = model->name;
    devif_DefaultModelFields(circuit, model);
    // The model has no nominal temperature of its own, so the option applies to all instances. It
    // is in kelvin, like the temperatures it is subtracted from.
    const double nominal = circuit->optionBlock->nomTemp;
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      CapSimpleinstance& c = capSimpleInstance(instance);
      circuit->currentInstanceName = instance->name;
      // The multiplier must be settled before it is used as a factor below.
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      devif_DefaultInstanceFields(circuit, instance);
      // A given "temp" is in Celsius and replaces both the circuit temperature and dtemp. At a
      // circuit temperature of 300.15 with dtemp 5 the result is 305.15; with temp 50 it is 323.15
      // whatever dtemp is.
      const double t = c.given[cap2GivenTemp] ? c.temp + kCelsiusToKelvin : circuit->temperature + c.dtemp;
      const double dT = t - nominal;
      // This value is for a single capacitor, without the multipliers. With capacitance 2e-12, tc1
      // 1e-3, tc2 0 and dT 50 it is 2.1e-12.
      c.capTemp = c.capacitance * (1 + dT * (c.tc1 + c.tc2 * dT));
      // Both multipliers go in here: 2.1e-12 with m 3 and multiplier 2 is passed as 12.6e-12.
      // Scaling a current read from the batch would apply them a second time.
      CKTcapSetCapacitance(circuit, c.capTemp * c.m * instance->multiplier, c.batchHandle);
    }
  }
  return OK;
}

// Rather than computing a value, this gives the batch a coefficient for the output, 1 for P and -1
// for N, the same signs as in ask. Other probes are refused with E_BADPARM.
int probeRegister(Circuit* circuit, DEVinstance* instance, int probe, int outputIndex) {
  if (probe != kCurrentP && probe != kCurrentN)
    return E_BADPARM;
  return CKTcapSetCoefficient(circuit, capSimpleInstance(instance).batchHandle, outputIndex,
                              probe == kCurrentP ? 1.0 : -1.0);
}

void weight(Circuit*, DEVinstance*, double* value) { *value = 0.005; }

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }

// The range check sees the capacitance as entered, not the temperature-adjusted or multiplied one.
void audit(Circuit*, DEVinstance* instance, YList<AuditEntry>* list) {
  auditValueRange(instance, "CAPACITANCE", capSimpleInstance(instance).capacitance, list);
}

} // namespace

// Defined ahead of the filler below, because objects in one source file are initialized in order
// of definition; a later initialization could undo the filling.
SPICEdev CapSimple_dev;

namespace {

// The constant exists for its initializer, which fills the descriptor during static
// initialization, before main uses it.
const bool kCapSimpleFilled = [] {
  SPICEdev& d = CapSimple_dev;
  d.name = "CAP2";
  d.description = "CapSimple";
  d.terms = 2;
  d.termNames = kTerminalNames;
  // The count is taken from the table itself, so a new row needs no second edit.
  d.numInstanceParms = static_cast<int>(std::size(kInstanceParms));
  d.instanceParms = kInstanceParms;
  d.DEVparam = param;
  d.DEVmodParam = genericModelParam;
  d.DEVask = ask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = setup;
  d.DEVsetup2 = setup;
  d.DEVtemperature = temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVprobeRegister = probeRegister;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.DEVmodelAudit = audit;
  d.instSize = sizeof(CapSimpleinstance);
  // The plain base model is enough, since this device has no model parameters of its own; the
  // generic model functions fit that.
  d.modelSize = sizeof(DEVmodel);
  d.numTermInfo = 2;
  d.termInfo = kTerminalInfo;
  return true;
}();

class DeviceLoader_CapSimple : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The type name users select is "CapSimple", while the descriptor's own name is "CAP2"; the
    // two must not be confused when searching by name.
    ModelTypeEntry type(nullptr, "CapSimple", 0, 'C', nullptr, nullptr, 0, 0);
    installer.installDevice(&CapSimple_dev, &type);
  }
};

DeviceLoader_CapSimple loader_CapSimple;

} // namespace
