// The MESFET's descriptor, parameter tables, parameter set and ask, and its
// loader, which registers it under the model types "NMF" and "PMF".
#include <cstddef>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "kernel/device/ParamDispatch.h"
#include "loadservices/Truncation.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/jfet/Jfet.h"
#include "devices/mesfet/Mes.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/ParamRows.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// Builds the id of one given flag by adding the index to the field id of the array's start. The
// sum names the right element because each flag is one byte; a wider element type would need the
// index scaled.
constexpr int given(int index) { return paramFieldId(offsetof(MES_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(MES_model, given)) + index; }
constexpr IFparamDefault noDefault() { return IFparamDefault::ofInteger(0); }

#define MES_FIELD(field) paramFieldId(offsetof(MES_instance, field))
#define MES_MODEL_FIELD(field) paramFieldId(offsetof(MES_model, field))
// Rows built here carry one of the kMesParam ids instead of a field offset, and -1 in the place
// where a settable row names its given flag.
#define MES_READBACK(keyword, id, flags, type)                                                                     \
  { keyword, id, flags, type, noDefault(), -1, 0, 0, "" }

// "area" and "value" write the same field, so the later one wins, but each has its own given flag:
// code that asks whether the area was set has to look at both. "m" has a field of its own beside
// the instance's multiplier, and loadMes multiplies the two.
const IFparamInfo kInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", noDefault(), given(mesGivenOff), 0, 0, ""},
    {"area", MES_FIELD(area), 0x3004, "PT_UNKNOWN", realDefault(1), given(mesGivenArea), 0, 0, ""},
    {"value", MES_FIELD(area), 0x203004, "PT_UNKNOWN", realDefault(1), given(mesGivenValue), 0, 0, ""},
    {"ic-vds", MES_FIELD(icVds), 0x13004, "PT_VOLT", realDefault(0), given(mesGivenIcVds), 0, 0, ""},
    {"ic-vgs", MES_FIELD(icVgs), 0x13004, "PT_VOLT", realDefault(0), given(mesGivenIcVgs), 0, 0, ""},
    {"ic", kMesParamIc, 0x2104, "PT_UNKNOWN", realDefault(0), given(mesGivenIc), 0, 0, ""},
    MES_READBACK("ig", kMesParamIg, 0x1004, "PT_AMP"),
    MES_READBACK("id", kMesParamId, 0x1004, "PT_AMP"),
    MES_READBACK("is", kMesParamIs, 0x1004, "PT_AMP"),
    MES_READBACK("pwr", kMesParamPower, 0x1004, "PT_WATT"),
    MES_READBACK("dnode", kMesParamDrainNode, 0x1002, "PT_UNKNOWN"),
    MES_READBACK("gnode", kMesParamGateNode, 0x1002, "PT_UNKNOWN"),
    MES_READBACK("snode", kMesParamSourceNode, 0x1002, "PT_UNKNOWN"),
    MES_READBACK("dprimenode", kMesParamDrainPrimeNode, 0x1002, "PT_UNKNOWN"),
    MES_READBACK("sprimenode", kMesParamSourcePrimeNode, 0x1002, "PT_UNKNOWN"),
    MES_READBACK("vgs_internal", kMesParamVgs, 0x1004, "PT_VOLT"),
    MES_READBACK("vgd_internal", kMesParamVgd, 0x1004, "PT_VOLT"),
    MES_READBACK("cgd", kMesParamCgdCurrent, 0x1004, "PT_FARAD"),
    MES_READBACK("gm", kMesParamGm, 0x1004, "PT_NONE"),
    MES_READBACK("gds", kMesParamGds, 0x1004, "PT_SIEMEN"),
    MES_READBACK("ggs", kMesParamGgs, 0x1004, "PT_SIEMEN"),
    MES_READBACK("ggd", kMesParamGgd, 0x1004, "PT_SIEMEN"),
    MES_READBACK("cgs", kMesParamQgs, 0x1004, "PT_FARAD"),
    MES_READBACK("cgd", kMesParamQgd, 0x1004, "PT_FARAD"),
    {"$multiplier", kMultiplierField, 0x213004, "PT_NONE", realDefault(1), kMultiplierGivenField, 0, 0, ""},
    {"m", MES_FIELD(m), 0x213004, "PT_NONE", realDefault(1), given(mesGivenM), 0, 0, ""},
};

