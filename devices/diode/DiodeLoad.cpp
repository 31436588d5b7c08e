// The diode's load: one template over the precision of its arithmetic (double,
// 80-bit, binary128). The double and 80-bit loads stamp the 80-bit cells, the
// binary128 load the binary128 cells, looked up once after each binding.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/diode/Diode.h"
#include "devices/diode/JunctionDiodeLoad.h"
#include "devices/junction/JunctionVoltageLimit.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/partition/RunLoads.h"
#include "devices/support/QuadCellBinding.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
constexpr double kStageOff = 1e+100;

// Newton-step limiting of the junction voltage: forward above the critical
// voltage; in reverse beyond the breakdown voltage, the voltage past it is
// limited by the breakdown stage and then by the low-level breakdown stage.
// `kIdeal`: the junction is known to be ideal (no breakdown).
template <bool kIdeal, class T>
[[gnu::always_inline]] inline T limitJunction(const DIODE1_instance& d, T vnew, double vold, bool* applied) {
  if (vnew > 0)
    return d.vcrit < kStageOff ? limitJunctionStep(vnew, vold, d.vtN, d.vcrit, applied) : vnew;
  if (kIdeal || !(d.tBV > 0 && vnew + d.tBV <= 0))
    return vnew;
  T beyond = -(vnew + d.tBV);
  const double oldBeyond = -(vold + d.tBV);
  const double c1 = d.vcritBV > 0 ? d.vcritBV : 0.0;
  const double c2 = d.vcritBVL > 0 ? d.vcritBVL : 0.0;
  bool reflected = false, stage = false;
  if (c1 < kStageOff) {
    beyond = limitJunctionStep(beyond, oldBeyond, d.vtNBV, c1, &stage);
    reflected = stage;
  }
  if (c2 < kStageOff) {
    beyond = limitJunctionStep(beyond, oldBeyond, d.vtNBVL, c2, &stage);
    reflected = reflected || stage;
  }
  if (!reflected)
    return vnew;
  *applied = true;
  return -(beyond + d.tBV);
}

// Current and conductance of the junction at vd.
template <class T> struct JunctionPoint {
  T current;
  T conductance;
};

// `kIdeal`: the junction is known to be ideal, so the tests of the other
// currents drop out.
template <bool kIdeal, class T>
[[gnu::always_inline]] inline JunctionPoint<T> junctionCurrent(const DIODE1_instance& d, const DIODE1_model& model,
                                                               T vd, double gmin) {
  const T vtN = d.vtN;
  T cd, gd;
  if (vd >= -100 * vtN) {
    const T e = prec::exp(vd / vtN);
    cd = d.tIS * (e - 1) + gmin * vd;
    gd = d.tIS * e / vtN + gmin;
  } else {
    cd = gmin * vd - d.tIS;
    gd = gmin;
  }
  if (!kIdeal && d.tBV != 0) {
    const T vr = -(vd + d.tBV);
    const T vtNBV = d.vtNBV, vtNBVL = d.vtNBVL;
    if (vr >= -100 * vtNBV) {
      const T w = d.area * model.ibvPos * prec::exp(vr / vtNBV);
      cd -= w;
      gd += w / vtNBV;
    }
    if (model.ibvlPos > 0 && vr >= -100 * vtNBVL) {
      const T w = d.area * model.ibvlPos * prec::exp(vr / vtNBVL);
      cd -= w;
      gd += w / vtNBVL;
    }
  }
  // High injection: the diffusion current rolls off above the knee current.
  T k = 1, dk = 0;
  const T ikf = d.tIKF;
  if (!kIdeal && ikf > 0 && cd > 0) {
    k = prec::sqrt(ikf / (ikf + cd));
    dk = -0.5 * ikf * gd / ((ikf + cd) * (ikf + cd) * k);
  }
  // Recombination in the depletion region, when "isr" was given.
  T cr = 0, gr = 0;
  if (!kIdeal && model.given[dioGivenIsr]) {
    const T vj = d.tVJ, isr = d.tISR, vtNR = d.vtNR;
    const T s = 1 - vd / vj;
    const T b = s * s + T(0.005);
    const T x = prec::pow(b, T(model.m / 2));
    if (vd >= -100 * vtNR) {
      const T e = prec::exp(vd / vtNR);
      cr = isr * (e - 1) * x;
      gr = isr * e * x / vtNR - model.m * isr * (e - 1) * x * s / (vj * b);
    } else {
      cr = -isr * x;
      gr = model.m * isr * x * s / (vj * b);
    }
  }
  return {cr + k * cd, gr + k * gd + dk * cd};
}

