// Passive digital elements: the pull-up and pull-down that hold a node at
// 1 or 0 (resistive unless strong), the resistor that passes a strongly
// driven side to the other side at resistive strength after an RC delay,
// the capacitor that passes a strong edge to the other side for about its
// hold time, and the initial condition that holds a node during the
// operating point and releases it when the transient starts.
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

namespace {

void pull(Mif_Private_t* call, int state) {
  MIFport& out = portOf(call, 0);
  out.inputLoad = realParam(call, 0);
  writeOutput(out, state, boolParam(call, 1) ? STRENGTH_S : STRENGTH_R);
}

void dPullup(Circuit*, Mif_Private_t* call) { pull(call, STATE_1); }
void dPulldown(Circuit*, Mif_Private_t* call) { pull(call, STATE_0); }

void dInit(Circuit* circuit, Mif_Private_t* call) {
  MIFport& out = portOf(call, 0);
  const int strength = intParam(call, 1) == 1 ? STRENGTH_S : STRENGTH_R;
  if (call->analysisType == MIF_DC) {
    writeOutput(out, intParam(call, 0), strength);
    cm_event_queue_func(call->instance, circuit->optionBlock->digMinTime, nullptr);
  } else {
    writeOutput(out, intParam(call, 0), cm_in_pseudo_transient_func(circuit) ? strength : STRENGTH_Z);
  }
  out.changed = true;
}

// A side's state passed on at resistive strength after `delay`.
void post(MIFport& out, int state, double delay) {
  out.eventOutput->state = state;
  out.outputDelay = delay;
  out.changed = true;
}

void dRes(Circuit* circuit, Mif_Private_t* call) {
  MIFport& ina = portOf(call, 0);
  MIFport& inb = portOf(call, 1);
  MIFport& outa = portOf(call, 2);
  MIFport& outb = portOf(call, 3);
  outa.changed = outb.changed = false;
  const double minTime = circuit->optionBlock->digMinTime, resistance = realParam(call, 0);
  const int a = ina.eventInput->state, b = inb.eventInput->state;
  const bool strongA = ina.eventInput->strength == STRENGTH_S, strongB = inb.eventInput->strength == STRENGTH_S;
  if (a != b) {
    if (strongA)
      post(outb, a, resistance * outb.totalLoad);
    if (strongB)
      post(outa, b, resistance * outa.totalLoad);
  }
  // Each strong side is driven again with its own state.
  if (strongA)
    post(outa, a, minTime);
  if (strongB)
    post(outb, b, minTime);
  outa.eventOutput->strength = outb.eventOutput->strength = STRENGTH_R;
}

enum CapParam { kHold, kCapacitance, kCapIc };

// A capacitor side that drives the other one in the operating point: the
// other output takes the driving strength and the driving state, inverted
// when ic is not 0, and the instance is called again at the smallest event
// delay.
void capDrive(Mif_Private_t* call, MIFport& driven, int state, int strength, double minTime) {
  const int ic = intParam(call, kCapIc);
  writeOutput(driven, ic == 0 ? state : state == STATE_0 ? STATE_1 : STATE_0, strength);
  cm_event_queue_func(call->instance, minTime, nullptr);
}

void capOperatingPoint(Mif_Private_t* call, int a, int b, double minTime) {
  MIFport& ina = portOf(call, 0);
  MIFport& inb = portOf(call, 1);
  MIFport& outa = portOf(call, 2);
  MIFport& outb = portOf(call, 3);
  if (call->param[kCapIc]->isNull || call->init) {
    writeOutput(outa, STATE_0, STRENGTH_Z);
    writeOutput(outb, STATE_0, STRENGTH_Z);
    return;
  }
  if (a == STATE_U || b == STATE_U) {
    if (a == STATE_U)
      outa.eventOutput->strength = STRENGTH_Z;
    if (b == STATE_U)
      outb.eventOutput->strength = STRENGTH_Z;
    return;
  }
  const int sa = ina.eventInput->strength, sb = inb.eventInput->strength;
  if (sa == sb)
    return;
  if (sa == STRENGTH_S || (sa == STRENGTH_R && sb == STRENGTH_Z))
    capDrive(call, outb, a, sa, minTime);
  else if (sb == STRENGTH_S || (sb == STRENGTH_R && sa == STRENGTH_Z))
    capDrive(call, outa, b, sb, minTime);
}

// A strongly driven side in the transient: a new edge on it, not yet on the
// other side, passes strongly to the other side after the smallest event
// delay; the side itself is handed back to high impedance after hold.
void capStrongSide(Mif_Private_t* call, MIFport& own, MIFport& other, int state, int previous, int otherState,
                   bool otherStrong, double minTime) {
  const double hold = realParam(call, kHold);
  if (!otherStrong && state != previous && state != otherState) {
    writeOutput(other, state, STRENGTH_S);
    other.outputDelay = minTime;
    other.changed = true;
  }
  writeOutput(own, state, STRENGTH_Z);
  own.outputDelay = hold;
  own.changed = true;
}

void dCap(Circuit* circuit, Mif_Private_t* call) {
  MIFport& ina = portOf(call, 0);
  MIFport& inb = portOf(call, 1);
  MIFport& outa = portOf(call, 2);
  MIFport& outb = portOf(call, 3);
  MIFinstance* instance = call->instance;
  if (call->init) {
    cm_event_alloc_func(instance, 0, sizeof(int));
    cm_event_alloc_func(instance, 1, sizeof(int));
    ina.inputLoad = inb.inputLoad = realParam(call, kCapacitance);
  }
  const double minTime = circuit->optionBlock->digMinTime;
  int* nowA = static_cast<int*>(cm_event_get_ptr_func(instance, 0, 0));
  int* nowB = static_cast<int*>(cm_event_get_ptr_func(instance, 1, 0));
  const int previousA = *static_cast<int*>(cm_event_get_ptr_func(instance, 0, call->init ? 0 : 1));
  const int a = *nowA = ina.eventInput->state;
  const int b = *nowB = inb.eventInput->state;
  if (call->analysisType == MIF_DC) {
    capOperatingPoint(call, a, b, minTime);
    return;
  }
  const int previousB = *static_cast<int*>(cm_event_get_ptr_func(instance, 1, call->init ? 0 : 1));
  outa.changed = outb.changed = false;
  const bool strongA = ina.eventInput->strength == STRENGTH_S, strongB = inb.eventInput->strength == STRENGTH_S;
  if (strongA)
    capStrongSide(call, outa, outb, a, previousA, b, strongB, minTime);
  if (strongB)
    capStrongSide(call, outb, outa, b, previousB, a, strongA, minTime);
}

const MIFconnInfo kOutput[] = {digitalConnection("out", "output", MIF_OUT)};
const MIFconnInfo kTwoSideConnections[] = {
    digitalConnection("ina", "input A", MIF_IN), digitalConnection("inb", "input B", MIF_IN),
    digitalConnection("outa", "output A", MIF_OUT), digitalConnection("outb", "output B", MIF_OUT)};

const DigitalParamTables kPullTable{{"load", MIF_REAL, 0, nullptr, "load value (F)"},
                                    {"strong", MIF_BOOLEAN, 0, nullptr, "Strong output"},
                                    digital_row::kOutFamily};
const DigitalParamTables kResistorTable{{"resistance", MIF_REAL, 1000, nullptr, "resistance (Ohms)"},
                                        digital_row::kFamily,
                                        digital_row::kInFamily,
                                        digital_row::kOutFamily};
const DigitalParamTables kCapacitorTable{{"hold", MIF_REAL, 1e-9, nullptr, "Hold time"},
                                         {"capacitance", MIF_REAL, 1e-12, nullptr, "capacitance (F)"},
                                         {"ic", MIF_INTEGER, 0, nullptr, "initial state"},
                                         digital_row::kFamily,
                                         digital_row::kInFamily,
                                         digital_row::kOutFamily};
const DigitalParamTables kInitTable{{"ic", MIF_INTEGER, 0, nullptr, "initial state"},
                                    {"is", MIF_INTEGER, 1, nullptr, "initial strength"},
                                    digital_row::kOutFamily};

DigitalModel dPullupModel(dPullup, "d_pullup", "digital pullup resistor", kPullTable, kOutput, 1);
DigitalModel dPulldownModel(dPulldown, "d_pulldown", "digital pulldown resistor", kPullTable, kOutput, 1);
DigitalModel dResModel(dRes, "d_res", "Digital resistor", kResistorTable, kTwoSideConnections, 4);
DigitalModel dCapModel(dCap, "d_cap", "Digital capacitor", kCapacitorTable, kTwoSideConnections, 4);
DigitalModel dInitModel(dInit, "d_init", "Digital initial condition", kInitTable, kOutput, 1);

} // namespace