#define MES_MODEL_ROW(keyword, field, flags, value, index)                                                         \
  { keyword, MES_MODEL_FIELD(field), flags, "PT_UNKNOWN", realDefault(value), modelGiven(index), 0, 0, "" }

// The alias pairs vt0/vto and pb/vbi share both the field and the given flag, unlike "area" and
// "value" above. "nmf" and "pmf" have ids of their own because both act on the one polarity field.
// The default pb of 1 lies above the 0.5 that MEStemperature demands.
const IFparamInfo kModelParms[] = {
    {"nmf", kMesModelNmf, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mesGivenNmf), 0, 0, ""},
    {"pmf", kMesModelPmf, 0x3001, "PT_UNKNOWN", noDefault(), modelGiven(mesGivenPmf), 0, 0, ""},
    MES_MODEL_ROW("vt0", vto, 0x3004, -2, mesGivenVto),
    MES_MODEL_ROW("vto", vto, 0x13004, -2, mesGivenVto),
    MES_MODEL_ROW("alpha", alpha, 0x3004, 2, mesGivenAlpha),
    MES_MODEL_ROW("beta", beta, 0x3004, 0.0025, mesGivenBeta),
    MES_MODEL_ROW("lambda", lambda, 0x3004, 0, mesGivenLambda),
    MES_MODEL_ROW("b", b, 0x3004, 0.3, mesGivenB),
    MES_MODEL_ROW("rd", rd, 0x3004, 0, mesGivenRd),
    MES_MODEL_ROW("rs", rs, 0x3004, 0, mesGivenRs),
    MES_MODEL_ROW("cgs", cgs, 0x83004, 0, mesGivenCgs),
    MES_MODEL_ROW("cgd", cgd, 0x83004, 0, mesGivenCgd),
    MES_MODEL_ROW("pb", pb, 0x83004, 1, mesGivenPb),
    MES_MODEL_ROW("vbi", pb, 0x83004, 1, mesGivenPb),
    MES_MODEL_ROW("is", is, 0x3004, 1e-14, mesGivenIs),
    MES_MODEL_ROW("fc", fc, 0x3004, 0.5, mesGivenFc),
    MES_MODEL_ROW("kf", kf, 0x93004, 0, mesGivenKf),
    MES_MODEL_ROW("af", af, 0x93004, 1, mesGivenAf),
};

// "ic" takes the drain-source voltage first and the gate-source voltage second.
int setInstanceParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  MES_instance& z = mesInstance(instance);
  switch (id) {
  case kParamOff:
    z.off = static_cast<std::int32_t>(paramNumber(value));
    return OK;
  case kMesParamIc: {
    const RefArray<double>* values = value->realVectorOrNull();
    const std::size_t count = values ? values->size() : 0;
    // Anything but one or two values, a missing vector included, is refused before a field is
    // touched.
    if (count != 1 && count != 2)
      return E_BADPARM;
    // The flags set here are the ones MESinitialConditions tests; it does not look at mesGivenIc.
    // The vector (2, -0.5) gives icVds = 2 and icVgs = -0.5. With (2) alone icVgs stays as it was,
    // and is later taken from the solution unless "ic-vgs" was given.
    if (count == 2) {
      z.icVgs = (*values)[1];
      z.given[mesGivenIcVgs] = 1;
    }
    z.icVds = (*values)[0];
    z.given[mesGivenIcVds] = 1;
    return OK;
  }
  default:
    // Ids from PARAM_ID_DEVICE upwards without a case above are refused rather than taken for
    // field ids.
    return id < PARAM_ID_DEVICE ? setInstanceFieldOrMultiplier(circuit, id, value, instance) : E_BADPARM;
  }
}

int setModelParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* m, IFparamValue*) {
  MES_model& model = mesModel(m);
  switch (id) {
  case kMesModelNmf:
    // A zero value leaves the polarity alone, so "nmf=0" does not select a p-channel device. If
    // both keywords come with non-zero values, the later one wins. MESsetup turns a polarity other
    // than 1 or -1 into 1.
    if (paramNumber(value) != 0)
      model.polarity = 1;
    return OK;
  case kMesModelPmf:
    if (paramNumber(value) != 0)
      model.polarity = -1;
    return OK;
  default:
    return id < PARAM_ID_DEVICE ? devif_SetModelField(circuit, id, value, m) : E_BADPARM;
  }
}