// Junction charge and capacitance: depletion (extended linearly above fc vj)
// plus the diffusion charge tt i.
template <class T> JunctionPoint<T> junctionCharge(const DIODE1_instance& d, const DIODE1_model& model, T vd, T iJ,
                                                   T gt) {
  const T vj = d.tVJ, cj0 = d.tCJ0, tt = model.tt;
  if (vd >= d.fcVJ) {
    const T czof2 = cj0 / model.f2;
    const T h = 0.5 * model.m / d.tVJ;
    const T fcVJ = d.fcVJ;
    return {tt * iJ + cj0 * d.tF1 + czof2 * ((vd - fcVJ) * model.f3 + h * (vd * vd - fcVJ * fcVJ)),
            tt * gt + czof2 * (2 * h * vd + model.f3)};
  }
  if (model.m == 0.5) {
    const T s = prec::sqrt(1 - vd / vj);
    return {tt * iJ + 2 * vj * cj0 * (1 - s), tt * gt + cj0 / s};
  }
  if (model.m == 1) {
    const T s = 1 - vd / vj;
    return {tt * iJ - cj0 * vj * prec::log(s), tt * gt + cj0 / s};
  }
  const T s = 1 - vd / vj;
  const T v = prec::pow(s, T(1 - model.m));
  return {tt * iJ + vj * cj0 * (1 - v) / (1 - model.m), tt * gt + cj0 * v / s};
}

// Where a load takes its junction voltage from, before limiting.
enum class JunctionStart {
  anyPlace,     // as the mode and the instance tell
  iterate,      // the iterate's
  extrapolated, // extrapolated along the last two steps
};

// What the loads of one pass read from the circuit, read once for a run of
// instances: a load's stores (instance fields, states) might alias the
// circuit's fields, so each load would otherwise read them again.
template <class T> struct DiodePass {
  using V = JunctionDiodeVectors<T, DIODE1_instance>;
  using Cell = typename V::Cell;
  explicit DiodePass(Circuit* c)
      : circuit(c), mode(c->mode), incremental(c->optionBlock->enableIncrementalIteration != 0), gmin(c->gmin),
        state0(c->states[0]), state1(c->states[1]), state2(c->states[2]), x(V::solution(c)), rhs(V::rhs(c)),
        stepRatio(predictionRatio(c)) {}
  // A DC pass that keeps no charge: no small-signal initialisation, no
  // initial conditions copied under a transient operating point, and the
  // standard (not incremental) Newton form. Its loads stamp the junction
  // current and the series conductance alone.
  bool resistiveDc() const {
    return (mode & kDcModes) != 0 && !(mode & initSmallSignal) &&
           !((mode & modeTransientOp) && (mode & modeUseIc)) && !incremental;
  }
  // Where every load of the pass takes its junction voltage from, when that
  // is one place for all: no instance is held off or starts at its critical
  // voltage or initial condition.
  JunctionStart junctionStart() const {
    if (mode & (initFix | initJunction | initTransient))
      return JunctionStart::anyPlace;
    return (mode & initPredict) ? JunctionStart::extrapolated : JunctionStart::iterate;
  }
  Circuit* circuit;
  std::uint32_t mode;
  bool incremental;
  double gmin;
  double* state0;
  double* state1;
  double* state2;
  const Cell* x;
  Cell* rhs;
  T stepRatio; // of the new step to the last, for the loads that extrapolate

  // The division is paid once a pass, and only by a pass that extrapolates.
  static T predictionRatio(const Circuit* c) {
    if (!(c->mode & (initTransient | initPredict)))
      return T(1);
    const double h = c->previousSteps[1];
    return h != 0 ? T(c->timeStep) / T(h) : T(1);
  }
};

