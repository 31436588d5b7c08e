// The current-controlled current source (letter F): gain times the branch
// current of a controlling source, drawn from p into n, with an optional
// output conductance; one or two batched linear entries.
#include <iterator>

#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/cccs/Cccs.h"
#include "devices/support/ControlledSourceSupport.h"
#include "devices/support/DescriptorBasics.h"
#include "devices/support/DescriptorLoader.h"
#include "devices/support/DeviceQueryAnswers.h"

namespace {

// CCCSparam and CCCSask share these ids. cccsControlBranch and cccsNegCurrent have no name in the
// table below and are answered by id only.
enum CccsParam { cccsGain = 0, cccsControl = 1, cccsPos = 2, cccsNeg = 3, cccsControlBranch = 4, cccsCurrent = 6,
                 cccsNegCurrent = 7, cccsPower = 8, cccsMultiplier = 9, cccsM = 10, cccsGout = 11 };

// "gain" and "value" carry the same id and write the same field, so the one set last wins.
constexpr IFparamInfo kCccsParams[] = {
    {"ip", cccsCurrent, IF_REAL | IF_ASK, "PT_AMP", {}, -1, 0, 0, ""},
    {"pwr", cccsPower, IF_REAL | IF_ASK, "PT_WATT", {}, -1, 0, 0, ""},
    {"gain", cccsGain, 0x223004, "PT_NONE", {}, -1, 0, 0, "Gain of source"},
    {"control", cccsControl, 0x3040, "PT_UNKNOWN", {}, -1, 0, 0, "Name of controlling source"},
    {"neg_node", cccsNeg, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"pos_node", cccsPos, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"value", cccsGain, 0x213004, "PT_NONE", {}, -1, 0, 0, "Gain of source"},
    {"$multiplier", cccsMultiplier, 0x213004, "PT_NONE", {}, -1, 0, 0, ""},
    {"m", cccsM, IF_REAL | IF_ASK | IF_SET, "PT_NONE", {}, -1, 0, 0, ""},
    {"gout", cccsGout, 0x213004, "PT_SIEMEN", {}, -1, 0, 0, ""},
};

const char* const kTerminals[] = {"p", "n"};
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 0, cccsCurrent, 1, 0, nullptr}};

// Only the raw values are stored here. The products with the multipliers are formed in formGains,
// so a change reaches the batch with the next CCCSsetup or CCCStemperature.
int CCCSparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  CccsInstance& f = cccs(instance);
  switch (id) {
  case cccsGain:
    f.gain = value->real();
    f.givenFlags |= 1;
    return OK;
  case cccsControl:
    // A null string clears the name, and CCCSsetup then reports the controlling source as not
    // specified.
    f.controlName = value->string() ? CKTinternName(circuit, value->string()) : nullptr;
    return OK;
  case cccsMultiplier:
    instance->multiplier = value->real();
    return OK;
  case cccsM:
    f.m = value->real();
    return OK;
  case cccsGout:
    f.gout = value->real();
    // Bit 2 records that "gout" was given, even as 0. It keeps CCCSsetup from putting gmin in its
    // place.
    f.givenFlags |= 2;
    return OK;
  default:
    return E_BADPARM;
  }
}

// The output current; complex in AC output.
int askOutputCurrent(Circuit* circuit, const CccsInstance& f, double sign, IFparamValue* out) {
  if (controlledAcOutput(circuit)) {
    double re = 0, im = 0, pr = 0, pi = 0, nr = 0, ni = 0;
    controlledAcX(circuit, f.controlBranch, &re, &im);
    controlledAcX(circuit, f.posNode, &pr, &pi);
    controlledAcX(circuit, f.negNode, &nr, &ni);
    double outRe = f.effectiveGain * re, outIm = f.effectiveGain * im;
    if (f.effectiveGout != 0) {
      outRe += f.effectiveGout * (pr - nr);
      outIm += f.effectiveGout * (pi - ni);
    }
    out->setComplex(sign * outRe, sign * outIm);
    return OK;
  }
  // With an effective gain of 2, a control current of 3 mA, an effective gout of 1 mS and 1 V from
  // p to n, this is 6 mA + 1 mA = 7 mA. cccsNegCurrent answers the same value with the sign
  // turned.
  double i = f.effectiveGain * controlledX(circuit, f.controlBranch);
  if (f.effectiveGout != 0)
    i += f.effectiveGout * (controlledX(circuit, f.posNode) - controlledX(circuit, f.negNode));
  out->setReal(sign * i);
  return OK;
}

int CCCSask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue*) {
  CccsInstance& f = cccs(instance);
  switch (id) {
  case cccsGain:
    out->setReal(f.gain);
    return OK;
  case cccsControl:
    out->setString(f.controlName);
    return OK;
  case cccsPos:
    out->setInteger(f.posNode);
    return OK;
  case cccsNeg:
    out->setInteger(f.negNode);
    return OK;
  case cccsControlBranch:
    out->setInteger(f.controlBranch);
    return OK;
  case cccsMultiplier:
    out->setReal(instance->multiplier);
    return OK;
  case cccsM:
    out->setReal(f.m);
    return OK;
  case cccsGout:
    out->setReal(f.gout);
    return OK;
  case cccsCurrent:
  case cccsNegCurrent:
    return askOutputCurrent(circuit, f, id == cccsCurrent ? 1.0 : -1.0, out);
  case cccsPower:
    // The product of voltage and current has no phasor of its own as the linear quantities do, so
    // power is refused in AC output.
    if (controlledAcOutput(circuit))
      return E_ASKPOWER;
    out->setReal(f.effectiveGain * controlledX(circuit, f.controlBranch) *
                 (controlledX(circuit, f.posNode) - controlledX(circuit, f.negNode)));
    return OK;
  default:
    return E_BADPARM;
  }
}

