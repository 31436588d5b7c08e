// The Schmitt-trigger converter: a digital output that goes high when an
// analogue voltage reaches in_high and low when it falls to in_low, holding
// its level between, with the analogue input stage of the
// analogue-to-digital bridge (clamps at out_low and out_high).
#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/BridgeInputStage.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "platform/support/AutoFunc.h"
#include "kernel/Circuit.h"
#include "loadservices/TransientJobAccess.h"

namespace {

// Converts a voltage to a two-valued level with hysteresis while loading the analogue node.
// Analogue calls store the input, stamp the load and watch for a threshold that would flip the
// current level; event calls read the stored input and set the new level and its delay. The level
// lives in the event state, whose earlier slot supplies the value to hold between the thresholds.
// Allocation comes first, then initialisation, which must create the event and static blocks
// before their pointers are used.
enum Param { kInLow, kInHigh, kInitCond, kRise, kFall, kTimeTol, kOutLow, kOutHigh, kClampRes, kClampBias,
             kOutFamily };

struct SchmittStatic {
  BridgeClamp clamp;
  double outHigh, outLow, acConductance;
  int acConductanceSet;
  BridgeNodeLoad nodeLoad;
};

template <class T> void adcSchmitt(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  if (call->allocateStates) {
    // The width of the states must match T, because the pointers below are cast to T*.
    if constexpr (std::is_same_v<T, double>) {
      cm_analog_state_alloc_double_func(instance, 0, 1);
      cm_analog_state_alloc_double_func(instance, 1, 1);
    } else {
      cm_analog_state_alloc_wide_func(instance, 0, 1);
      cm_analog_state_alloc_wide_func(instance, 1, 1);
    }
    return;
  }
  MIFport& in = portOf(call, 0);
  MIFport& out = portOf(call, 1);
  T* input = static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, 0, 0));
  T* charge = static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, 1, 0));
  if (call->init) {
    cm_event_alloc_func(instance, 1, sizeof(int));
    cm_static_alloc_func(instance, sizeof(SchmittStatic));
  }
  SchmittStatic& s = *static_cast<SchmittStatic*>(cm_static_get_ptr_func(instance));
  // The thresholds are read on each call and not kept in the static block, unlike the output
  // levels and clamps.
  const double inLow = realParam(call, kInLow), inHigh = realParam(call, kInHigh);
  if (!call->paramsUnchanged) {
    s.outHigh = realParam(call, kOutHigh);
    s.outLow = realParam(call, kOutLow);
    s.clamp.derive(realParam(call, kClampRes), realParam(call, kClampBias), !call->param[kClampBias]->isNull,
                   s.outHigh, s.outLow);
  }
  s.nodeLoad = BridgeNodeLoad::of(out);
  const BridgeLoadLine line(s.nodeLoad, s.outLow, s.outHigh);
  int* level = static_cast<int*>(cm_event_get_ptr_func(instance, 1, 0));

  if (call->callKind == 0) {
    const T v = cmInput<T>(in);
    *input = v;
    if (call->analysisType == MIF_AC) {
      // The small-signal conductance is computed at the first AC call and then reused for the
      // other frequencies.
      if (!s.acConductanceSet) {
        double clamp = 0.0, slope = 0.0;
        s.clamp.current(static_cast<double>(v), clamp, slope);
        s.acConductance = slope + line.slope;
        s.acConductanceSet = 1;
      }
      // The real part is the conductance; the imaginary part, frequency times load, is that of a
      // capacitor.
      cmSetAcGain(in, 0, 0, MIFcomplex{s.acConductance, call->frequency * s.nodeLoad.totalLoad});
      return;
    }
    double clamp = 0.0, slope = 0.0;
    s.clamp.current(static_cast<double>(v), clamp, slope);
    // Current and conductance must stay a matching pair: the second is the derivative of the first
    // by v, including the capacitive term added in a transient.
    T current = static_cast<T>(clamp) + static_cast<T>(line.offset) + static_cast<T>(line.slope) * v;
    T conductance = static_cast<T>(slope + line.slope);
    if (call->analysisType == MIF_TRAN) {
      charge[0] = v * static_cast<T>(s.nodeLoad.totalLoad);
      T coefficient = 0;
      // Reads charge[0] and leaves the capacitive current in charge[1].
      cm_state_integrate_coeff_func<T>(circuit, instance, charge, &coefficient);
      current += charge[1];
      conductance += coefficient * static_cast<T>(s.nodeLoad.totalLoad);
    }
    cmSetOutput<T>(in, current);
    cmSetPartial<T>(in, 0, 0, conductance);
  }

  // An event call does not sample the port; it works from the voltage the last analogue call
  // stored.
  const double v = static_cast<double>(*input);
  // There is no earlier level to hold at time zero, so init_cond decides between the thresholds:
  // 0.5 V starts low with the default 0 and high with any other value. Analogue calls set the
  // level too, but only the event call writes the output.
  if (call->time == 0.0) {
    *level = v <= inLow ? STATE_0 : v >= inHigh ? STATE_1 : realParam(call, kInitCond) != 0.0 ? STATE_1 : STATE_0;
    if (call->callKind == 1)
      writeOutput(out, *level, STRENGTH_S);
    return;
  }
  if (call->callKind == 0) {
    // Only the threshold that would change the level is watched.
    const bool falls = *level == STATE_1 && v <= inLow, rises = *level == STATE_0 && v >= inHigh;
    if (!falls && !rises)
      return;
    const double threshold = falls ? inLow : inHigh;
    const double vp = static_cast<double>(*static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, 0, 1)));
    const double t0 = call->timePoints[0], t1 = call->timePoints[1];
    const double tolerance = realParam(call, kTimeTol) + devif_GetMinTimeStep(circuit);
    // The previous point was already past the threshold, so this step holds no crossing to
    // interpolate. The event is queued for the current time.
    if ((falls && vp <= inLow) || (rises && vp >= inHigh)) {
      cm_event_queue_func(instance, call->time, nullptr);
      return;
    }
    // Here vp and v lie on opposite sides of the threshold, so the divisor is not zero. A rise
    // from 0 at 10 ns to 1 at 20 ns meets 0.9 at 19 ns, and half the tolerance is added to land
    // just past it.
    const double crossing = t1 + (t0 - t1) * (threshold - vp) / (v - vp) + tolerance / 2;
    // Close to the crossing the event is queued now. Otherwise only a time point is requested, and
    // the level stays as it is until a later analogue call finds the change again.
    if (tolerance > t0 - crossing)
      cm_event_queue_func(instance, call->time, nullptr);
    else
      cm_analog_set_temp_break_func(circuit, crossing, instance->name);
    return;
  }
  const int previous = *static_cast<int*>(cm_event_get_ptr_func(instance, 1, 1));
  // With thresholds 0.1 and 0.9, inputs of 0, 0.5, 0.95 and 0.5 give 0, 0, 1 and 1: the same 0.5
  // reads differently by its past.
  const int next = v <= inLow ? STATE_0 : v >= inHigh ? STATE_1 : previous;
  *level = next;
  out.eventOutput->strength = STRENGTH_S;
  if (next == previous) {
    out.changed = false;
    return;
  }
  out.eventOutput->state = next;
  // The level is only ever low or high, so the new one alone tells the direction.
  out.intrinsicDelay = realParam(call, next == STATE_1 ? kRise : kFall);
}

