// The current-controlled voltage source (letter H): a branch equation
// V(p) - V(n) = gain I(control) made of three batched linear entries.
#include <iterator>

#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/ccvs/Ccvs.h"
#include "devices/support/BranchLookup.h"
#include "devices/support/ControlledSourceSupport.h"
#include "devices/support/DescriptorBasics.h"
#include "devices/support/DescriptorLoader.h"
#include "devices/support/DeviceQueryAnswers.h"

namespace {

// The ids from ccvsPos to ccvsControlBranch must stay consecutive and in this order, because
// CCVSask uses them to index an array.
enum CcvsParam { ccvsGain = 0, ccvsControl = 1, ccvsPos = 2, ccvsNeg = 3, ccvsBranch = 4, ccvsControlBranch = 5,
                 ccvsCurrent = 7, ccvsNegCurrent = 8, ccvsPower = 9, ccvsMultiplier = 10 };

constexpr IFparamInfo kCcvsParams[] = {
    {"ip", ccvsCurrent, IF_REAL | IF_ASK, "PT_AMP", {}, -1, 0, 0, ""},
    {"pwr", ccvsPower, IF_REAL | IF_ASK, "PT_WATT", {}, -1, 0, 0, ""},
    {"gain", ccvsGain, 0x223004, "PT_OHM", {}, -1, 0, 0, "Transresistance (gain)"},
    {"control", ccvsControl, 0x3040, "PT_UNKNOWN", {}, -1, 0, 0, "Controlling voltage source"},
    {"pos_node", ccvsPos, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"neg_node", ccvsNeg, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"value", ccvsGain, 0x213004, "PT_OHM", {}, -1, 0, 0, "Transresistance (gain)"},
    {"$multiplier", ccvsMultiplier, 0x213004, "PT_NONE", {}, -1, 0, 0, ""},
};

const char* const kTerminals[] = {"p", "n"};
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 1, ccvsCurrent, 0, 0, nullptr}};

// "$multiplier" is refused: the multiplier has no meaning for this source.
int CCVSparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  CcvsInstance& h = ccvs(instance);
  switch (id) {
  case ccvsGain:
    h.gain = value->real();
    h.givenFlags |= 1;
    return OK;
  case ccvsControl:
    // As with the gain, nothing is resolved here. The name is turned into a branch in CCVSsetup,
    // so the controlling source may be set up or named later than this call.
    h.controlName = value->string() ? CKTinternName(circuit, value->string()) : nullptr;
    return OK;
  default:
    return E_BADPARM;
  }
}

int CCVSask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue*) {
  CcvsInstance& h = ccvs(instance);
  switch (id) {
  case ccvsGain:
    out->setReal(h.gain);
    return OK;
  case ccvsControl:
    out->setString(h.controlName);
    return OK;
  case ccvsPos:
  case ccvsNeg:
  case ccvsBranch:
  case ccvsControlBranch: {
    // The order follows the enum: ccvsBranch is 4, and 4 - 2 = 2 picks h.branch. A new id between
    // them needs a new element at the same place.
    const std::int32_t nodes[] = {h.posNode, h.negNode, h.branch, h.controlBranch};
    out->setInteger(nodes[id - ccvsPos]);
    return OK;
  }
  case ccvsCurrent:
  case ccvsNegCurrent:
    // The output current is an unknown of the system itself, so it is read from the branch and not
    // computed from the gain.
    return askBranchCurrent(circuit, h.branch, id == ccvsCurrent ? 1.0 : -1.0, out);
  case ccvsPower:
    if (controlledAcOutput(circuit))
      return E_ASKPOWER;
    // A branch current of 2 mA with 3 V from p to n gives 6 mW, positive when the source absorbs
    // power.
    out->setReal(controlledX(circuit, h.branch) *
                 (controlledX(circuit, h.posNode) - controlledX(circuit, h.negNode)));
    return OK;
  default:
    return E_BADPARM;
  }
}

int CCVSsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      CcvsInstance& h = ccvs(instance);
      // The branch is created once. The test for 0 keeps a second pass, as DEVsetup2, from adding
      // another equation for the same instance. A failure here ends the whole setup with its code,
      // while a missing control below only skips the instance.
      if (h.branch == 0)
        if (const int result = DEVcreateBranch(circuit, &h.branch, instance->name, "p", instance))
          return result;
      h.controlBranch = h.controlName ? devif_FindBranch(circuit, h.controlName) : 0;
      if (h.controlBranch == 0) {
        if (h.controlName)
          devif_Error(circuit, "Instance '%s': unknown controlling source '%s'", instance->name, h.controlName);
        else
          devif_Error(circuit, "Instance '%s': controlling source not specified", instance->name);
        continue;
      }
      // With both terminals on one node V(p) - V(n) is 0 whatever the solution, so the equation
      // could not set the output voltage. The instance is reported but not skipped.
      if (h.posNode == h.negNode)
        devif_Error(circuit, "Instance '%s': shorted current controlled voltage source", instance->name);
      // The branch row stands in the negative output place, so this entry adds -gain I(control) to
      // it. The next entry adds V(p) - V(n) to the same row, and together they make V(p) - V(n) -
      // gain I(control) = 0. A gain of 50 ohms and 10 mA give 0.5 V.
      CKTcapAddControlled(circuit, h.controlBranch, -1, -1, h.branch, h.gain, &h.gainHandle, instance->name);
      CKTcapAddControlled(circuit, h.posNode, h.negNode, h.branch, 0, 1.0, &h.branchRowHandle, instance->name);
      // The branch current leaves node p and enters node n, which ties the new unknown to the
      // current sums of both nodes.
      CKTcapAddControlled(circuit, h.branch, -1, h.posNode, h.negNode, 1.0, &h.kclHandle, instance->name);
      h.setUp = 1;
    }
  return OK;
}

// Only the gain can have changed since setup. The other two entries hold the constant 1 and are
// left alone.
int CCVStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (ccvs(instance).setUp)
        devif_SetConductance(circuit, ccvs(instance).gain, ccvs(instance).gainHandle);
  return OK;
}

// All three entries are needed for each instance: without the one for the current sums the branch
// current would not reach the nodes, and without the other two the branch row would be incomplete.
int CCVSbatchRegister(Circuit* circuit, DEVinstance* instance) {
  CcvsInstance& h = ccvs(instance);
  devif_LoadConductance(circuit, h.kclHandle);
  devif_LoadConductance(circuit, h.branchRowHandle);
  devif_LoadConductance(circuit, h.gainHandle);
  return OK;
}

// The instance's own branch is renumbered too, since the current and power queries read the
// solution through it.
int CCVSrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  CcvsInstance& h = ccvs(instance);
  for (std::int32_t* node : {&h.posNode, &h.negNode, &h.branch, &h.controlBranch})
    *node = map[*node];
  return OK;
}

// The template argument supplies the record type, so that the shared search can reach the branch
// field of this source.
int CCVSfindBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel**) {
  return findOwnBranch<CcvsInstance>(circuit, models, name);
}

} // namespace

// Unlike a source without an equation of its own, this one also fills DEVfindBranch, so its branch
// can be looked up by instance name.
CcvsDescriptor::CcvsDescriptor() {
  describeDevice(*this, {"CCVS", "CCVS", 2, kTerminals, std::size(kCcvsParams), kCcvsParams, sizeof(CcvsInstance),
                         std::size(kTerminalInfo), kTerminalInfo});
  DEVparam = CCVSparam;
  DEVask = CCVSask;
  DEVsetup = CCVSsetup;
  DEVsetup2 = CCVSsetup;
  DEVtemperature = CCVStemperature;
  DEVrenumberNodes = CCVSrenumberNodes;
  DEVbatchRegister = CCVSbatchRegister;
  DEVadvancedIteration = linearDeviceAdvancedIteration;
  DEVfindBranch = CCVSfindBranch;
  DEVgroupLoad = noGroupLoad;
  DEVacLoad = noAcLoad;
}

CcvsDescriptor CCVS_dev;

// This must follow the definition of CCVS_dev, whose constructor has then already filled the
// descriptor when the loader receives its address.
static DescriptorLoader DeviceLoader_CCVS(&CCVS_dev, "$$ccvs", 'H', true);
