// The IGBT's descriptor, parameter tables and its loader, which registers it
// under the model type "NIGBT" without a level.
#include <cstddef>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ModelTypeEntry.h"
#include "kernel/device/ParamDispatch.h"
#include "loadservices/Truncation.h"
#include "devices/igbt/Igbt.h"
#include "devices/mos/MosStates.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/ParamRows.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

namespace {

// The flags are single bytes, so adding the index to the array's id addresses one flag:
// igbtGivenTau is 5, which gives the id five past that of the array's first flag.
constexpr int given(int index) { return paramFieldId(offsetof(IGBT_instance, given)) + index; }
constexpr int modelGiven(int index) { return paramFieldId(offsetof(IGBT_model, given)) + index; }

#define IGBT_FIELD(field) paramFieldId(offsetof(IGBT_instance, field))
// The id comes from the field's offset in IGBT_instance, so moving a field changes its id without
// any edit to the table.
#define IGBT_SET_ROW(keyword, field, flags, value, index)                                                          \
  { keyword, IGBT_FIELD(field), flags, "PT_UNKNOWN", realDefault(value), given(index), 0, 0, "" }
// Read-only results have no flag to mark, hence the index -1.
#define IGBT_ASK_ROW(keyword, id, unit) { keyword, id, 0x1004, unit, realDefault(0), -1, 0, 0, "" }

// Five fields appear under two keywords, with and without "dev_". Both rows of a pair carry the
// same id and given index, so either spelling sets the same field and flag. Their defaults repeat
// those in IGBT_MODEL_REALS and have to be changed together with them.
const IFparamInfo kInstanceParms[] = {
    {"off", kParamOff, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), given(igbtGivenOff), 0, 0, ""},
    {"$multiplier", kParamMultiplier, 0x213004, "PT_NONE", realDefault(1), given(igbtGivenMultiplier), 0, 0, ""},
    IGBT_SET_ROW("dev_agd", agd, 0x83004, 5e-6, igbtGivenAgd),
    IGBT_SET_ROW("dev_area", area, 0x3004, 1e-5, igbtGivenArea),
    IGBT_SET_ROW("dev_kp", kp, 0x3004, 0.38, igbtGivenKp),
    IGBT_SET_ROW("dev_tau", tau, 0x3004, 7.1e-6, igbtGivenTau),
    IGBT_SET_ROW("dev_wb", wb, 0x3004, 9e-5, igbtGivenWb),
    IGBT_SET_ROW("wb", wb, 0x13004, 9e-5, igbtGivenWb),
    IGBT_SET_ROW("tau", tau, 0x13004, 7.1e-6, igbtGivenTau),
    IGBT_SET_ROW("kp", kp, 0x13004, 0.38, igbtGivenKp),
    IGBT_SET_ROW("agd", agd, 0x93004, 5e-6, igbtGivenAgd),
    IGBT_SET_ROW("area", area, 0x13004, 1e-5, igbtGivenArea),
    IGBT_ASK_ROW("Power", kIgbtPower, "PT_WATT"),
    IGBT_ASK_ROW("IC", kIgbtCurrentC, "PT_AMP"),
    IGBT_ASK_ROW("IG", kIgbtCurrentG, "PT_AMP"),
    IGBT_ASK_ROW("IE", kIgbtCurrentE, "PT_AMP"),
    IGBT_ASK_ROW("ICCER", 20003, "PT_UNKNOWN"),
    IGBT_ASK_ROW("Irb", 20004, "PT_UNKNOWN"),
    IGBT_ASK_ROW("Rb", 20005, "PT_UNKNOWN"),
    IGBT_ASK_ROW("Qbi", 20006, "PT_UNKNOWN"),
    IGBT_ASK_ROW("VebDepl", 20007, "PT_UNKNOWN"),
    IGBT_ASK_ROW("VebDif", 20008, "PT_UNKNOWN"),
    IGBT_ASK_ROW("CCER", 20009, "PT_UNKNOWN"),
    IGBT_ASK_ROW("CDG", 20010, "PT_UNKNOWN"),
    IGBT_ASK_ROW("CDS", 20011, "PT_UNKNOWN"),
    IGBT_ASK_ROW("Q", 20012, "PT_UNKNOWN"),
    IGBT_ASK_ROW("IMOS", 20013, "PT_UNKNOWN"),
    IGBT_ASK_ROW("IMULT", 20014, "PT_UNKNOWN"),
    IGBT_ASK_ROW("ICSS", 20015, "PT_UNKNOWN"),
    IGBT_ASK_ROW("IBSS", 20016, "PT_UNKNOWN"),
    IGBT_ASK_ROW("VEB", 20017, "PT_UNKNOWN"),
    IGBT_ASK_ROW("VDS", 20018, "PT_UNKNOWN"),
    IGBT_ASK_ROW("VAE", 20019, "PT_UNKNOWN"),
};

