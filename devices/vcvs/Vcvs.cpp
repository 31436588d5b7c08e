// The voltage-controlled voltage source (letter E): a branch equation
// V(p) - V(n) = gain (V(cp) - V(cn)) made of three batched linear entries.
// The controlling pair may be given by a two-terminal instance ("control").
#include <iterator>
#include <vector>

#include "kernel/CircuitLookups.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/support/BranchLookup.h"
#include "devices/support/ControlledSourceSupport.h"
#include "devices/support/DescriptorBasics.h"
#include "devices/support/DescriptorLoader.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/vcvs/Vcvs.h"

namespace {

// The ids from vcvsPos to vcvsBranch must stay consecutive, because VCVSask subtracts vcvsPos to
// index its node array.
enum VcvsParam { vcvsGain = 0, vcvsPos = 1, vcvsNeg = 2, vcvsControlPos = 3, vcvsControlNeg = 4, vcvsBranch = 5,
                 vcvsCurrent = 8, vcvsNegCurrent = 9, vcvsControlCurrent = 10, vcvsControlNegCurrent = 11,
                 vcvsPower = 12, vcvsControl = 13, vcvsMultiplier = 14 };

// "gain" and "value" set the same field. "control" names a device in place of the cp and cn nodes.
constexpr IFparamInfo kVcvsParams[] = {
    {"ip", vcvsCurrent, IF_REAL | IF_ASK, "PT_AMP", {}, -1, 0, 0, ""},
    {"pwr", vcvsPower, IF_REAL | IF_ASK, "PT_WATT", {}, -1, 0, 0, ""},
    {"gain", vcvsGain, 0x223004, "PT_NONE", {}, -1, 0, 0, "Voltage gain"},
    {"pos_node", vcvsPos, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"neg_node", vcvsNeg, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"cont_p_node", vcvsControlPos, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"cont_n_node", vcvsControlNeg, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"value", vcvsGain, 0x213004, "PT_NONE", {}, -1, 0, 0, "Voltage gain"},
    {"control", vcvsControl, 0x3040, "PT_UNKNOWN", {}, -1, 0, 0, "Alternative input using two terminal device"},
    {"$multiplier", vcvsMultiplier, 0x213004, "PT_NONE", {}, -1, 0, 0, ""},
};

const char* const kTerminals[] = {"p", "n", "cp", "cn"};
// As with the current source, the control pair has its own current id, which is answered through
// askZeroCurrent.
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 1, vcvsCurrent, 0, 0, nullptr},
                                        {"c", 3, 0, vcvsControlCurrent, 1, 0, nullptr}};

// Records values without touching the matrix. A new gain reaches its entry through
// VCVStemperature, and a new control name takes effect at setup.
int VCVSparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  VcvsInstance& e = vcvs(instance);
  switch (id) {
  case vcvsGain:
    e.gain = value->real();
    e.givenFlags |= 1;
    return OK;
  case vcvsControl:
    // Just the name is kept here; takeControlNodes turns it into node numbers during setup.
    e.controlName = value->string() ? CKTinternName(circuit, value->string()) : nullptr;
    e.givenFlags |= 2;
    return OK;
  case vcvsMultiplier: // accepted; the multiplier does not enter the entries
    return OK;
  default:
    return E_BADPARM;
  }
}

int VCVSask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue*) {
  VcvsInstance& e = vcvs(instance);
  switch (id) {
  case vcvsGain:
    out->setReal(e.gain);
    return OK;
  case vcvsPos:
  case vcvsNeg:
  case vcvsControlPos:
  case vcvsControlNeg:
  case vcvsBranch: {
    // The branch equation number is the fifth element, matching vcvsBranch - vcvsPos = 4.
    const std::int32_t nodes[] = {e.posNode, e.negNode, e.controlPosNode, e.controlNegNode, e.branch};
    out->setInteger(nodes[id - vcvsPos]);
    return OK;
  }
  case vcvsControl:
    out->setString(e.controlName);
    return OK;
  case vcvsCurrent:
  case vcvsNegCurrent:
    // The current is itself an unknown of the circuit, so it is read from the solution at the
    // branch number and needs no gain or voltages.
    return askBranchCurrent(circuit, e.branch, id == vcvsCurrent ? 1.0 : -1.0, out);
  case vcvsPower:
    if (controlledAcOutput(circuit))
      return E_ASKPOWER;
    // Output voltage times branch current, so a positive result is power absorbed by the source.
    // AC output has been turned away above.
    out->setReal(controlledX(circuit, e.branch) *
                 (controlledX(circuit, e.posNode) - controlledX(circuit, e.negNode)));
    return OK;
  case vcvsControlCurrent:
  case vcvsControlNegCurrent:
    return askZeroCurrent(out);
  default:
    return E_BADPARM;
  }
}