int askModelParam(Circuit* circuit, DEVmodel* m, int id, IFparamValue* value, IFparamValue*) {
  const MES_model& model = mesModel(m);
  switch (id) {
  case kMesModelNmf:
    // Until MESsetup has settled the polarity, "nmf" and "pmf" can both answer 0.
    value->setInteger(model.polarity == 1);
    return OK;
  case kMesModelPmf:
    value->setInteger(model.polarity == -1);
    return OK;
  default:
    return id < PARAM_ID_DEVICE ? devif_GetModelField(circuit, id, value, m) : E_BADPARM;
  }
}

const char* const kTerminalNames[] = {"d", "g", "s"};
const IFterminalInfo kTerminalInfo[] = {{"d", 0, 1, kMesParamId, 1, 0, nullptr},
                                        {"g", 0, 1, kMesParamIg, 1, 0, nullptr},
                                        {"s", 0, 1, kMesParamIs, 1, 0, nullptr}};
const char* const kNoiseNames[] = {"rd", "rs", "id", "1overf", ""};
// Offsets from the instance's firstState, not absolute state indices. The matching current sits
// one slot after each charge.
const std::int32_t kChargeStates[] = {kMesStateQgd, kMesStateQgs};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) {
  out->advancedIteration = true;
  out->transientRestart = true;
}
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.25; }

} // namespace

SPICEdev MES_dev;

namespace {

// Dynamic initialisation within one source file follows the order of definition, so MES_dev is
// constructed first, then filled here, and only then is loader_MES constructed. Keep the three in
// this order.
const bool kMesFilled = [] {
  SPICEdev& d = MES_dev;
  d.name = "MES";
  d.description = "GaAs MESFET";
  d.terms = 3;
  d.termNames = kTerminalNames;
  d.numInstanceParms = static_cast<int>(std::size(kInstanceParms));
  d.instanceParms = kInstanceParms;
  d.numModelParms = static_cast<int>(std::size(kModelParms));
  d.modelParms = kModelParms;
  d.DEVparam = setInstanceParam;
  d.DEVmodParam = setModelParam;
  d.DEVask = MESask;
  d.DEVmodAsk = askModelParam;
  d.DEVsetup = MESsetup;
  // One function can serve both hooks because MESsetup assigns firstState afresh from the caller's
  // running count on each call.
  d.DEVsetup2 = MESsetup;
  d.DEVbindMatrix = MESbindMatrix;
  d.DEVtemperature = MEStemperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = MESinstLoad;
  d.DEVinstLoadQuad = MESinstLoadQuad;
  d.DEVacLoad = MESacLoad;
  d.DEVnoise = MESnoise;
  d.DEVtrunc = devif_Trunc;
  d.DEVconvTestPlain = MESconvTest;
  d.DEVinitialConditions = MESinitialConditions;
  // This is the JFET's function run on MES instances, so check it before moving the node fields of
  // MES_instance.
  d.DEVrenumberNodes = JFET2renumberNodes;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  // The kernel handles records through DEVinstance and DEVmodel pointers, which mesInstance and
  // mesModel cast to the full types. The sizes must therefore cover the whole records, not just
  // their gen part.
  d.instSize = sizeof(MES_instance);
  d.modelSize = sizeof(MES_model);
  d.numTermInfo = 3;
  d.termInfo = kTerminalInfo;
  d.numChargeStates = 2;
  d.chargeStateOffsets = kChargeStates;
  // Written as a literal, like the counts of terminals and charge states, so it has to be changed
  // by hand together with kNoiseNames.
  d.numNoiseSources = 5;
  d.noiseSourceNames = kNoiseNames;
  return true;
}();

class DeviceLoader_MES : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    // The PMF entry is built first because the NMF entry links to it; handing over the head of the
    // chain passes both. The two names share one descriptor, and the load tells the channels apart
    // by the model's polarity alone.
    ModelTypeEntry pmf(nullptr, "PMF", 0, 'Z', nullptr, nullptr, 0, 0);
    ModelTypeEntry nmf(&pmf, "NMF", 0, 'Z', nullptr, nullptr, 0, 0);
    installer.installDevice(&MES_dev, &nmf);
  }
};

DeviceLoader_MES loader_MES;

} // namespace