// Zero values of the multiplier and "m" act as 1.
void formGains(DEVinstance* instance, CccsInstance& f) {
  // The 1 is written back into the record, so a later query of the multiplier or "m" answers 1
  // instead of 0.
  if (instance->multiplier == 0)
    instance->multiplier = 1.0;
  if (f.m == 0)
    f.m = 1.0;
  // The products start from the raw fields each time, so calling this again does not scale twice.
  // A multiplier of 2, "m" 3 and gain 5 give 30 on every call.
  f.effectiveGain = instance->multiplier * f.m * f.gain;
  f.effectiveGout = f.m * instance->multiplier * f.gout;
}

// This serves as both DEVsetup and DEVsetup2, so an instance can pass through it more than once.
// The control branch is looked up anew each time.
int CCCSsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      CccsInstance& f = cccs(instance);
      // Index 0 is ground and can't be a branch equation, so it doubles as the mark for a control
      // that is missing or not found.
      f.controlBranch = f.controlName ? devif_FindBranch(circuit, f.controlName) : 0;
      if (f.controlBranch == 0) {
        if (f.controlName)
          devif_Error(circuit, "Instance '%s': unknown controlling source '%s'", instance->name, f.controlName);
        else
          devif_Error(circuit, "Instance '%s': controlling source not specified", instance->name);
        // The instance is skipped before it gets entries or the setUp mark, and the loop goes on,
        // so further bad instances are reported in the same run.
        continue;
      }
      const bool goutGiven = (f.givenFlags & 2) != 0;
      // This must come before formGains, which scales gout. Bit 2 stays clear, so the next setup
      // still sees "gout" as not given and takes the gmin of that time.
      if (!goutGiven && circuit->optionBlock->pspiceGmin)
        f.gout = circuit->gmin;
      formGains(instance, f);
      // The control is a single unknown, the branch current, so -1 stands where a second control
      // node would go. The handle is kept because CCCStemperature changes the value through it.
      CKTcapAddControlled(circuit, f.controlBranch, -1, f.posNode, f.negNode, f.effectiveGain, &f.gainHandle,
                          instance->name);
      if (outputConductanceWanted(circuit, goutGiven))
        addOutputConductance(circuit, instance->name, f.posNode, f.negNode, f.effectiveGout, &f.goutHandle);
      f.setUp = 1;
    }
  return OK;
}

// The entries stay as setup made them and only their values are replaced. Instances that never
// completed setup have no valid handles and are passed over.
int CCCStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      CccsInstance& f = cccs(instance);
      if (!f.setUp)
        continue;
      formGains(instance, f);
      devif_SetConductance(circuit, f.effectiveGain, f.gainHandle);
      // The question must be the same as in CCCSsetup, because goutHandle belongs to an entry only
      // where the answer there was yes.
      if (outputConductanceWanted(circuit, (f.givenFlags & 2) != 0))
        devif_SetConductance(circuit, f.effectiveGout, f.goutHandle);
    }
  return OK;
}

int CCCSbatchRegister(Circuit* circuit, DEVinstance* instance) {
  devif_LoadConductance(circuit, cccs(instance).gainHandle);
  return OK;
}

// The queries read the solution through these three indices, so the control branch must follow the
// new numbering just as the nodes do. The map is indexed by the old number.
int CCCSrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  CccsInstance& f = cccs(instance);
  for (std::int32_t* node : {&f.posNode, &f.negNode, &f.controlBranch})
    *node = map[*node];
  return OK;
}

} // namespace

// The batch entries made in setup do the stamping, so the group and AC load hooks are the ones
// that do nothing.
CccsDescriptor::CccsDescriptor() {
  describeDevice(*this, {"CCCS", "CCCS", 2, kTerminals, std::size(kCccsParams), kCccsParams, sizeof(CccsInstance),
                         std::size(kTerminalInfo), kTerminalInfo});
  DEVparam = CCCSparam;
  DEVask = CCCSask;
  DEVsetup = CCCSsetup;
  DEVsetup2 = CCCSsetup;
  DEVtemperature = CCCStemperature;
  DEVrenumberNodes = CCCSrenumberNodes;
  DEVbatchRegister = CCCSbatchRegister;
  DEVadvancedIteration = linearDeviceAdvancedIteration;
  DEVgroupLoad = noGroupLoad;
  DEVacLoad = noAcLoad;
}

CccsDescriptor CCCS_dev;

// The loader takes the descriptor's address and must stay below its definition: objects of one
// source file are constructed in the order they are written.
static DescriptorLoader DeviceLoader_CCCS(&CCCS_dev, "cccs", 'F', true);