// Expanded over the same list that declares the record's fields and the given enum, so a parameter
// added to IGBT_MODEL_REALS gets its field, flag and row in one step, with matching indices.
#define IGBT_MODEL_ROW(keyword, field, value, flags)                                                               \
  {keyword,                                                                                                        \
   paramFieldId(offsetof(IGBT_model, field)),                                                                      \
   flags,                                                                                                          \
   "PT_UNKNOWN",                                                                                                   \
   realDefault(value),                                                                                             \
   modelGiven(igbtGiven_##field),                                                                                  \
   0,                                                                                                              \
   0,                                                                                                              \
   ""},
const IFparamInfo kModelParms[] = {IGBT_MODEL_REALS(IGBT_MODEL_ROW)};
#undef IGBT_MODEL_ROW

const char* const kTerminalNames[] = {"C", "G", "E"};
// Each terminal names the id of its current, which is the offset of IC, IG or IE in the instance
// record, as in the rows of the same names above.
const IFterminalInfo kTerminalInfo[] = {{"C", 0, 1, kIgbtCurrentC, 1, 0, nullptr},
                                        {"G", 0, 1, kIgbtCurrentG, 1, 0, nullptr},
                                        {"E", 0, 1, kIgbtCurrentE, 1, 0, nullptr}};
// The first charge follows seven voltages and five peaks, so it starts at 12. Each charge takes
// three slots, and the last ends at 24 + 3 = 27, which is kIgbtDoubleStates.
const std::int32_t kChargeStates[] = {12, 15, 18, 21, 24};
// The twelve leading slots keep their places in the wide precisions, but a charge takes 3 * 2 = 6
// slots, so the last ends at 36 + 6 = 42, which is kIgbtWideStates.
const std::int32_t kChargeStatesWide[] = {12, 18, 24, 30, 36};
const std::int32_t kChargeKinds[] = {0, 0, 0, 0, 0};
const DeviceAttribute kAttributes[] = {{"WEIGHT", "0.4"}, {"MODELVERSION", "1.01"}, {"LETTER", "Z"}, {"NTYPE", "NIGBT"}};

void capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) { capabilitiesFromAttributes(kAttributes, out); }
// The same figure stands as text in the "WEIGHT" attribute; keep the two equal.
void weight(Circuit*, DEVinstance*, double* out) { *out = 0.4; }

int convNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  // The list is emptied first, so a repeated call leaves these five names in this order rather
  // than adding to them.
  names->clear();
  for (const char* name : {"BIDC", "BIC", "BIBP", "BIRB", "BSQCEB"})
    names->push_back(devif_InternString(circuit, name));
  return OK;
}

} // namespace

int IGBTassignStates(Circuit* circuit, DEVinstance* instance, int* next) {
  // Both block sizes are passed on: 27 slots for double and 42 for the wide precisions. They must
  // cover the last charge of the matching offset table above.
  assignMosStateBlock(circuit, instance, next, kIgbtDoubleStates, kIgbtWideStates);
  return OK;
}

// Defined ahead of kIgbtFilled because objects in one source file are initialised in order of
// definition, and the descriptor has to exist before it is filled.
SPICEdev Hefner_IGBT_dev;

namespace {

// The value is of no interest; initialising it runs the lambda once, before the loader defined
// further down is constructed.
const bool kIgbtFilled = [] {
  SPICEdev& d = Hefner_IGBT_dev;
  d.name = "Hefner_IGBT";
  d.description = "Hefner_IGBT";
  d.terms = 3;
  d.termNames = kTerminalNames;
  d.numInstanceParms = static_cast<int>(std::size(kInstanceParms));
  d.instanceParms = kInstanceParms;
  d.numModelParms = static_cast<int>(std::size(kModelParms));
  d.modelParms = kModelParms;
  d.DEVparam = genericInstanceParam<IGBT_instance>;
  d.DEVmodParam = genericModelParam;
  d.DEVask = IGBTask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = IGBTsetup;
  d.DEVsetup2 = IGBTsetup;
  d.DEVassignStates = IGBTassignStates;
  d.DEVbindMatrix = IGBTbindMatrix;
  d.DEVtemperature = IGBTtemperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = IGBTinstLoad;
  d.DEVinstLoadQuad = IGBTinstLoadQuad;
  d.DEVinstLoadExt = IGBTinstLoadExt;
  d.DEVacLoad = IGBTacLoad;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVconvTest = IGBTconvTest;
  d.DEVinternalNodeNames = convNames;
  // Seven is igbtNodeCount, three terminals and four internal nodes; a change to IgbtNode needs
  // another routine here.
  d.DEVrenumberNodes = renumberSevenNodes;
  d.DEVprobeRegister = IGBTprobeRegister;
  d.DEVprobeWrite = IGBTprobeWrite;
  d.DEVweight = weight;
  d.DEVcapabilities = capabilities;
  d.instSize = sizeof(IGBT_instance);
  // The host's model field services bound a field position by this size, so it has to be the whole
  // IGBT_model and not just its generic header.
  d.modelSize = sizeof(IGBT_model);
  d.numTermInfo = 3;
  d.termInfo = kTerminalInfo;
  // The count must equal the length of the three arrays set below, which hold one entry for each
  // charge branch.
  d.numChargeStates = 5;
  d.chargeStateOffsets = kChargeStates;
  d.chargeStateOffsetsExt = kChargeStatesWide;
  d.chargeStateOffsetsQuad = kChargeStatesWide;
  d.chargeStateKinds = kChargeKinds;
  return true;
}();

class DeviceLoader_Hefner_IGBT : public DeviceLoader {
public:
  void install(DeviceInstaller& installer) override {
    ModelTypeEntry entry(nullptr, "NIGBT", 0, 'Z', nullptr, nullptr, 0, 0);
    installer.installDevice(&Hefner_IGBT_dev, &entry);
  }
};

// Defined last in the file, so the descriptor is complete by the time this object is constructed.
DeviceLoader_Hefner_IGBT loader_Hefner_IGBT;

} // namespace
