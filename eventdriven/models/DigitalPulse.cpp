// The digital pulse "d_pulse": one output low until an initial delay, then
// high for the pulse width and low for the rest of each period. Timing
// values given on the instance replace the model's.
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"

namespace {

// Produces the pulse as a chain of events in which each one queues the next. dPulse allocates its
// storage on the first call and has readTiming fill DPulseData whenever parameters may have
// changed; event calls then use those values. The DC call sets the starting level and queues the
// first edge, and each transient call flips the phase kept in the event state and queues the
// following edge. If the timing is refused, nothing is queued and the chain never starts.
enum Param { kDuty, kDelay, kPeriod, kWidth, kOpenOut, kOutFamily, kOutRes, kMinSink, kMaxSource, kOutResPos,
             kOutResNeg };
constexpr int kModelParams = kOutResNeg + 1;
// These values index the call's instance variables and are added to kModelParams to form parameter
// ids, so kInstVars and kInstanceParms must keep this order.
enum InstVar { kVarPeriod, kVarDelay, kVarDuty, kVarWidth, kVarOpenOut };
// The part of the period now being put out, stored as an int in the event state.
enum Phase { kLow = 1, kHigh = 4 };

// Kept in the instance's static storage between calls; the times are in seconds, and dPulse uses
// them only while usable is set.
struct DPulseData {
  double duty, period, width, delay;
  int openOut;
  int usable;
};

bool varGiven(const Mif_Private_t* call, int var) { return call->instVar[var]->given != 0; }
double varReal(const Mif_Private_t* call, int var) { return call->instVar[var]->element[0].realValue; }

// The timing values. A width that does not lie inside the period, or a high
// or low part shorter than the engine's least event delay (the option
// digMinTime), would stop the pulse or make events without end, and is
// refused; so is a negative initial delay, which never comes.
void readTiming(Circuit* circuit, const Mif_Private_t* call, DPulseData& p) {
  // A value given on the instance wins over the model's.
  auto real = [&](int var, int param) { return varGiven(call, var) ? varReal(call, var) : realParam(call, param); };
  p.period = real(kVarPeriod, kPeriod);
  p.delay = real(kVarDelay, kDelay);
  p.duty = real(kVarDuty, kDuty);
  // Any given width beats the duty cycle, so a width on the model overrides even a duty given on
  // the instance. With neither width present, a period of 1 us and a duty of 0.5 give 0.5 us.
  const bool widthGiven = varGiven(call, kVarWidth) || !call->param[kWidth]->isNull;
  p.width = widthGiven ? real(kVarWidth, kWidth) : p.period * p.duty;
  p.openOut = varGiven(call, kVarOpenOut) ? call->instVar[kVarOpenOut]->element[0].boolValue != 0
                                          : boolParam(call, kOpenOut);
  const double resolution = circuit->optionBlock->digMinTime;
  // Cleared first and set only in the last branch, so values that fail after a good set stop the
  // pulse too.
  p.usable = false;
  // Written as a negated test so that a NaN is refused as well. A duty of 1 makes the width equal
  // to the period and fails here.
  if (!(p.width > 0.0 && p.width < p.period))
    devif_Error(circuit, "Digital pulse '%s': the pulse width %g s must lie between 0 and the period %g s",
                call->instanceName, p.width, p.period);
  else if (p.width < resolution || p.period - p.width < resolution)
    devif_Error(circuit,
                "Digital pulse '%s': the high time %g s and the low time %g s must each be at least the event "
                "resolution digMinTime = %g s",
                call->instanceName, p.width, p.period - p.width, resolution);
  else if (!(p.delay >= 0.0))
    devif_Error(circuit, "Digital pulse '%s': the initial delay %g s may not be negative", call->instanceName,
                p.delay);
  else
    p.usable = true;
}

void dPulse(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  if (call->init) {
    cm_event_alloc_func(instance, 0, sizeof(int));
    cm_static_alloc_func(instance, sizeof(DPulseData));
  }
  auto* data = static_cast<DPulseData*>(cm_static_get_ptr_func(instance));
  if (data && !call->paramsUnchanged)
    readTiming(circuit, call, *data);
  // Other calls only refresh the timing; output and queue belong to event calls.
  if (call->callKind != 1)
    return;
  MIFport& out = portOf(call, 0);
  int* phase = static_cast<int*>(cm_event_get_ptr_func(instance, 0, 0));
  if (!data || !data->usable || !phase) {
    out.changed = false;
    return;
  }
  const DPulseData& p = *data;
  // An open output marks its low part by strength alone: the state stays 1 and the strength drops
  // to STRENGTH_Z, so the model does not pull the node down.
  const int lowState = p.openOut ? STATE_1 : STATE_0, lowStrength = p.openOut ? STRENGTH_Z : STRENGTH_S;
  auto low = [&] { writeOutput(out, lowState, lowStrength); };
  auto high = [&] { writeOutput(out, STATE_1, STRENGTH_S); };
  if (call->analysisType == MIF_DC) {
    // With a delay of 2 us, a period of 1 us and a width of 0.25 us, this queues 2 us; the
    // transient calls then go high at 2, low at 2.25 and high again at 3 us. Without a delay the
    // pulse starts high and the first event is its fall.
    if (p.delay != 0.0) {
      *phase = kLow;
      low();
      cm_event_queue_func(instance, p.delay, nullptr);
    } else {
      *phase = kHigh;
      high();
      cm_event_queue_func(instance, p.width, nullptr);
    }
  } else if (call->analysisType == MIF_TRAN) {
    // The phase flips on every transient event call without a look at the time, so exactly one
    // event may be pending; a second one would shift the waveform.
    if (*phase == kLow) {
      *phase = kHigh;
      high();
      cm_event_queue_func(instance, call->time + p.width, nullptr);
    } else {
      *phase = kLow;
      low();
      cm_event_queue_func(instance, call->time + p.period - p.width, nullptr);
    }
    // Both edges get the same delay, so the pulse width is kept.
    out.intrinsicDelay = 1e-11;
  }
  // Checks the state just written by low or high and leaves the strength alone.
  out.eventOutput->state = driveChecked(out.eventOutput->state, out, realParam(call, kMinSink),
                                        realParam(call, kMaxSource));
}

const MIFconnInfo kConnections[] = {digitalConnection("out", "output", MIF_OUT)};

// The rows must stand in the order of Param, whose values index the call's parameters. The 0
// default of width is not taken as a width while the parameter is null.
const DigitalParamTables kParams{{"duty", MIF_REAL, 0.5, nullptr, "duty cycle"},
                                 {"delay", MIF_REAL, 0, nullptr, "initial delay"},
                                 {"period", MIF_REAL, 1e-6, nullptr, "period"},
                                 {"width", MIF_REAL, 0, nullptr, "Pulse width (overrides duty)"},
                                 {"open_out", MIF_BOOLEAN, 0, nullptr, "Open emitter output"},
                                 digital_row::kOutFamily,
                                 digital_row::kOutRes,
                                 digital_row::kMinSink,
                                 digital_row::kMaxSource,
                                 digital_row::kOutResPos,
                                 digital_row::kOutResNeg};

// The ids run from 11 to 15, after the model's 0 to 10. The zero defaults do not reach the timing,
// because readTiming tests whether each value was given.
const IFparamInfo kInstanceParms[] = {
    {"period", kModelParams + kVarPeriod, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0,
     "Pulse period"},
    {"delay", kModelParams + kVarDelay, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "Delay"},
    {"duty", kModelParams + kVarDuty, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0, "Duty cycle"},
    {"width", kModelParams + kVarWidth, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0), -1, 0.0, 0.0,
     "Pulse width"},
    {"open_out", kModelParams + kVarOpenOut, 0x3001, "PT_UNKNOWN", IFparamDefault::ofInteger(0), -1, 0.0, 0.0,
     "Open emitter output"}};
const MIFinstVarInfo kInstVars[] = {{"period", "Pulse period", MIF_REAL, 0},
                                    {"delay", "Delay", MIF_REAL, 0},
                                    {"duty", "Duty cycle", MIF_REAL, 0},
                                    {"width", "Pulse width", MIF_REAL, 0},
                                    {"open_out", "Open emitter output", MIF_BOOLEAN, 0}};

CML_SPICEdev dPulseDevice;
CodeModelRegistration dPulseRegistration;
// Registered directly because the DigitalModel helper passes no instance parameters. kParams must
// be defined above, as its vectors have to be filled before their data pointers are taken.
CodeModelRegistration& dPulseRegistered =
    MIFregisterCodeModel(dPulseRegistration, dPulseDevice,
                         {dPulse, nullptr, nullptr, nullptr, "d_pulse", "digital pulse", 5, kParams.count(), 1,
                          kInstanceParms, kParams.netlist.data(), kConnections, kParams.model.data(), kInstVars});

} // namespace
