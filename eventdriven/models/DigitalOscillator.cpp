// The controlled digital oscillator "d_osc": an analogue control value sets
// the frequency of a digital square wave through a piecewise-linear law.
// The analogue loads integrate the phase over each step (asking for a
// shorter step when the frequency moves too much within one) and predict
// the next rising and falling edges; the event calls at those times switch
// the output.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "eventdriven/models/OscillatorFrequency.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "platform/support/AutoFunc.h"

namespace {

// Turns a control value into edge times and those into output states. dOsc reads the control and
// hands it to dOscEvaluate, which reserves the states, refreshes the table and sends event calls
// to switchOutput and the others to operatingPoint or transientStep. These two store tRise and
// tFall in the analogue state and queue events for them; after time zero, switchOutput changes the
// level only when the event time equals one of the two. The level goes back through the event
// state to transientStep, which needs it to tell an overdue edge from one already made.
enum Param { kCntlArray, kFreqArray, kDutyCycle, kInitPhase, kRiseDelay, kFallDelay, kPhaseTol, kOutFamily, kOutRes,
             kMinSink, kMaxSource, kOutResPos, kOutResNeg, kModelParams };
enum Connection { kCntlIn, kOut };

// The instance's static block: this header, then the control points and
// the frequencies.
struct DOscTable {
  // Both pointers lead into the block that holds this header, so neither array is allocated by
  // itself.
  double* cntlPoints;
  double* freqPoints;
  double minStep;
  int pointCount;
  // Zero after a refused parameter set; dOscEvaluate then predicts and switches nothing.
  int usable;
};

// Analogue state: the phase in cycles (not wrapped), the control value,
// the frequency, and the times of the next edges (-1 for none).
struct DOscState {
  // A cycle is low from phase 0 to 1 - duty and high from there to 1, so a duty of 0.5 rises at
  // 0.5 and falls at 1. The edge times are absolute, and switchOutput moves them on by a period in
  // place.
  double phase, control, freq, tRise, tFall;
};

struct DOscEvent {
  int level;
  double lastEdge;
};

// The table for the present parameters; arrays of fewer than two points
// give no law, and are refused.
DOscTable* readTable(Circuit* circuit, Mif_Private_t* call) {
  const MIFparamData& c = *call->param[kCntlArray];
  const MIFparamData& f = *call->param[kFreqArray];
  // Values beyond the end of the shorter array have no partner and are dropped.
  const int n = std::min(c.size, f.size);
  // Three points with 8-byte pointers take 32 bytes of header and 48 of values, 80 in all. The max
  // keeps a negative size from making the block smaller than its header.
  const std::size_t bytes = sizeof(DOscTable) + 2 * sizeof(double) * static_cast<std::size_t>(std::max(n, 0));
  auto* t = static_cast<DOscTable*>(cm_static_alloc_func(call->instance, static_cast<int>(bytes)));
  if (!t)
    return nullptr;
  t->cntlPoints = reinterpret_cast<double*>(t + 1);
  t->freqPoints = t->cntlPoints + std::max(n, 0);
  t->pointCount = n;
  t->minStep = circuit->optionBlock->digMinTime;
  t->usable = n >= 2;
  if (!t->usable) {
    devif_Error(circuit, "Controlled oscillator '%s': cntl_array and freq_array need at least 2 values each",
                call->instanceName);
    return t;
  }
  for (int k = 0; k < n; ++k) {
    t->cntlPoints[k] = c.element[static_cast<std::size_t>(k)].realValue;
    t->freqPoints[k] = f.element[static_cast<std::size_t>(k)].realValue;
  }
  // A period below the engine's least event delay gives edges without end.
  for (int k = 0; k < n && t->usable; ++k)
    if (t->freqPoints[k] > 0.0 && !(1.0 / t->freqPoints[k] >= t->minStep)) {
      devif_Error(circuit,
                  "Controlled oscillator '%s': the frequency %g Hz of freq_array has a period below the event "
                  "resolution digMinTime = %g s",
                  call->instanceName, t->freqPoints[k], t->minStep);
      // Clearing this also ends the loop, so one error is reported however many points are too
      // fast. Points of zero or less pass the test, since they give no edges.
      t->usable = 0;
    }
  return t;
}

// Converts degrees to cycles, with the instance's init_phase winning over the model's. A negative
// angle gets one turn added: -90 becomes 270 and returns 0.75.
double initialPhase(const Mif_Private_t* call) {
  const MIFinstVarData& given = *call->instVar[0];
  double p = given.given ? given.element[0].realValue : realParam(call, kInitPhase);
  if (p < 0)
    p += 360;
  return p / 360;
}

double frequency(const DOscTable& t, double u) {
  return oscFrequency(t.cntlPoints, t.freqPoints, t.pointCount, u, t.minStep);
}

void queue(MIFinstance* instance, double time) { cm_event_queue_func(instance, time, nullptr); }

// The operating point (and the pseudo-transient start-up): the edges of the
// first cycle from the initial phase.
void operatingPoint(Mif_Private_t* call, const DOscTable& t, double u, DOscState& now, DOscState& before) {
  const double d = realParam(call, kDutyCycle);
  now.control = u;
  now.freq = frequency(t, u);
  if (now.freq > 0) {
    // At 1 MHz, duty 0.5 and phase 0 the rise comes at 0.5 us and the fall at 1 us. A phase of
    // 0.75 is already past the rise point and gives -0.25 us, which is raised to minStep.
    now.tRise = std::max(((1 - d) - now.phase) / now.freq, t.minStep);
    now.tFall = std::max((1 - now.phase) / now.freq, t.minStep);
    // Under another analysis type the pseudo-transient start-up stores the times without queueing
    // them.
    if (call->analysisType == MIF_DC) {
      queue(call->instance, now.tRise);
      queue(call->instance, now.tFall);
    }
  }
  // transientStep takes its starting phase, control and frequency from the earlier state, so the
  // result must stand there too.
  before = now;
}

void transientStep(Circuit* circuit, Mif_Private_t* call, const DOscTable& t, double u, DOscState& now,
                   const DOscState& before) {
  const double d = realParam(call, kDutyCycle), tolerance = realParam(call, kPhaseTol) / 360;
  const double time = call->time, dt = call->timePoints[0] - call->timePoints[1];
  const double advance = oscPhaseAdvance(t.cntlPoints, t.freqPoints, t.pointCount, before.control, u, dt, t.minStep);
  const double fNew = frequency(t, u);
  // Compares the integrated phase with what the old frequency alone would have given. From 1 MHz
  // to 1.2 MHz over 1 us, a linear ramp gives 1.1 cycles against 1.0, and the 0.1 exceeds a
  // tolerance of 10/360 = 0.028.
  if (std::fabs(advance - (time - call->timePoints[1]) * before.freq) > tolerance) {
    const double change = std::fabs(before.freq - fNew);
    // On a linear ramp the phase error after delta is change * delta^2 / (2 * dt), so this delta
    // brings it to 0.75 of the tolerance. In the example above it is about 0.46 us. The test for
    // zero avoids a division by zero when the frequency ends where it began.
    const double delta = change == 0.0 ? 0.0 : std::sqrt(1.5 * dt * tolerance / change);
    cm_analog_set_temp_break_func(circuit, call->timePoints[1] + delta, call->instanceName);
  }
  // Added to the earlier state, which stays unchanged here, so repeated loads of one time point do
  // not add the advance twice.
  now.phase = before.phase + advance;
  now.control = u;
  now.freq = fNew;
  const double w = now.phase - std::floor(now.phase);
  if (fNew > 0) {
    const int level = static_cast<const DOscEvent*>(cm_event_get_ptr_func(call->instance, 0, 0))->level;
    if (level == STATE_0) {
      // While low, the middle of the high part separates a late rise from an early fall. With duty
      // 0.5 and 1 MHz, w = 0.6 puts the rise 0.1 us in the past, so it is overdue; w = 0.98 means
      // the fall came slightly early, p is -0.02 and the rise is 0.52 us ahead.
      const double p = d / 2 + w < 1 ? w : w - 1;
      now.tRise = time + ((1 - d) - p) / fNew;
      now.tFall = time + (1 - p) / fNew;
    } else {
      // The mirror case while high, split at the middle of the low part: with duty 0.5, w = 0.02
      // becomes 1.02 and the fall is overdue, while w = 0.45 stays and the fall is 0.55 cycles
      // ahead.
      const double q = (1 - d) / 2 <= w ? w : w + 1;
      now.tFall = time + (1 - q) / fNew;
      now.tRise = time + ((2 - d) - q) / fNew;
    }
  } else {
    now.tRise = now.tFall = -1;
  }
  // An overdue edge is moved to the present time, both stored and queued, because switchOutput
  // compares the two for equality. The -1 of a stopped oscillator fails both tests and queues
  // nothing.
  for (double* edge : {&now.tRise, &now.tFall}) {
    if (*edge > time) {
      queue(call->instance, *edge);
    } else if (*edge >= 0) {
      *edge = time;
      queue(call->instance, time);
    }
  }
}

// An event call: the output switches at the predicted edges.
void switchOutput(Mif_Private_t* call, DOscState& state) {
  MIFinstance* instance = call->instance;
  MIFport& out = portOf(call, kOut);
  DOscEvent& now = *static_cast<DOscEvent*>(cm_event_get_ptr_func(instance, 0, 0));
  DOscEvent& before = *static_cast<DOscEvent*>(cm_event_get_ptr_func(instance, 0, 1));
  const double time = call->time;
  out.eventOutput->strength = STRENGTH_S;
  double delay = 0.0;
  if (time == 0.0) {
    if (state.tRise <= 0) {
      // Time zero sets a starting level rather than making an edge, so both event states receive
      // it and the delay stays 0.
      now.level = before.level = STATE_1;
      state.tRise = state.freq <= 0 ? -1 : state.tRise + 1 / state.freq;
    } else {
      now.level = before.level = STATE_0;
    }
  } else if (time == state.tRise) {
    now.level = STATE_1;
    now.lastEdge = time;
    delay = realParam(call, kRiseDelay);
    if (state.freq > 0) {
      // The next rise is set one period on at the present frequency, so the output keeps running
      // between analogue loads; a later transientStep replaces the prediction.
      state.tRise = time + 1 / state.freq;
      queue(instance, state.tRise);
    }
  } else if (time == state.tFall) {
    now.level = STATE_0;
    now.lastEdge = time;
    delay = realParam(call, kFallDelay);
    if (state.freq > 0) {
      state.tFall = time + 1 / state.freq;
      queue(instance, state.tFall);
    }
  } else {
    // Events of predictions that have since been replaced match neither stored time and must leave
    // the output as it is.
    out.changed = false;
    return;
  }
  now.level = driveChecked(now.level, out, realParam(call, kMinSink), realParam(call, kMaxSource));
  out.eventOutput->state = now.level;
  // The delay is applied to the output alone. The stored edges are counted from the undelayed
  // time, so delays do not add up from cycle to cycle.
  if (call->analysisType == MIF_TRAN)
    out.intrinsicDelay = delay;
}

void dOscEvaluate(Circuit* circuit, Mif_Private_t* call, double u) {
  MIFinstance* instance = call->instance;
  if (call->allocateStates) {
    cm_analog_state_alloc_func(instance, 0, sizeof(DOscState), sizeof(double));
    return;
  }
  auto* now = static_cast<DOscState*>(cm_analog_state_get_ptr_func(circuit, instance, 0, 0));
  // On the first call there is no earlier state to read, so both pointers name the present one.
  auto* before = static_cast<DOscState*>(cm_analog_state_get_ptr_func(circuit, instance, 0, call->init ? 0 : 1));
  if (call->init) {
    cm_event_alloc_func(instance, 0, sizeof(DOscEvent));
    *static_cast<DOscEvent*>(cm_event_get_ptr_func(instance, 0, 0)) = DOscEvent{};
    if (now)
      *now = DOscState{};
  }
  DOscTable* t = static_cast<DOscTable*>(cm_static_get_ptr_func(instance));
  // New parameters also put the phase back to its initial value.
  if (!call->paramsUnchanged || !t) {
    t = readTable(circuit, call);
    if (now)
      now->phase = initialPhase(call);
  }
  if (!t || !t->usable || !now || !before) {
    // An event call that puts out nothing has to say so, or the port would count as changed.
    if (call->callKind == 1)
      portOf(call, kOut).changed = false;
    return;
  }
  if (call->callKind == 1) {
    switchOutput(call, *now);
    return;
  }
  if (call->analysisType == MIF_DC || cm_in_pseudo_transient_func(circuit))
    operatingPoint(call, *t, u, *now, *before);
  else if (call->analysisType == MIF_TRAN)
    transientStep(circuit, call, *t, u, *now, *before);
}

// T sets only the precision in which the control is read; the value is then narrowed to double, so
// the instantiations share one evaluation.
template <class T> void dOsc(Circuit* circuit, Mif_Private_t* call) {
  // The set-up call only reserves states; the ports may not be connected yet.
  const double control = call->allocateStates ? 0.0 : static_cast<double>(cmInput<T>(portOf(call, kCntlIn)));
  dOscEvaluate(circuit, call, control);
}

// Gives the oscillator's descriptor its load weight when the code models
// are installed.
void loadOsc(void* argument) {
  auto* descriptor = static_cast<CML_SPICEdev*>(argument);
  // The name is compared without regard to case; a null descriptor or name is passed over.
  if (descriptor && descriptor->name && strcasecmp(descriptor->name, "d_osc") == 0)
    descriptor->weight = 0.1;
}

AutoFunc loadOscHook("LoadXSpiceDevice", loadOsc, "loadOsc");

const std::int32_t kControlTypes[] = {MIF_VOLTAGE, MIF_DIFF_VOLTAGE, MIF_CURRENT, MIF_DIFF_CURRENT};
const char* const kControlTypeNames[] = {"v", "vd", "i", "id"};
// In the order of Connection, whose values index the ports.
const MIFconnInfo kConnections[] = {
    {"cntl_in", "control input", MIF_IN, MIF_VOLTAGE, "v", 4, kControlTypes, kControlTypeNames, false, false, 0, false,
     0, false},
    digitalConnection("out", "output", MIF_OUT)};

struct Row {
  const char* name;
  double real;
  const char* description;
  std::int32_t valueType = MIF_REAL;
  bool isArray = false;
};

// The order must follow Param, because the enum values index both these rows and the call's
// parameters.
constexpr Row kRows[] = {{"cntl_array", 0, "control array", MIF_REAL, true},
                         {"freq_array", 1e6, "frequency array", MIF_REAL, true},
                         {"duty_cycle", 0.5, "output duty cycle"},
                         {"init_phase", 0, "initial phase of output"},
                         {"rise_delay", 1e-9, "rise delay"},
                         {"fall_delay", 1e-9, "fall delay"},
                         {"phase_tol", 10, "Phase tolerance/degrees"},
                         {"out_family", 0, "Output logic family", MIF_STRING},
                         {"out_res", 100, "Digital output resistance"},
                         {"min_sink", -0.001, "Minimum sink current"},
                         {"max_source", 0.001, "Maximum source current"},
                         {"out_res_pos", 100, "Digital output res - pos"},
                         {"out_res_neg", 100, "Digital output res - neg"}};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kRows) == kModelParams);