// The controlling pair from the "control" instance's two terminals.
void takeControlNodes(Circuit* circuit, DEVinstance* instance, VcvsInstance& e) {
  // Replaces the control nodes of the instance with those of the named device. On failure it
  // reports an error and leaves the nodes as they were; it returns nothing, so VCVSsetup carries
  // on with the old nodes.
  DEVinstance* control = nullptr;
  int type = -1;
  if (devif_FindInstance(circuit, &type, &control, e.controlName, false) != OK || !control) {
    devif_Error(circuit, "Instance '%s': Controlling device '%s' not found", instance->name, e.controlName);
    return;
  }
  std::vector<int> nodes;
  CKTgetInstanceNodes(circuit, circuit->deviceDatabase, control, &nodes);
  // A device with any other number of terminals has no single voltage to control by.
  if (nodes.size() != 2) {
    devif_Error(circuit, "Instance '%s': Controlling device '%s' must have two terminals", instance->name,
                e.controlName);
    return;
  }
  // The first terminal becomes the positive control, so the terminal order of the named device
  // decides the sign of the output.
  e.controlPosNode = nodes[0];
  e.controlNegNode = nodes[1];
}

// Creates the branch unknown, settles the control nodes, then adds the three entries. The order
// matters, as the entries are given the node and branch numbers by value.
int VCVSsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      VcvsInstance& e = vcvs(instance);
      // A nonzero branch is kept, so a repeated setup does not create a second unknown. If
      // creation fails, the error is returned at once and the remaining instances are not set up.
      if (e.branch == 0)
        if (const int result = DEVcreateBranch(circuit, &e.branch, instance->name, "p", instance))
          return result;
      if (e.givenFlags & 2)
        takeControlNodes(circuit, instance, e);
      // Puts -gain (V(cp) - V(cn)) into the branch row: the branch stands on the negative output
      // side, and -1 marks the side that is absent.
      CKTcapAddControlled(circuit, e.controlPosNode, e.controlNegNode, -1, e.branch, e.gain, &e.gainHandle,
                          instance->name);
      // Adds V(p) - V(n) to the same row, which completes the equation. With a gain of 10 and 0.2
      // V of control the row reads V(p) - V(n) - 2 = 0.
      CKTcapAddControlled(circuit, e.posNode, e.negNode, e.branch, -1, 1.0, &e.branchRowHandle, instance->name);
      // Here the branch current is the controlling quantity: it leaves node p and enters node n
      // with a factor of 1, which ties the unknown into the current sums of both nodes.
      CKTcapAddControlled(circuit, e.branch, -1, e.posNode, e.negNode, 1.0, &e.kclHandle, instance->name);
      e.setUp = 1;
      // With p and n on one node the two output terms cancel, and the branch row no longer
      // determines the current. The error is reported, but the function still returns OK.
      if (e.posNode == e.negNode)
        devif_Error(circuit, "Instance '%s': shorted voltage controlled voltage source", instance->name);
    }
  return OK;
}

// Updates the gain entry alone, since the other two hold a constant 1. Instances without setup are
// skipped, having no handle yet.
int VCVStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (vcvs(instance).setUp)
        devif_SetConductance(circuit, vcvs(instance).gain, vcvs(instance).gainHandle);
  return OK;
}

// All three entries have to be loaded: the gain and branch-row entries form the voltage equation,
// and the kcl entry feeds the current into the nodes.
int VCVSbatchRegister(Circuit* circuit, DEVinstance* instance) {
  VcvsInstance& e = vcvs(instance);
  devif_LoadConductance(circuit, e.gainHandle);
  devif_LoadConductance(circuit, e.kclHandle);
  devif_LoadConductance(circuit, e.branchRowHandle);
  return OK;
}

// The branch is renumbered along with the nodes because it is an index into the same solution, as
// the readbacks show.
int VCVSrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  VcvsInstance& e = vcvs(instance);
  for (std::int32_t* node : {&e.posNode, &e.negNode, &e.controlPosNode, &e.controlNegNode, &e.branch})
    *node = map[*node];
  return OK;
}

int VCVSfindBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel**) {
  return findOwnBranch<VcvsInstance>(circuit, models, name);
}

} // namespace

// Setup is installed in both slots, which works for the branch because an existing one is reused.
// Unlike the current source, this device also fills DEVfindBranch, as it owns a branch unknown.
VcvsDescriptor::VcvsDescriptor() {
  describeDevice(*this, {"VCVS", "VCVS", 4, kTerminals, std::size(kVcvsParams), kVcvsParams, sizeof(VcvsInstance),
                         std::size(kTerminalInfo), kTerminalInfo});
  DEVparam = VCVSparam;
  DEVask = VCVSask;
  DEVsetup = VCVSsetup;
  DEVsetup2 = VCVSsetup;
  DEVtemperature = VCVStemperature;
  DEVrenumberNodes = VCVSrenumberNodes;
  DEVbatchRegister = VCVSbatchRegister;
  DEVadvancedIteration = linearDeviceAdvancedIteration;
  DEVfindBranch = VCVSfindBranch;
  DEVgroupLoad = noGroupLoad;
  DEVacLoad = noAcLoad;
}

// Defined ahead of the loader so that its constructor has filled the function slots by the time
// the loader receives its address.
VcvsDescriptor VCVS_dev;

static DescriptorLoader DeviceLoader_VCVS(&VCVS_dev, "$$vcvs", 'E', true);
