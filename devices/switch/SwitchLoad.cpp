// The switch's load: one template over the precision of its arithmetic
// (double, 80-bit, binary128). The control voltage of a Newton step is
// limited in double; the hysteresis decisions and the state slots stay
// double in every precision.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Breakpoints.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"
#include "devices/switch/Switch.h"
#include "devices/switch/SwitchConductance.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
constexpr double kNoEvent = -1e100;

template <class T> struct SwitchVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, SwitchInstance& s, int) { return s.cells; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct SwitchVectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, SwitchInstance& s, int core) {
    bindQuadCellsOnce(s.quadBound, [&] {
      const int p = s.posNode, n = s.negNode, cp = s.ctrlPosNode, cn = s.ctrlNegNode;
      const int entries[swEntryCount][2] = {{n, n},   {p, n},   {n, p},   {p, p},   {n, cn},  {p, cn},
                                            {n, cp},  {p, cp},  {cn, cn}, {cp, cn}, {cn, cp}, {cp, cp}};
      for (int k = 0; k < swEntryCount; ++k)
        s.quadCells[k] = s.cells[k] ? devif_FindElementMP(circuit, entries[k][0], entries[k][1], core) : nullptr;
    });
    return s.quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// The on/off byte and the initialised byte of a state vector's flag slot.
struct HysteresisFlags {
  std::uint8_t on;
  std::uint8_t initialised;
};

HysteresisFlags readFlags(const double* states, int w) {
  HysteresisFlags flags{};
  std::memcpy(&flags, states + w + swStateFlags, sizeof flags);
  return flags;
}

void writeFlags(double* states, int w, HysteresisFlags flags) {
  double slot = 0;
  std::memcpy(&slot, &flags, sizeof flags);
  states[w + swStateFlags] = slot;
}

// A state vector the switch has not written yet starts in the state of "ic"
// with no ramp under way.
void initialiseFlags(double* states, int w, const SwitchInstance& s) {
  if (readFlags(states, w).initialised)
    return;
  states[w + swStateEventTime] = kNoEvent;
  writeFlags(states, w, {static_cast<std::uint8_t>(s.ic != 0), 1});
}

// After a switching decision at time t whose crossing of `level` lies in the
// step just taken: a time point just after the crossing when it lies further
// back than "timetol", else breakpoints at the start and the end of the ramp.
void controlCrossingTime(Circuit* circuit, const DEVinstance* instance, const SwitchModel& model, double level,
                         double dv, double eventTime, double ramp) {
  const int w = instance->firstState;
  const double* state1 = circuit->states[1];
  const double previous = state1[w + swStateOverdrive];
  if (dv == previous)
    return;
  const double t = circuit->time;
  const double tp = state1[w + swStateLoadTime];
  const double crossing = tp + (t - tp) * (level - previous) / (dv - previous);
  if (t - crossing >= model.timetol) {
    devif_SetTempBreak(circuit, crossing + model.timetol / 2, instance->name);
    return;
  }
  BreakSpec spec;
  int id = -1;
  if (eventTime > t)
    devif_SetBreak(circuit, eventTime, &id, &spec);
  devif_SetBreak(circuit, eventTime + ramp, &id, &spec);
}

// The state x of a threshold-and-hysteresis switch at a DC or transient
// load. Transient decisions are taken from the last accepted point (state1)
// and so never chatter within an iteration; a decision at t changes the
// conductance only from its event time on.
double hysteresisState(Circuit* circuit, DEVinstance* instance, const SwitchModel& model, double vc) {
  const SwitchInstance& s = switchInstance(instance);
  const std::uint32_t mode = circuit->mode;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const double t = circuit->time;
  const double dv = vc - model.vt;
  if (mode & initTransient) {
    // The operating point's state holds, any ramp counts as finished.
    state1[w + swStateEventTime] = kNoEvent;
    std::copy(state1 + w + swStateEventTime, state1 + w + swStateCount, state0 + w + swStateEventTime);
  }
  initialiseFlags(state0, w, s);
  initialiseFlags(state1, w, s);

  double x;
  if (mode & kDcModes) {
    const bool on = dv > model.vh || (dv >= -model.vh && s.ic != 0);
    writeFlags(state0, w, {static_cast<std::uint8_t>(on), 1});
    x = on ? 1 : 0;
  } else {
    const bool wasOn = readFlags(state1, w).on != 0;
    const double te = state1[w + swStateEventTime];
    if (!wasOn) {
      const bool ramping = t <= te + model.toff;
      const double level = 1 - (t - te) / model.toff;
      x = ramping ? std::clamp(level, 0.0, 1.0) : 0.0;
      if (dv > model.vh) {
        const double event = ramping ? t - level * model.ton : t + model.tdOn;
        state0[w + swStateEventTime] = event;
        writeFlags(state0, w, {1, 1});
        controlCrossingTime(circuit, instance, model, model.vh, dv, event, model.ton);
      } else {
        state0[w + swStateEventTime] = te;
        writeFlags(state0, w, {0, 1});
        state0[w + swStateCarried] = state1[w + swStateCarried];
      }
    } else {
      const bool ramping = t <= te + model.ton;
      const double level = (t - te) / model.ton;
      x = ramping ? std::clamp(level, 0.0, 1.0) : 1.0;
      if (dv < -model.vh) {
        const double event = ramping ? t - (1 - level) * model.toff : t + model.tdOff;
        state0[w + swStateEventTime] = event;
        writeFlags(state0, w, {0, 1});
        controlCrossingTime(circuit, instance, model, -model.vh, dv, event, model.toff);
      } else {
        state0[w + swStateEventTime] = te;
        writeFlags(state0, w, {1, 1});
        state0[w + swStateCarried] = state1[w + swStateCarried];
      }
    }
  }
  state0[w + swStateOverdrive] = dv;
  state0[w + swStateLoadTime] = t;
  return x;
}

// The control voltage after the limiter of the on/off-threshold law; a
// limited step counts as not converged.
template <class T> T limitedControlVoltage(Circuit* circuit, DEVinstance* instance, const SwitchModel& model,
                                           T vNew, double vOld, bool* limited) {
  *limited = false;
  if (model.given[swGivenVt] || model.limit == 0)
    return vNew;
  const double v = limitControlVoltage(model, static_cast<double>(vNew), vOld, limited);
  if (!*limited)
    return vNew;
  circuit->nonConvergedCount += 1;
  if (circuit->reportConvergenceFailures)
    devif_ReportConvFail(circuit, instance->ext, nullptr, 1);
  return v;
}

template <class T> int loadSwitch(Circuit* circuit, DEVinstance* instance) {
  using V = SwitchVectors<T>;
  using Cell = typename V::Cell;
  // The binary128 load predicts in double; the others in their own precision.
  using Predict = std::conditional_t<std::is_same_v<T, Quad>, double, T>;
  SwitchInstance& s = switchInstance(instance);
  const SwitchModel& model = switchModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  const double* state1 = circuit->states[1];
  const double* state2 = circuit->states[2];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);

  s.currentsValid = 0;
  const T vdIterate = static_cast<T>(x[s.posNode] - x[s.negNode]);
  const T vcIterate = static_cast<T>(x[s.ctrlPosNode] - x[s.ctrlNegNode]);
  T vd = 0, vc = 0;
  bool changed = true; // the voltages used differ from the iterate's
  if (((mode & initFix) && s.off) || (mode & initJunction) || ((mode & initTransient) && (mode & modeUseIc))) {
    vd = vc = 0;
  } else {
    bool limited = false;
    if (mode & (initTransient | initPredict)) {
      const Predict c = circuit->previousSteps[1] != 0
                            ? Predict(circuit->timeStep) / Predict(circuit->previousSteps[1])
                            : Predict(1);
      vd = static_cast<T>((1 + c) * Predict(state1[w + swStateVd]) - c * Predict(state2[w + swStateVd]));
      const T predicted =
          static_cast<T>((1 + c) * Predict(state1[w + swStateVc]) - c * Predict(state2[w + swStateVc]));
      vc = limitedControlVoltage(circuit, instance, model, predicted, state1[w + swStateVc], &limited);
    } else {
      vd = vdIterate;
      vc = limitedControlVoltage(circuit, instance, model, vcIterate, state0[w + swStateVc], &limited);
      changed = limited;
    }
  }
  state0[w + swStateVd] = static_cast<double>(vd);
  state0[w + swStateVc] = static_cast<double>(vc);

  SwitchPosition state{0, 0};
  if (!model.given[swGivenVt] || circuit->analysisMode == AnalysisSensitivity)
    state = thresholdState(model, static_cast<double>(vc));
  else if (mode & initSmallSignal)
    // The small-signal set-up follows an operating point, whose state has not
    // reached state1, or a time point: either way the state just solved.
    state.x = s.position;
  else
    state.x = s.position = hysteresisState(circuit, instance, model, static_cast<double>(vc));
  const SwitchConductance<T> g = switchConductance<T>(model, state.x, state.dx);

  const T m = s.m;
  const bool control = switchControlActive(circuit, model);
  const T controlConductance = control ? T(model.gIn) * m : T(0);
  const T controlCurrent = controlConductance * vc;
  const T current = m * g.g * vd;
  const T transconductance = m * g.dg * vd;
  const T conductance = m * g.g;

  const Cell M = static_cast<Cell>(instance->multiplier);
  const auto intoP = [&](T value) {
    rhs[s.posRhs] -= M * static_cast<Cell>(value);
    rhs[s.negRhs] += M * static_cast<Cell>(value);
  };
  const auto intoCP = [&](T value) {
    rhs[s.ctrlPosRhs] -= M * static_cast<Cell>(value);
    rhs[s.ctrlNegRhs] += M * static_cast<Cell>(value);
  };
  if (!incremental) {
    intoP(current - transconductance * vc - conductance * vd);
  } else if (!changed) {
    intoCP(controlCurrent);
    intoP(current);
  } else {
    const T dVc = vc - vcIterate, dVd = vd - vdIterate;
    intoCP(controlCurrent - controlConductance * dVc);
    intoP(current - transconductance * dVc - conductance * dVd);
  }
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::copy(state0 + w, state0 + w + swStateCount, circuit->states[1] + w);

  Cell* const* e = V::cells(circuit, s, instance->loadPartition);
  const Cell gm = M * static_cast<Cell>(conductance);
  const Cell tm = M * static_cast<Cell>(transconductance);
  *e[swNN] += gm;
  *e[swPN] -= gm;
  *e[swNP] -= gm;
  *e[swPP] += gm;
  *e[swNCn] += tm;
  *e[swPCn] -= tm;
  *e[swNCp] -= tm;
  *e[swPCp] += tm;
  if (control) {
    const Cell cm = M * static_cast<Cell>(controlConductance);
    *e[swCnCn] += cm;
    *e[swCpCn] -= cm;
    *e[swCnCp] -= cm;
    *e[swCpCp] += cm;
  }

  s.conductance = static_cast<double>(conductance);
  s.transconductance = static_cast<double>(transconductance);
  s.current = static_cast<double>(current);
  s.controlConductance = static_cast<double>(controlConductance);
  s.controlCurrent = static_cast<double>(controlCurrent);
  return OK;
}

} // namespace

int Switch_DC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadSwitch<double>(circuit, instance);
}
int Switch_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadSwitch<Real80>(circuit, instance);
}
int Switch_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadSwitch<Quad>(circuit, instance);
}