// `kResistiveDc`: the pass is known to be one DiodePass::resistiveDc tells,
// so the tests of the charge and incremental branches drop out of the load;
// `kUnitMultiplier`: the instance's multiplier is known to be 1, so the
// load neither reads nor tests it; `kStart`: the pass's junction start as
// DiodePass::junctionStart tells, so that the load tests no initialisation
// mode unless it is anyPlace; `kPlain`: the instance's plainJunction is known
// to be set, so that the load tests no other current and scales by nothing.
template <class T, bool kResistiveDc, bool kUnitMultiplier = false, JunctionStart kStart = JunctionStart::anyPlace,
          bool kPlain = false>
[[gnu::always_inline]] inline int loadDiode(const DiodePass<T>& pass, DEVinstance* instance) {
  using V = typename DiodePass<T>::V;
  using Cell = typename DiodePass<T>::Cell;
  Circuit* circuit = pass.circuit;
  DIODE1_instance& d = diodeInstance(instance);
  const DIODE1_model& model = diodeModel(instance->model);
  const std::uint32_t mode = pass.mode;
  const bool incremental = !kResistiveDc && pass.incremental;
  const int w = instance->firstState;
  double* state0 = pass.state0;
  double* state1 = pass.state1;
  double* state2 = pass.state2;
  const Cell* x = pass.x;
  Cell* rhs = pass.rhs;

  d.currentsValid = 0;
  // The iterate's junction voltage, read only where it is used: a predicted
  // load in the standard Newton form needs none.
  const auto iterateJunctionVoltage = [&] { return static_cast<T>(x[d.innerNode] - x[d.negNode]); };
  const T vs = incremental ? iterateJunctionVoltage() : T(0);
  const T u = incremental ? static_cast<T>(x[d.posNode] - x[d.innerNode]) : T(0);

  // The junction voltage of this load; `changed` when it is not the iterate's.
  T vd;
  bool changed = true;
  constexpr bool kAnyPlace = kStart == JunctionStart::anyPlace;
  if (kAnyPlace && (mode & initFix) && d.off) {
    vd = 0;
  } else if (kAnyPlace && (mode & initJunction)) {
    vd = d.vcrit;
  } else if (kAnyPlace && (mode & initTransient) && (mode & modeUseIc)) {
    vd = d.ic;
  } else {
    const bool predicted =
        kAnyPlace ? (mode & (initTransient | initPredict)) != 0 : kStart == JunctionStart::extrapolated;
    const double* previous = predicted ? state1 : state0;
    T vnew;
    if (!predicted) {
      vnew = incremental ? vs : iterateJunctionVoltage();
    } else {
      // Extrapolated along the last two steps.
      const T r = pass.stepRatio;
      vnew = (1 + r) * state1[w + kDiodeStateVoltage] - r * state2[w + kDiodeStateVoltage];
    }
    bool limited = false;
    vd = limitJunction<kPlain>(d, vnew, previous[w + kDiodeStateVoltage], &limited);
    if (limited) {
      circuit->nonConvergedCount += 1;
      if (circuit->reportConvergenceFailures)
        devif_ReportConvFail(circuit, instance->ext, nullptr, 1);
    }
    changed = predicted || limited;
  }
  state0[w + kDiodeStateVoltage] = static_cast<double>(vd);

  const JunctionPoint<T> junction = junctionCurrent<kPlain>(d, model, vd, pass.gmin);
  const T iJ = junction.current, gt = junction.conductance;
  const bool dcModes = kResistiveDc || (mode & kDcModes) != 0;
  T capd = 0, qD = d.qD;
  if (!kResistiveDc && (!dcModes || (mode & initSmallSignal))) {
    const JunctionPoint<T> charge = junctionCharge(d, model, vd, iJ, gt);
    qD = charge.current;
    capd = charge.conductance;
  }

  // A scale of exactly 1 changes no bit, so the plain load leaves it out.
  const T mScale = kPlain ? T(1) : T(d.mScale);
  const Cell M = static_cast<Cell>(instance->multiplier);
  // Multiplying by a multiplier of exactly 1 changes no bit, so it is left out.
  const bool unitM = kUnitMultiplier || instance->multiplier == 1;
  const auto timesM = [&](T x) { return unitM ? static_cast<Cell>(x) : M * static_cast<Cell>(x); };
  const T iD = iJ * mScale, gD = gt * mScale;
  T cD = 0, iqD = 0, gRSm = 0, iRS = 0;
  // Without series resistance gRS is +0, so that a plain load in the standard
  // Newton form, which scales by nothing and has u = 0, forms the series
  // terms as the +0 they start at: it leaves the model's resistance unread.
  if ((kPlain && !incremental) || model.rs != 0) {
    iRS = u * d.gRS * mScale;
    gRSm = d.gRS * mScale;
    if (incremental)
      stampCurrent(rhs, d.posRhs, d.innerRhs, timesM(iRS));
  }
  // A current from P' through the junction to N: its Norton source, or its
  // residual under incremental iteration.
  const auto throughJunction = [&](T current, T conductance) {
    const T source = !incremental ? current - conductance * vd : changed ? current - conductance * (vd - vs) : current;
    stampCurrent(rhs, d.innerRhs, d.negRhs, timesM(source));
  };
  throughJunction(iD, gD);

  if constexpr (!kResistiveDc) {
    constexpr int stateSlots = std::is_same_v<T, double> ? 5 : 8;
    const JunctionDiodeCharge<T> charge = integrateJunctionCharge<T>(
        circuit, mode, instance, w + kDiodeStateCharge, stateSlots, dcModes, qD * mScale, capd * mScale,
        throughJunction);
    cD = charge.capacitance;
    iqD = charge.current;
  }

  stampJunctionDiode<Cell>(d, V::cells(circuit, d, instance->loadPartition), timesM(gRSm), timesM(cD + gD));

  d.gRSm = static_cast<double>(gRSm);
  d.iRS = static_cast<double>(iRS);
  d.gD = static_cast<double>(gD);
  d.iD = static_cast<double>(iD);
  d.cD = static_cast<double>(cD);
  d.iqD = static_cast<double>(iqD);
  d.iJ = static_cast<double>(iJ);
  d.qD = static_cast<double>(qD);
  return OK;
}