struct Tables {
  IFparamInfo netlist[kModelParams];
  MIFparamInfo model[kModelParams];
  Tables() {
    for (int id = 0; id < kModelParams; ++id) {
      const Row& r = kRows[id];
      const bool isString = r.valueType == MIF_STRING;
      netlist[id] = IFparamInfo{r.name, id, isString ? 0x3020 : r.isArray ? 0x3104 : 0x3004, "PT_UNKNOWN",
                                IFparamDefault::ofReal(r.real), -1, 0.0, 0.0, r.description};
      model[id] = MIFparamInfo{r.name, r.description, r.valueType, !isString, 0, 0, r.real, {}, nullptr,
                               r.isArray ? 1 : 0, 0, r.isArray ? 0 : 1};
    }
  }
};

const Tables kTables;
// Its id, 13, follows the model parameters' 0 to 12.
const IFparamInfo kInstanceParms[] = {{"init_phase", kModelParams, 0x3004, "PT_UNKNOWN", IFparamDefault::ofReal(0.0),
                                       -1, 0.0, 0.0, "Initial phase"}};
const MIFinstVarInfo kInstVars[] = {{"init_phase", "Initial phase", MIF_REAL, 0}};

CML_SPICEdev dOscDevice;
CodeModelRegistration dOscRegistration;
// Initialising this reference performs the registration. Objects in one source file are
// initialised in order of definition, so the tables it passes must stay above it.
CodeModelRegistration& dOscRegistered =
    MIFregisterCodeModel(dOscRegistration, dOscDevice,
                         {dOsc<double>, dOsc<Real80>, dOsc<Quad>, nullptr, "d_osc", "controlled digital oscillator", 1,
                          kModelParams, 2, kInstanceParms, kTables.netlist, kConnections, kTables.model, kInstVars});

} // namespace
