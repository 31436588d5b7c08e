// Passive digital elements: the pull-up and pull-down that hold a node at
// 1 or 0 (resistive unless strong), and the initial condition that holds a
// node during the operating point and releases it when the transient starts.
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

const MIFconnInfo kOutput[] = {digitalConnection("out", "output", MIF_OUT)};

const DigitalParamTables kPullTable{{"load", MIF_REAL, 0, nullptr, "load value (F)"},
                                    {"strong", MIF_BOOLEAN, 0, nullptr, "Strong output"},
                                    {"out_family", MIF_STRING, 0, nullptr, "Output logic family"}};
const DigitalParamTables kInitTable{{"ic", MIF_INTEGER, 0, nullptr, "initial state"},
                                    {"is", MIF_INTEGER, 1, nullptr, "initial strength"},
                                    {"out_family", MIF_STRING, 0, nullptr, "Output logic family"}};

struct ElementModel {
  CML_SPICEdev device;
  CodeModelRegistration registration;
  ElementModel(CodeModelFunction function, const char* name, const char* description, const DigitalParamTables& params) {
    MIFregisterCodeModel(registration, device,
                         {function, nullptr, nullptr, nullptr, name, description, 0, params.count(), 1, nullptr,
                          params.netlist.data(), kOutput, params.model.data(), nullptr});
  }
};

ElementModel dPullupModel(dPullup, "d_pullup", "digital pullup resistor", kPullTable);
ElementModel dPulldownModel(dPulldown, "d_pulldown", "digital pulldown resistor", kPullTable);
ElementModel dInitModel(dInit, "d_init", "Digital initial condition", kInitTable);

} // namespace
