// The voltage-controlled current source (letter G): gain (V(cp) - V(cn)) drawn
// from p into n, with an optional output conductance; one or two batched
// linear entries. With its controls on its own terminals it is a conductance.
#include <iterator>

#include "kernel/CktErrorList.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/support/ControlledSourceSupport.h"
#include "devices/support/DescriptorBasics.h"
#include "devices/support/DescriptorLoader.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/vccs/Vccs.h"

namespace {

// The four node ids must stay consecutive and in this order, because VCCSask uses id - vccsPos as
// an array index.
enum VccsParam { vccsGain = 0, vccsPos = 2, vccsNeg = 3, vccsControlPos = 4, vccsControlNeg = 5, vccsCurrent = 7,
                 vccsNegCurrent = 8, vccsControlCurrent = 9, vccsControlNegCurrent = 10, vccsPower = 11,
                 vccsMultiplier = 12, vccsM = 13, vccsGout = 14 };

// "gain", "gm" and "value" share one id, so whichever is set last wins. The two control currents
// and the negative output current have no keyword here.
constexpr IFparamInfo kVccsParams[] = {
    {"ip", vccsCurrent, IF_REAL | IF_ASK, "PT_AMP", {}, -1, 0, 0, ""},
    {"pwr", vccsPower, IF_REAL | IF_ASK, "PT_WATT", {}, -1, 0, 0, ""},
    {"gain", vccsGain, 0x223004, "PT_SIEMEN", {}, -1, 0, 0, "Transconductance of source (gain)"},
    {"gm", vccsGain, 0x213004, "PT_SIEMEN", {}, -1, 0, 0, "Transconductance of source (gain)"},
    {"pos_node", vccsPos, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"neg_node", vccsNeg, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"cont_p_node", vccsControlPos, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"cont_n_node", vccsControlNeg, IF_INTEGER | IF_ASK, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"value", vccsGain, 0x213004, "PT_SIEMEN", {}, -1, 0, 0, "Transconductance of source (gain)"},
    {"$multiplier", vccsMultiplier, 0x213004, "PT_NONE", {}, -1, 0, 0, ""},
    {"m", vccsM, 0x13004, "PT_NONE", {}, -1, 0, 0, ""},
    {"gout", vccsGout, 0x213004, "PT_SIEMEN", {}, -1, 0, 0, ""},
};

const char* const kTerminals[] = {"p", "n", "cp", "cn"};
// The first pair carries the output current, the second the control current, which VCCSask answers
// through askZeroCurrent.
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 0, vccsCurrent, 1, 0, nullptr},
                                        {"c", 3, 0, vccsControlCurrent, 1, 0, nullptr}};

// Stores the raw value and marks it as given, nothing more. The batched entries keep their old
// values until formGains has run again and VCCStemperature has passed the results on.
int VCCSparam(Circuit*, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  VccsInstance& g = vccs(instance);
  switch (id) {
  case vccsGain:
    g.gain = value->real();
    g.givenFlags |= 1;
    return OK;
  case vccsMultiplier:
    // The multiplier lives in the generic instance record with a given flag of its own, so it has
    // no bit in givenFlags.
    instance->multiplier = value->real();
    instance->multiplierGiven = 1;
    return OK;
  case vccsM:
    g.m = value->real();
    g.givenFlags |= 2;
    return OK;
  case vccsGout:
    g.gout = value->real();
    g.givenFlags |= 4;
    return OK;
  default:
    return E_BADPARM;
  }
}

int VCCSask(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue*) {
  VccsInstance& g = vccs(instance);
  switch (id) {
  case vccsGain:
    out->setReal(g.gain);
    return OK;
  case vccsPos:
  case vccsNeg:
  case vccsControlPos:
  case vccsControlNeg: {
    // The order must match the ids from vccsPos to vccsControlNeg; vccsControlPos, for instance,
    // is 4 - 2 = 2, the third element.
    const std::int32_t nodes[] = {g.posNode, g.negNode, g.controlPosNode, g.controlNegNode};
    out->setInteger(nodes[id - vccsPos]);
    return OK;
  }
  case vccsMultiplier:
    out->setReal(instance->multiplier);
    return OK;
  case vccsM:
    out->setReal(g.m);
    return OK;
  case vccsGout:
    out->setReal(g.gout);
    return OK;
  case vccsCurrent:
  case vccsNegCurrent: {
    // Both ids share one computation. The positive one is the current from p through the source to
    // n.
    const double sign = id == vccsCurrent ? 1.0 : -1.0;
    // After an AC analysis the solution is complex, so the answer is too. The gains are real,
    // which lets the real and imaginary parts be formed separately.
    if (controlledAcOutput(circuit)) {
      double cpr = 0, cpi = 0, cnr = 0, cni = 0, pr = 0, pi = 0, nr = 0, ni = 0;
      controlledAcX(circuit, g.controlPosNode, &cpr, &cpi);
      controlledAcX(circuit, g.controlNegNode, &cnr, &cni);
      controlledAcX(circuit, g.posNode, &pr, &pi);
      controlledAcX(circuit, g.negNode, &nr, &ni);
      double re = g.effectiveGain * (cpr - cnr), im = g.effectiveGain * (cpi - cni);
      if (g.effectiveGout != 0) {
        re += g.effectiveGout * (pr - nr);
        im += g.effectiveGout * (pi - ni);
      }
      out->setComplex(sign * re, sign * im);
      return OK;
    }
    // With an effective gain of 2 mS, 1.5 V on cp and 0.5 V on cn, i is 2 mA. Any output
    // conductance adds its own share from the voltage across p and n.
    double i = g.effectiveGain * (controlledX(circuit, g.controlPosNode) - controlledX(circuit, g.controlNegNode));
    if (g.effectiveGout != 0)
      i += g.effectiveGout * (controlledX(circuit, g.posNode) - controlledX(circuit, g.negNode));
    out->setReal(sign * i);
    return OK;
  }
  case vccsPower:
    // Power is refused for AC output, before any real solution value is read.
    if (controlledAcOutput(circuit))
      return E_ASKPOWER;
    out->setReal((controlledX(circuit, g.controlPosNode) - controlledX(circuit, g.controlNegNode)) * g.gain *
                 (controlledX(circuit, g.posNode) - controlledX(circuit, g.negNode)));
    return OK;
  case vccsControlCurrent:
  case vccsControlNegCurrent:
    return askZeroCurrent(out);
  default:
    return E_BADPARM;
  }
}