// The resistive DC loads of a run whose junction start is kStart; the common
// diode, plain and of multiplier 1, takes the load built for it.
template <class T, JunctionStart kStart>
int loadResistiveDcRun(const DiodePass<T>& pass, const InstanceInfo* entries, int count, int* at) {
  return loadInstanceRun(entries, count, at, [&pass](DEVinstance* instance) {
    return instance->multiplier == 1 && diodeInstance(instance).plainJunction
               ? loadDiode<T, true, true, kStart, true>(pass, instance)
               : loadDiode<T, true, false, kStart>(pass, instance);
  });
}

template <class T> int loadDiodeRun(Circuit* circuit, const InstanceInfo* entries, int count, int* at) {
  const DiodePass<T> pass(circuit);
  if (pass.resistiveDc())
    switch (pass.junctionStart()) {
    case JunctionStart::iterate:
      return loadResistiveDcRun<T, JunctionStart::iterate>(pass, entries, count, at);
    case JunctionStart::extrapolated:
      return loadResistiveDcRun<T, JunctionStart::extrapolated>(pass, entries, count, at);
    case JunctionStart::anyPlace:
      return loadResistiveDcRun<T, JunctionStart::anyPlace>(pass, entries, count, at);
    }
  return loadInstanceRun(entries, count, at,
                         [&pass](DEVinstance* instance) { return loadDiode<T, false>(pass, instance); });
}

} // namespace

int DIODE1_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadDiode<double, false>(DiodePass<double>(circuit), instance);
}
int DIODE1_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadDiode<Real80, false>(DiodePass<Real80>(circuit), instance);
}
int DIODE1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadDiode<Quad, false>(DiodePass<Quad>(circuit), instance);
}
int DIODE1_runLoad(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadDiodeRun<double>(circuit, entries, count, at);
}
int DIODE1_runLoadExt(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadDiodeRun<Real80>(circuit, entries, count, at);
}
int DIODE1_runLoadQuad(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadDiodeRun<Quad>(circuit, entries, count, at);
}
