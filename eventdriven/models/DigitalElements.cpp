// Passive digital elements: the pull-up and pull-down that hold a node at
// 1 or 0 (resistive unless strong), the resistor that passes a strongly
// driven side to the other side at resistive strength after an RC delay,
// and the initial condition that holds a node during the operating point
// and releases it when the transient starts.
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

const MIFconnInfo kOutput[] = {digitalConnection("out", "output", MIF_OUT)};
const MIFconnInfo kResistorConnections[] = {
    digitalConnection("ina", "input A", MIF_IN), digitalConnection("inb", "input B", MIF_IN),
    digitalConnection("outa", "output A", MIF_OUT), digitalConnection("outb", "output B", MIF_OUT)};

const DigitalParamTables kPullTable{{"load", MIF_REAL, 0, nullptr, "load value (F)"},
                                    {"strong", MIF_BOOLEAN, 0, nullptr, "Strong output"},
                                    {"out_family", MIF_STRING, 0, nullptr, "Output logic family"}};
const DigitalParamTables kResistorTable{{"resistance", MIF_REAL, 1000, nullptr, "resistance (Ohms)"},
                                        {"family", MIF_STRING, 0, nullptr, "Logic family"},
                                        {"in_family", MIF_STRING, 0, nullptr, "Input logic family"},
                                        {"out_family", MIF_STRING, 0, nullptr, "Output logic family"}};
const DigitalParamTables kInitTable{{"ic", MIF_INTEGER, 0, nullptr, "initial state"},
                                    {"is", MIF_INTEGER, 1, nullptr, "initial strength"},
                                    {"out_family", MIF_STRING, 0, nullptr, "Output logic family"}};

struct ElementModel {
  CML_SPICEdev device;
  CodeModelRegistration registration;
  ElementModel(CodeModelFunction function, const char* name, const char* description, const DigitalParamTables& params,
               const MIFconnInfo* connections = kOutput, int numConn = 1) {
    MIFregisterCodeModel(registration, device,
                         {function, nullptr, nullptr, nullptr, name, description, 0, params.count(), numConn, nullptr,
                          params.netlist.data(), connections, params.model.data(), nullptr});
  }
};

ElementModel dPullupModel(dPullup, "d_pullup", "digital pullup resistor", kPullTable);
ElementModel dPulldownModel(dPulldown, "d_pulldown", "digital pulldown resistor", kPullTable);
ElementModel dResModel(dRes, "d_res", "Digital resistor", kResistorTable, kResistorConnections, 4);
ElementModel dInitModel(dInit, "d_init", "Digital initial condition", kInitTable);

} // namespace
