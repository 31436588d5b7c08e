// The digital-to-analogue bridge: a current-limited driver of an analogue
// node (a pull-up towards out_high and a pull-down towards out_low, each a
// conductance up to its knee and a constant current beyond it, a resistive
// drive for resistive inputs, a small conductance for high impedance) whose
// level and strength follow the digital input along ramps of t_rise and
// t_fall, with breakpoints at the changes and at the ends of the ramps.
#include <algorithm>
#include <cmath>

#include "codemodels/CodeModelPorts.h"
#include "codemodels/CodeModelServices.h"
#include "eventdriven/EventStateServices.h"
#include "eventdriven/models/DigitalModelTables.h"
#include "platform/support/AutoFunc.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"

namespace {

// Each value is the position of a row in kParams below, and realParam reads by that position. A
// row added, removed or moved in one list needs the same change in the other, or every later
// parameter is read from the wrong row.
enum Param { kOutLow, kOutHigh, kGResistive, kGPullup, kGPulldown, kGHiz, kInputLoad, kTRise, kTFall, kKneeHigh,
             kKneeLow, kSinkCurrent, kSourceCurrent, kVSmooth, kInFamily };

// A cubic c3 x^3 + c2 x^2 + c1 x + c0 around an origin.
struct KneeCubic {
  // The coefficients apply to the distance from origin, not to the voltage itself, so c0 is the
  // current and c1 the slope at origin. slope() must stay the exact derivative of value(), because
  // dacBridge hands it on as a conductance.
  double c3, c2, c1, c0, origin;
  double value(double v) const {
    const double x = v - origin;
    return ((c3 * x + c2) * x + c1) * x + c0;
  }
  double slope(double v) const {
    const double x = v - origin;
    return (3 * c3 * x + 2 * c2) * x + c1;
  }
};

// What derive works out from the parameters, kept between calls. lastConductance is the exception:
// an analogue evaluation leaves it there for a later AC call.
struct DacStatic {
  double gPullup, outHigh, kneeHigh, gPulldown, outLow, kneeLow, gResistive, gHiz, tRise, tFall;
  double lowBandStart, highBandStart, lowBandEnd, highBandEnd;
  double lastConductance;
  int smoothing;
  KneeCubic low, high;
};

// The input's value (state or strength) and when it last changed, with the
// value before that change: the value that holds over an analogue step is
// the one before a change at the step's end.
struct InputHistory {
  int value, previous;
  double changeTime;
  // The comparison is strict. A change at exactly t0 still yields the previous value, so the step
  // that ends at t0 is ramped with the old input and the new one counts from the next step on.
  int during(double t0) const { return changeTime < t0 ? value : previous; }
};

void derive(Mif_Private_t* call, DacStatic& s) {
  // Clearing the whole record also sets smoothing to 0, which the early return below relies on.
  s = DacStatic{};
  s.gPullup = realParam(call, kGPullup);
  s.outHigh = realParam(call, kOutHigh);
  s.kneeHigh = realParam(call, kKneeHigh);
  s.gPulldown = realParam(call, kGPulldown);
  s.outLow = realParam(call, kOutLow);
  s.kneeLow = realParam(call, kKneeLow);
  s.gResistive = realParam(call, kGResistive);
  s.gHiz = realParam(call, kGHiz);
  s.tRise = realParam(call, kTRise);
  s.tFall = realParam(call, kTFall);
  const double kl = s.kneeLow, kh = s.kneeHigh, vl = s.outLow, vh = s.outHigh;
  // The half-width of the smoothing bands is held to the smallest gap between a knee and a level.
  // With the default levels 0 and 5 and knees 2 and 3 the limit is 2; v_smooth = 0.5 then gives
  // the bands 1.5 to 2.5 and 2.5 to 3.5. When a level lies beyond its knee the half-width is
  // negative, the bands are empty and dacBridge uses the straight parts alone.
  const double smooth = std::min({realParam(call, kVSmooth), kl - vl, vh - kl, kh - vl, vh - kh});
  s.lowBandStart = kl - smooth;
  s.highBandStart = kh - smooth;
  s.lowBandEnd = kl + smooth;
  s.highBandEnd = kh + smooth;
  // Without a band there is nothing to round, and the cubics below would divide by a zero width.
  if (smooth == 0.0)
    return;
  s.smoothing = 1;
  // Each cubic meets the straight parts with equal value and slope at both band edges.
  auto cubic = [](double g, double w, double l, double c0, double origin) {
    // g is the slope at origin, w the signed distance to the far edge, l the change of current
    // over it and c0 the current at origin. At x = w the terms add up to c0 + l with slope 0,
    // which is the constant part beyond the knee.
    return KneeCubic{(g - 2 * l / w) / (w * w), (3 * l / w - 2 * g) / w, g, c0, origin};
  };
  // With g_pulldown 0.01, out_low 0, knee_low 2 and a half-width of 0.5: w = 1, l = 0.005 and c0 =
  // 0.015. The current ends at 0.02, the same as 0.01 x (2 - 0) on the constant side.
  s.low = cubic(s.gPulldown, (smooth + kl) - (kl - smooth), (kl - (kl - smooth)) * s.gPulldown,
                ((kl - smooth) - vl) * s.gPulldown, kl - smooth);
  // The pull-up is linear above its knee, so its cubic starts at the upper band edge and runs
  // downwards; w and l are therefore negative.
  s.high = cubic(s.gPullup, (kh - smooth) - (kh + smooth), (kh - (kh + smooth)) * s.gPullup,
                 -(vh - (kh + smooth)) * s.gPullup, kh + smooth);
}

void setBreak(Circuit* circuit, MIFinstance* instance, double time) {
  cm_analog_set_break_func(circuit, instance, 0, time, true, 0.0);
}

// The level fraction: 1 high, 0 low, 0.5 unknown, between while ramping.
double levelFraction(Circuit* circuit, Mif_Private_t* call, const DacStatic& s, const InputHistory& state, double fp) {
  // fp is the fraction at the previous time point, and delta is the step since then. With t_rise =
  // 1 ns, a step of 0.2 ns towards 1 takes 0.5 to 0.7; the limits stop the ramp exactly at its
  // target. An unknown input moves the fraction to 0.5 from either side, with t_rise from below
  // and t_fall from above.
  const double t0 = call->timePoints[0], delta = t0 - call->timePoints[1];
  const int sp = state.during(t0);
  double f = fp;
  if (sp == STATE_1)
    f = fp >= 1 ? 1 : std::min(1.0, fp + delta / s.tRise);
  else if (sp == STATE_0)
    f = fp <= 0 ? 0 : std::max(0.0, fp - delta / s.tFall);
  else if (fp < 0.5)
    f = std::min(0.5, fp + delta / s.tRise);
  else if (fp > 0.5)
    f = std::max(0.5, fp - delta / s.tFall);
  // The input changed at the end of this step, so the new ramp starts from f at t0. Its length is
  // the part of the swing still to go: from f = 1 with t_fall = 1 ns, a 0 ends at t0 + 1 ns and an
  // unknown at t0 + 0.5 ns.
  if (state.value != sp) {
    if (state.value == STATE_1)
      setBreak(circuit, call->instance, t0 + (1 - f) * s.tRise);
    else if (state.value == STATE_0)
      setBreak(circuit, call->instance, t0 + f * s.tFall);
    else
      setBreak(circuit, call->instance, f < 0.5 ? t0 + (0.5 - f) * s.tRise : t0 + (f - 0.5) * s.tFall);
  }
  return f;
}

// The strong and resistive weights.
void strengthWeights(Circuit* circuit, Mif_Private_t* call, const DacStatic& s, const InputHistory& strength,
                     double* w) {
  // On entry w holds the weights of the previous time point, which dacBridge copies in; they are
  // advanced in place by one step.
  const double t0 = call->timePoints[0], delta = t0 - call->timePoints[1];
  double& ws = w[0];
  double& wr = w[1];
  const int sp = strength.during(t0);
  // Going strong, both weights move with t_rise, one up and one down; going resistive, both move
  // with t_fall. For any other strength both fall to 0, which leaves only g_hiz.
  if (sp == STRENGTH_S) {
    ws = std::min(1.0, ws + delta / s.tRise);
    wr = std::max(0.0, wr - delta / s.tRise);
  } else if (sp == STRENGTH_R) {
    ws = std::max(0.0, ws - delta / s.tFall);
    wr = std::min(1.0, wr + delta / s.tFall);
  } else {
    ws = std::max(0.0, ws - delta / s.tFall);
    wr = std::max(0.0, wr - delta / s.tFall);
  }
  // Breakpoints are set only on the step at whose end the strength changes; later steps of the
  // same ramp have them already.
  if (strength.value == sp)
    return;
  MIFinstance* instance = call->instance;
  if (strength.value == STRENGTH_S) {
    // A weight that is already at its target has no ramp end to mark.
    if ((1 - ws) * s.tRise > 0)
      setBreak(circuit, instance, t0 + (1 - ws) * s.tRise);
    // The two weights can finish at different times, and each end gets a breakpoint unless they
    // practically coincide. With ws = 0.3 and wr = 0.7 both finish after 0.7 x t_rise, so the
    // second one is left out.
    if (wr * s.tRise > 0 && std::abs(wr * s.tRise - (1 - ws) * s.tRise) > 1e-5 * s.tRise)
      setBreak(circuit, instance, t0 + wr * s.tRise);
  } else if (strength.value == STRENGTH_R) {
    if ((1 - wr) * s.tFall > 0)
      setBreak(circuit, instance, t0 + (1 - wr) * s.tFall);
    if (ws * s.tFall > 0 && std::abs(ws * s.tFall - (1 - wr) * s.tFall) > 1e-5 * s.tRise)
      setBreak(circuit, instance, t0 + ws * s.tFall);
  } else {
    // Neither strong nor resistive: both weights run down to 0, so each remaining weight gives its
    // own ramp end.
    if (ws * s.tFall > 0)
      setBreak(circuit, instance, t0 + ws * s.tFall);
    if (wr * s.tFall > 0 && std::abs(wr * s.tFall - ws * s.tFall) > 1e-5 * s.tFall)
      setBreak(circuit, instance, t0 + wr * s.tFall);
  }
}

// An event call: notes a change of the input's value and asks for a time
// point at once.
void noteChange(Circuit* circuit, Mif_Private_t* call, InputHistory& h, int value, double spacing) {
  if (call->init) {
    // With both values equal, during() gives the same answer whatever the time, so no ramp starts
    // from the initial value.
    h = InputHistory{value, value, 0.0};
    return;
  }
  // State and strength are noted separately on each event call. When only one of them changed, the
  // other must keep its change time and previous value.
  if (value == h.value)
    return;
  h.previous = h.value;
  h.value = value;
  h.changeTime = call->time;
  if (call->time > 0.0)
    cm_analog_set_break_func(circuit, call->instance, 1, call->time, false, spacing);
}

// A level beyond its knee cannot be reached: the driver turns into a constant
// current before it gets there. Said at set-up, once per model (the
// circuit's messages drop repeated texts).
void warnUnreachableLevels(Circuit* circuit, Mif_Private_t* call) {
  const char* model = call->instance->model->name;
  const double outHigh = realParam(call, kOutHigh), kneeHigh = realParam(call, kKneeHigh);
  const double outLow = realParam(call, kOutLow), kneeLow = realParam(call, kKneeLow);
  if (outHigh <= kneeHigh)
    devif_Warning(circuit,
                  "Model '%s': out_high (%g V) is not above knee_high (%g V); the bridge cannot drive its output to "
                  "out_high",
                  model, outHigh, kneeHigh);
  if (outLow >= kneeLow)
    devif_Warning(circuit,
                  "Model '%s': out_low (%g V) is not below knee_low (%g V); the bridge cannot drive its output to "
                  "out_low",
                  model, outLow, kneeLow);
}

// One function serves every kind of call, told apart in this order: reserving analogue states,
// initialisation (which goes on into the code below), event calls, AC, and the analogue
// evaluation. Event calls only note the input; the ramps advance in the analogue evaluation.
template <class T> void dacBridge(Circuit* circuit, Mif_Private_t* call) {
  MIFinstance* instance = call->instance;
  if (call->allocateStates) {
    // Analogue state 0 holds the strong and resistive weights, state 1 the level fraction.
    cm_analog_state_alloc_func(instance, 0, 2 * sizeof(double), sizeof(double));
    cm_analog_state_alloc_func(instance, 1, sizeof(double), sizeof(double));
    warnUnreachableLevels(circuit, call);
    return;
  }
  MIFport& in = portOf(call, 0);
  MIFport& out = portOf(call, 1);
  if (call->init) {
    in.inputLoad = realParam(call, kInputLoad);
    in.sourceCurrent = realParam(call, kSourceCurrent);
    in.sinkCurrent = realParam(call, kSinkCurrent);
    // These records must be reserved before the lookups below. Event state 1 holds the history of
    // the input's state, event state 0 that of its strength.
    cm_static_alloc_func(instance, sizeof(DacStatic));
    cm_event_alloc_func(instance, 1, sizeof(InputHistory));
    cm_event_alloc_func(instance, 0, sizeof(InputHistory));
  }
  DacStatic& s = *static_cast<DacStatic*>(cm_static_get_ptr_func(instance));
  if (!call->paramsUnchanged)
    derive(call, s);
  InputHistory& state = *static_cast<InputHistory*>(cm_event_get_ptr_func(instance, 1, 0));
  InputHistory& strength = *static_cast<InputHistory*>(cm_event_get_ptr_func(instance, 0, 0));
  if (call->callKind == 1) {
    const int newState = in.eventInput->state, newStrength = in.eventInput->strength;
    // The spacing passed along is a tenth of the ramp that the new state starts, for example 0.1
    // ns for the default 1 ns.
    noteChange(circuit, call, state, newState, newState == STATE_0 ? s.tFall / 10 : s.tRise / 10);
    noteChange(circuit, call, strength, newStrength, newStrength == STRENGTH_S ? s.tFall / 10 : s.tRise / 10);
    return;
  }
  if (call->analysisType == MIF_AC) {
    // The small-signal gain is the conductance of the last analogue evaluation, purely real.
    cmSetAcGain(out, 1, 0, MIFcomplex{s.lastConductance, 0.0});
    return;
  }
  double* weights = static_cast<double*>(cm_analog_state_get_ptr_func(circuit, instance, 0, 0));
  double* fraction = static_cast<double*>(cm_analog_state_get_ptr_func(circuit, instance, 1, 0));
  // At time 0 there is no earlier point to ramp from, so fraction and weights take their final
  // values directly.
  if (call->time == 0.0) {
    *fraction = state.value == STATE_1 ? 1.0 : state.value == STATE_0 ? 0.0 : 0.5;
    weights[0] = strength.value == STRENGTH_S ? 1.0 : 0.0;
    weights[1] = strength.value == STRENGTH_R ? 1.0 : 0.0;
  } else {
    // The ramps start from the stored values of the previous time point, not from the current
    // ones. Evaluating the same time point again therefore does not advance them twice.
    const double* previousWeights = static_cast<double*>(cm_analog_state_get_ptr_func(circuit, instance, 0, 1));
    weights[0] = previousWeights[0];
    weights[1] = previousWeights[1];
    const double fp = *static_cast<double*>(cm_analog_state_get_ptr_func(circuit, instance, 1, 1));
    *fraction = levelFraction(circuit, call, s, state, fp);
    strengthWeights(circuit, call, s, strength, weights);
  }

  const T v = cmInput<T>(out);
  // alpha weights the pull-up and 1 - alpha the pull-down. The ramp factor scales only alpha, so a
  // factor of 0 drives towards out_low.
  const T alpha = static_cast<T>(*fraction * cm_pta_ramp_factor_func(circuit));
  const T vh = static_cast<T>(s.outHigh), vl = static_cast<T>(s.outLow);
  T iu, yu, id, yd;
  // The band reaches to both sides of the knee, so it has to be tested before the straight parts.
  // iu and yu are the pull-up's current and slope at v, id and yd those of the pull-down; a
  // negative current flows into the node.
  if (s.smoothing && v > s.highBandStart && v < s.highBandEnd) {
    iu = static_cast<T>(s.high.value(static_cast<double>(v)));
    yu = static_cast<T>(s.high.slope(static_cast<double>(v)));
  } else if (v > s.kneeHigh) {
    iu = static_cast<T>(s.gPullup) * (v - vh);
    yu = static_cast<T>(s.gPullup);
  } else {
    // Below its knee the pull-up is a constant current that meets the linear part at the knee:
    // with the defaults, -0.01 x (5 - 3) = -0.02 A.
    iu = -static_cast<T>(s.gPullup) * static_cast<T>(s.outHigh - s.kneeHigh);
    yu = 0;
  }
  if (s.smoothing && v > s.lowBandStart && v < s.lowBandEnd) {
    id = static_cast<T>(s.low.value(static_cast<double>(v)));
    yd = static_cast<T>(s.low.slope(static_cast<double>(v)));
  } else if (v < s.kneeLow) {
    id = static_cast<T>(s.gPulldown) * (v - vl);
    yd = static_cast<T>(s.gPulldown);
  } else {
    id = static_cast<T>(s.gPulldown) * static_cast<T>(s.kneeLow - s.outLow);
    yd = 0;
  }
  const T ws = static_cast<T>(weights[0]), wr = static_cast<T>(weights[1]), gr = static_cast<T>(s.gResistive);
  const T gz = static_cast<T>(s.gHiz);
  // The total is written as a line w x v + u: w sums the weighted slopes, and u is what remains so
  // that the line gives the weighted currents at v. Strong high at 4 V with the defaults: w =
  // 0.01, u = -0.05, and the current is 0.04 - 0.05 = -0.01 A.
  T w = alpha * ws * yu + (1 - alpha) * ws * yd + wr * gr;
  T u = -alpha * ws * (v * yu - iu) - (1 - alpha) * ws * (v * yd - id) - (alpha * vh + (1 - alpha) * vl) * wr * gr;
  // With no drive left, the node is drawn through g_hiz to the middle of the two levels, 2.5 V
  // with the defaults. Between 1 and 10 times g_hiz this pull fades out logarithmically. The tests
  // on w matter because u is also 0 for a strong low with out_low = 0.
  if (u == 0) {
    if (w <= gz) {
      u = -gz * (vh + vl) / 2;
      w = gz;
    } else if (w < 10 * gz) {
      const T a = static_cast<T>(std::log10(static_cast<double>(w / gz)));
      u = u * a - w * (vh + vl) / 2 * (1 - a);
    }
  }
  // In the constant-current parts the slopes are 0; the floor keeps the node's conductance at
  // g_hiz or more.
  w = std::max(w, gz);
  s.lastConductance = static_cast<double>(w);
  cmSetOutput<T>(out, v * w + u);
  // The derivative must be the same w as in the output current above.
  cmSetPartial<T>(out, 1, 0, w);
}

const std::int32_t kAnalogTypes[] = {MIF_CONDUCTANCE, MIF_DIFF_CONDUCTANCE};
const char* const kAnalogTypeNames[] = {"g", "gd"};
// The output is in-out because dacBridge reads the node's voltage at the port it drives. The order
// gives the port numbers 0 and 1 used there.
const MIFconnInfo kConnections[] = {
    digitalConnection("in", "input", MIF_IN),
    {"out", "output", MIF_INOUT, MIF_CONDUCTANCE, "g", 2, kAnalogTypes, kAnalogTypeNames, false, false, 0, false, 0,
     false}};

const DigitalParamTables kParams{
    {"out_low", MIF_REAL, 0, nullptr, "analog output for 'ZERO' digital input"},
    {"out_high", MIF_REAL, 5, nullptr, "analog output for 'ONE' digital input"},
    {"g_resistive", MIF_REAL, 0.001, nullptr, "Output conductance for 'RESISTIVE' digital input"},
    {"g_pullup", MIF_REAL, 0.01, nullptr, "Output conductance for 'STRONG' digital high input"},
    {"g_pulldown", MIF_REAL, 0.01, nullptr, "Output conductance for 'STRONG' digital low input"},
    {"g_hiz", MIF_REAL, 1e-9, nullptr, "Output conductance for 'HI_IMPEDANCE' strength"},
    {"input_load", MIF_REAL, 1e-12, nullptr, "capacitive input load (F)"},
    {"t_rise", MIF_REAL, 1e-9, nullptr, "rise time 0 -> 1"},
    {"t_fall", MIF_REAL, 1e-9, nullptr, "fall time 1 -> 0"},
    {"knee_high", MIF_REAL, 3, nullptr, "Knee voltage logic high state"},
    {"knee_low", MIF_REAL, 2, nullptr, "Knee voltage logic low"},
    digital_row::kSinkCurrent,
    digital_row::kSourceCurrent,
    {"v_smooth", MIF_REAL, 0, nullptr, "Smoothing func offset voltage"},
    digital_row::kInFamily};

DigitalModel dacBridgeModel({dacBridge<double>, dacBridge<Real80>, dacBridge<Quad>}, "dac_bridge",
                            "digital-to-analog interface bridge", kParams, kConnections, 2);

// The bridge's load weight, set when the code models are installed.
void loadWeight(void* device) { setLoadWeight(device, "dac_bridge", 0.17); }
AutoFunc loadWeightHook("LoadXSpiceDevice", loadWeight, "loadWeight");

} // namespace
