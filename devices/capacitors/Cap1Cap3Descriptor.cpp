// What the descriptors of CAP1 and CAP3 share.
#include "loadservices/Truncation.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/RangeAudit.h"
#include "devices/support/StateReservation.h"

namespace {

// Fills a device descriptor for either of two capacitor models, with one flag choosing between
// them. The flag selects the parameter tables, the state assignment, the three loads, the
// capabilities answer and the charge offsets; the other callbacks are common, which works because
// both models use the same instance and model records. The charge offsets come from the state
// layouts the loads use, so the truncation check and the loads agree on where a charge lies.
const char* const kTerminalNames[] = {"P", "N"};
// Every current carries the ACI mark: kept by wildcards only with "allaci".
const IFterminalInfo kTerminalInfo[] = {{"P", 0, 1, kCap13CurrentP, 1, 1, "N"}, {"N", 0, 1, kCap13CurrentN, 1, 1, "P"}};

// The charges the truncation service checks, per precision layout.
const std::int32_t kCap1Charges[] = {kCap13StateNonlinearCharge, kCap1States.linearCharge[0]};
// In the wide layout the nonlinear charge, its derivative and its truncation slot take two doubles
// each, so the linear charge moves from slot 5 to slot 2 + 6 = 8.
const std::int32_t kCap1ChargesWide[] = {kCap13StateNonlinearCharge, kCap1States.linearCharge[1]};
// One array serves both layouts of CAP3: with no nonlinear charge ahead of it, the linear charge
// starts at slot 2 in either.
const std::int32_t kCap3Charges[] = {kCap3States.linearCharge[0]};

// The attribute rows the capabilities answer reads; only the model type differs.
const DeviceAttribute kCap1Attributes[] = {{"MTYPE", "cap_1"}, {"LETTER", "C"}, {"ALLACI", "TRUE"}, {"WEIGHT", "0.02"}};
const DeviceAttribute kCap3Attributes[] = {{"MTYPE", "cap_3"}, {"LETTER", "C"}, {"ALLACI", "TRUE"}, {"WEIGHT", "0.02"}};

void cap1Capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) {
  capabilitiesFromAttributes(kCap1Attributes, out);
}
void cap3Capabilities(Circuit*, DEVinstance*, DeviceCapabilities* out) {
  capabilitiesFromAttributes(kCap3Attributes, out);
}

} // namespace

void CAP13audit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  auditValueRange(instance, "CAPACITANCE", cap13Instance(instance).capacitance, audit);
}

void fillCap13Descriptor(SPICEdev& d, const char* name, bool nonlinear) {
  const Cap13Tables tables = cap13Tables(nonlinear);
  d.name = name;
  d.description = name;
  d.terms = 2;
  d.termNames = kTerminalNames;
  d.numInstanceParms = tables.instanceCount;
  d.instanceParms = tables.instance;
  d.numModelParms = tables.modelCount;
  d.modelParms = tables.model;
  d.DEVparam = CAP13param;
  d.DEVmodParam = genericModelParam;
  d.DEVask = CAP13ask;
  d.DEVmodAsk = genericModelAsk;
  d.DEVsetup = CAP13setup;
  d.DEVsetup2 = CAP13setup;
  // CAP3 in double needs five slots, x0, v and three for its charge; CAP1 needs eight and so has
  // its own routine.
  d.DEVassignStates = nonlinear ? CAP1assignStates : assignFiveStates;
  d.DEVbindMatrix = CAP13bindMatrix;
  d.DEVtemperature = CAP13temperature;
  d.DEVgroupLoad = noGroupLoad;
  d.DEVinstLoad = nonlinear ? CAP1instLoad : CAP3instLoad;
  d.DEVinstLoadExt = nonlinear ? CAP1instLoadExt : CAP3instLoadExt;
  d.DEVinstLoadQuad = nonlinear ? CAP1_instLoadQuad : CAP3_instLoadQuad;
  d.DEVacLoad = CAP13acLoad;
  d.DEVtrunc = devif_Trunc;
  d.DEVtruncExt = devif_TruncExt;
  d.DEVtruncQuad = devif_TruncQuad;
  d.DEVinitialConditions = CAP13initialConditions;
  d.DEVrenumberNodes = renumberFourNodes;
  d.DEVprobeRegister = CAP13probeRegister;
  d.DEVprobeWrite = CAP13probeWrite;
  d.DEVweight = standardWeight;
  d.DEVmodelAudit = CAP13audit;
  d.DEVcapabilities = nonlinear ? cap1Capabilities : cap3Capabilities;
  d.instSize = sizeof(CAP1instance);
  d.modelSize = sizeof(CAP1model);
  d.numTermInfo = 2;
  d.termInfo = kTerminalInfo;
  // The count must match the length of the offset arrays chosen below.
  d.numChargeStates = nonlinear ? 2 : 1;
  d.chargeStateOffsets = nonlinear ? kCap1Charges : kCap3Charges;
  d.chargeStateOffsetsExt = nonlinear ? kCap1ChargesWide : kCap3Charges;
  // The binary128 load uses the same wide layout as the 80-bit one.
  d.chargeStateOffsetsQuad = d.chargeStateOffsetsExt;
}
