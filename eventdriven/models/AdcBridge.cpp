// The analogue-to-digital bridge: a digital output that follows an analogue
// voltage through two thresholds (unknown between them), with rise and fall
// delays; the analogue input draws the load of the digital inputs it drives
// and, when clamp_bias is given, clamp-diode currents; the transient is
// made to land where the input crosses a threshold.
#include <cmath>

#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/BridgeInputStage.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "platform/support/AutoFunc.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "loadservices/TransientJobAccess.h"

namespace {

// Converts a voltage to a three-valued level while loading the analogue node. One function serves
// several kinds of call: state allocation, then initialisation, then AC, analogue and event calls.
// An analogue call stores the input voltage, stamps current and conductance, and either asks for a
// time point at a threshold crossing or queues an event. The event call reads that stored voltage,
// sets the level and picks the delay. Values derived from the parameters live in the instance's
// static block between calls.
enum Param { kInLow, kInHigh, kRise, kFall, kTimeTol, kOutLow, kOutHigh, kClampLow, kClampHigh, kClampRes, kClampBias,
             kOutFamily };

struct AdcStatic {
  BridgeClamp clamp;
  double outHigh, outLow, inHigh, inLow, timeTolerance, acConductance;
  int acConductanceSet;
  BridgeNodeLoad nodeLoad;
};

int levelOf(double v, const AdcStatic& s) { return v <= s.inLow ? STATE_0 : v >= s.inHigh ? STATE_1 : STATE_U; }

void derive(Circuit* circuit, Mif_Private_t* call, AdcStatic& s) {
  s.outHigh = realParam(call, kOutHigh);
  s.outLow = realParam(call, kOutLow);
  s.inHigh = realParam(call, kInHigh);
  s.inLow = realParam(call, kInLow);
  // A clamp level that was not given follows the output level, not the default in its own table
  // row, which is why isNull is tested.
  s.clamp.derive(realParam(call, kClampRes), realParam(call, kClampBias), !call->param[kClampBias]->isNull,
                 call->param[kClampHigh]->isNull ? s.outHigh : realParam(call, kClampHigh),
                 call->param[kClampLow]->isNull ? s.outLow : realParam(call, kClampLow));
  s.timeTolerance = std::max(realParam(call, kTimeTol), circuit->optionBlock->digMinTime) + devif_GetMinTimeStep(circuit);
}

template <class T> void adcBridge(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  if (call->allocateStates) {
    // State 0 is the input voltage and state 1 the charge. The allocation must match T, because
    // the pointers below are cast to T*.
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
    charge[0] = charge[1] = 0;
    cm_event_alloc_func(instance, 1, sizeof(int));
    cm_static_alloc_func(instance, sizeof(AdcStatic));
  }
  AdcStatic& s = *static_cast<AdcStatic*>(cm_static_get_ptr_func(instance));
  if (!call->paramsUnchanged)
    derive(circuit, call, s);
  // Taken afresh on each of these calls, even with unchanged parameters, since the load line and
  // the charge depend on it.
  s.nodeLoad = BridgeNodeLoad::of(out);
  const BridgeLoadLine line(s.nodeLoad, s.outLow, s.outHigh);

  if (call->analysisType == MIF_AC) {
    const double v = static_cast<double>(*input);
    // The conductance is worked out once, at the stored input voltage, and reused for later
    // frequencies.
    if (!s.acConductanceSet) {
      double clamp = 0.0, slope = 0.0;
      s.clamp.current(v, clamp, slope);
      s.acConductance = slope + line.slope;
      s.acConductanceSet = 1;
    }
    cmSetAcGain(in, 0, 0, MIFcomplex{s.acConductance, call->frequency * s.nodeLoad.totalLoad});
    return;
  }
  if (call->callKind == 0) {
    const T v = cmInput<T>(in);
    *input = v;
    double clamp = 0.0, slope = 0.0;
    s.clamp.current(static_cast<double>(v), clamp, slope);
    // The conductance below is the derivative of this current by v. A term added to one needs its
    // counterpart in the other, or the Newton iteration gets a wrong slope.
    T current = static_cast<T>(clamp) + static_cast<T>(line.offset) + static_cast<T>(line.slope) * v;
    T conductance = static_cast<T>(slope + line.slope);
    if (call->analysisType == MIF_TRAN) {
      charge[0] = v * static_cast<T>(s.nodeLoad.totalLoad);
      T coefficient = 0;
      // The integration leaves the capacitive current in charge[1], which is why charge[0] must be
      // set first.
      cm_state_integrate_coeff_func<T>(circuit, instance, charge, &coefficient);
      current += charge[1];
      conductance += coefficient * static_cast<T>(s.nodeLoad.totalLoad);
    }
    cmSetOutput<T>(in, current);
    cmSetPartial<T>(in, 0, 0, conductance);
  }

  int* level = static_cast<int*>(cm_event_get_ptr_func(instance, 1, 0));
  if (call->time != 0.0 && call->callKind == 0) {
    const double v = static_cast<double>(*input);
    const double vp = static_cast<double>(*static_cast<T*>(cm_analog_state_get_ptr_func(circuit, instance, 0, 1)));
    const int region = levelOf(v, s);
    if (region != levelOf(vp, s)) {
      // Picks the first threshold met on the way from vp to v. A jump from 0 to 1 meets in_low
      // first, although it passes both.
      const double threshold = vp >= s.inHigh ? s.inHigh : vp <= s.inLow ? s.inLow : v >= s.inHigh ? s.inHigh : s.inLow;
      const double t0 = call->timePoints[0], t1 = call->timePoints[1];
      // The regions differ, so v and vp do too and the division is defined. Going from 0 at 10 ns
      // to 1 at 20 ns meets 0.1 at 11 ns; half the tolerance puts the new point just beyond it.
      const double crossing = t1 + (t0 - t1) * (threshold - vp) / (v - vp) + s.timeTolerance / 2;
      // With a crossing well inside the step, no event is queued yet: the shorter step comes back
      // here and ends close enough to pass.
      if (t0 - crossing >= s.timeTolerance) {
        cm_analog_set_temp_break_func(circuit, crossing, instance->name);
        return;
      }
    }
    if (region != *level)
      cm_event_queue_func(instance, call->time, nullptr);
    return;
  }
  if (call->callKind == 0)
    return;
  // An event call: the level of the stored input.
  const int previous = call->init ? *level : *static_cast<int*>(cm_event_get_ptr_func(instance, 1, 1));
  const int next = levelOf(static_cast<double>(*input), s);
  *level = next;
  out.eventOutput->strength = STRENGTH_S;
  // At time zero the level is output without a delay or a comparison with the previous one.
  if (call->time == 0.0) {
    out.eventOutput->state = next;
    return;
  }
  if (next == previous) {
    out.changed = false;
    return;
  }
  out.eventOutput->state = next;
  // A move into the unknown state takes the delay of its direction: 0 to unknown uses rise_delay,
  // 1 to unknown fall_delay.
  const bool rising = next == STATE_1 || (next == STATE_U && previous == STATE_0);
  out.intrinsicDelay = realParam(call, rising ? kRise : kFall);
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
    digital_row::kRiseDelay,
    digital_row::kFallDelay,
    {"time_tol", MIF_REAL, 1e-10, nullptr, "Threshold time tolerance"},
    {"out_low", MIF_REAL, 0, nullptr, "analog output for 'ZERO' digital input"},
    {"out_high", MIF_REAL, 5, nullptr, "analog output for 'ONE' digital input"},
    {"clamp_low", MIF_REAL, 0, nullptr, "Clamp threshold 'ZERO' digital input. Default to out_low"},
    {"clamp_high", MIF_REAL, 5, nullptr, "Clamp threshold 'ONE' digital input. Default to out_high"},
    {"clamp_res", MIF_REAL, 1, nullptr, "Clamp min resistance"},
    {"clamp_bias", MIF_REAL, 0.8, nullptr, "Clamp voltage"},
    digital_row::kOutFamily};

DigitalModel adcBridgeModel({adcBridge<double>, adcBridge<Real80>, adcBridge<Quad>}, "adc_bridge",
                            "analog-to-digital interface bridge", kParams, kConnections, 2);

// The bridge's load weight, set when the code models are installed.
void loadWeight(void* device) { setLoadWeight(device, "adc_bridge", 0.12); }
AutoFunc loadWeightHook("LoadXSpiceDevice", loadWeight, "loadWeight");

} // namespace