// Values that were not given take their defaults: a multiplier and an "m"
// set to 0 give a zero gain.
void formGains(DEVinstance* instance, VccsInstance& g) {
  // The defaults are written back into the record, so asking for "m" or "$multiplier" after setup
  // returns 1 when nothing was given.
  if (!(g.givenFlags & 2))
    g.m = 1.0;
  if (!instance->multiplierGiven)
    instance->multiplier = 1.0;
  // With m = 3, a multiplier of 2 and a gain of 1 mS the effective gain is 6 mS. The raw gain and
  // gout are left alone, so calling this again does not compound the factors.
  g.effectiveGain = g.m * instance->multiplier * g.gain;
  g.effectiveGout = g.m * instance->multiplier * g.gout;
}

// Creates the batched entries and keeps their handles in the instance. The effective values must
// be formed first, since they are passed in as the entries' initial values.
int VCCSsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      VccsInstance& g = vccs(instance);
      const bool goutGiven = (g.givenFlags & 4) != 0;
      // The given bit stays clear when gmin is used, so the value still counts as a default in
      // later tests and a repeated setup takes the circuit's gmin afresh.
      if (!goutGiven && circuit->optionBlock->pspiceGmin)
        g.gout = circuit->gmin;
      formGains(instance, g);
      // The controlling pair comes first, then the pair that receives the current. With equal
      // pairs the entry acts as a plain conductance between p and n.
      CKTcapAddControlled(circuit, g.controlPosNode, g.controlNegNode, g.posNode, g.negNode, g.effectiveGain,
                          &g.gainHandle, instance->name);
      // goutHandle is filled under this condition alone, so code that uses the handle has to
      // repeat the same test.
      if (outputConductanceWanted(circuit, goutGiven))
        addOutputConductance(circuit, instance->name, g.posNode, g.negNode, g.effectiveGout, &g.goutHandle);
      g.setUp = 1;
    }
  return OK;
}

// Pushes changed gains into the entries that setup made, without creating new ones. This is how a
// parameter altered after setup reaches the matrix.
int VCCStemperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      VccsInstance& g = vccs(instance);
      // An instance that has not been through setup has no handles to update.
      if (!g.setUp)
        continue;
      formGains(instance, g);
      devif_SetConductance(circuit, g.effectiveGain, g.gainHandle);
      // Repeats the test from setup, with the given state taken from the same bit, so that
      // goutHandle is used when its entry exists.
      if (outputConductanceWanted(circuit, (g.givenFlags & 4) != 0))
        devif_SetConductance(circuit, g.effectiveGout, g.goutHandle);
    }
  return OK;
}

int VCCSbatchRegister(Circuit* circuit, DEVinstance* instance) {
  devif_LoadConductance(circuit, vccs(instance).gainHandle);
  return OK;
}

// map is indexed by the old node number and yields the new one. The node fields must follow,
// because the readbacks index the solution with them; the handles do not change here.
int VCCSrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  VccsInstance& g = vccs(instance);
  for (std::int32_t* node : {&g.posNode, &g.negNode, &g.controlPosNode, &g.controlNegNode})
    *node = map[*node];
  return OK;
}

} // namespace

VccsDescriptor::VccsDescriptor() {
  describeDevice(*this, {"VCCS", "VCCS", 4, kTerminals, std::size(kVccsParams), kVccsParams, sizeof(VccsInstance),
                         std::size(kTerminalInfo), kTerminalInfo});
  DEVparam = VCCSparam;
  DEVask = VCCSask;
  DEVsetup = VCCSsetup;
  // Both setup slots run the same function, so it must work from the raw parameters each time.
  DEVsetup2 = VCCSsetup;
  DEVtemperature = VCCStemperature;
  DEVrenumberNodes = VCCSrenumberNodes;
  DEVbatchRegister = VCCSbatchRegister;
  DEVadvancedIteration = linearDeviceAdvancedIteration;
  DEVgroupLoad = noGroupLoad;
  DEVacLoad = noAcLoad;
}

// Must be defined before the loader below: within one source file these objects are initialised in
// order, and the loader is handed a pointer to this one.
VccsDescriptor VCCS_dev;

static DescriptorLoader DeviceLoader_VCCS(&VCCS_dev, "$$vccs", 'G', true);