const std::int32_t kAnalogTypes[] = {MIF_CONDUCTANCE, MIF_DIFF_CONDUCTANCE};
const char* const kAnalogTypeNames[] = {"g", "gd"};
const MIFconnInfo kConnections[] = {
    {"in", "input", MIF_INOUT, MIF_CONDUCTANCE, "g", 2, kAnalogTypes, kAnalogTypeNames, false, false, 0, false, 0,
     false},
    digitalConnection("out", "output", MIF_OUT)};

// The rows must keep the order of enum Param, whose values index them.
const DigitalParamTables kParams{
    {"in_low", MIF_REAL, 0.1, nullptr, "maximum 0-valued analog input"},
    {"in_high", MIF_REAL, 0.9, nullptr, "minimum 1-valued analog input"},
    {"init_cond", MIF_REAL, 0, nullptr, "Initial condition"},
    digital_row::kRiseDelay,
    digital_row::kFallDelay,
    {"time_tol", MIF_REAL, 1e-10, nullptr, "Threshold time tolerance"},
    {"out_low", MIF_REAL, 0, nullptr, "analog output for 'ZERO' digital input"},
    {"out_high", MIF_REAL, 5, nullptr, "analog output for 'ONE' digital input"},
    {"clamp_res", MIF_REAL, 1, nullptr, "Clamp min resistance"},
    {"clamp_bias", MIF_REAL, 0.8, nullptr, "Clamp voltage"},
    digital_row::kOutFamily};

DigitalModel adcSchmittModel({adcSchmitt<double>, adcSchmitt<Real80>, adcSchmitt<Quad>}, "adc_schmitt",
                             "analog-to-digital schmitt trigger", kParams, kConnections, 2);

// The bridge's load weight, set when the code models are installed.
void loadWeight(void* device) { setLoadWeight(device, "adc_schmitt", 0.13); }
AutoFunc loadWeightHook("LoadXSpiceDevice", loadWeight, "loadWeight");

} // namespace
