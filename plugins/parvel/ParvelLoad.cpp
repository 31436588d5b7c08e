// The Parvel diode's load: one template over the precision of its arithmetic
// (double, 80-bit, binary128). The double and 80-bit loads stamp the 80-bit
// cells, the binary128 load the binary128 cells, looked up once per binding.
#include <cstring>
#include <type_traits>

#include "devices/load/ModeWord.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/StateSlots.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/client/PluginCells.h"
#include "plugins/parvel/Parvel.h"

namespace {

// Evaluates the diode at one iterate and adds its linearization to the matrix and right-hand side.
// loadParvel takes the junction and charge-node voltages from the solution, the history or a
// starting value, limits the junction step, computes currents with their derivatives, integrates
// the two charges outside the DC modes and stamps the result times the multiplier. The voltages go
// to state 0, where the next iteration's limiting reads them, and the unscaled results stay in the
// instance for readbacks. The temperature pass and the binding must have run before.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// The wide precisions keep the depleted charge two slots further on.
template <class T> struct ParvelVectors : PluginVectors<T, PARVEL_instance> {
  // The moving charge starts at slot 4 in both layouts and has room for three values: 4 + 3 = 7 in
  // double, 4 + 3 * 2 = 10 when wide.
  static constexpr int depletionSlot =
      std::is_same_v<T, double> ? kParvelStateDepletionDouble : kParvelStateDepletionWide;
};

// Junction limiting of a Newton step from vold: only forward above vcrit and
// for a step of more than two thermal voltages.
template <class T> T limitJunction(T vd, double vold, double nVt, double vcrit, bool* applied) {
  if (!(vd > vcrit) || !(prec::fabs(vd - vold) > 2 * nVt))
    return vd;
  *applied = true;
  // With nVt 0.025 V, a step from 0.6 to 1.1 V gives arg 21 and lands on 0.6 + 0.025 ln 21, about
  // 0.676 V. A step back that still ends above vcrit makes arg negative and lands on vcrit.
  if (vold > 0) {
    const T arg = 1 + (vd - vold) / nVt;
    return arg > 0 ? vold + nVt * prec::log(arg) : T(vcrit);
  }
  // From zero or reverse bias, 1 V at nVt 0.025 V becomes 0.025 ln 40, about 0.092 V. A negative
  // vcrit can let a vd of zero or less get here, for which the logarithm has no value.
  return vd / nVt > 0 ? nVt * prec::log(vd / nVt) : vd;
}

// The zeros stand when the load skips the depletion charge, in DC modes without initSmallSignal.
template <class T> struct Depletion {
  T charge = 0;
  T capacitance = 0;
};

// The depletion charge, extended beyond fc vj by its tangent parabola.
template <class T> Depletion<T> depletion(const PARVEL_model& model, T vd) {
  if (vd < model.fcVj) {
    // With vj 1, mj 0.5 and vd -3, a is 4 and s is 2: the charge is -2 cj0 and the capacitance cj0
    // / 2.
    const T a = 1 - vd / model.vj;
    const T s = prec::pow(a, T(model.oneMinusMj));
    return {model.cj0 * model.vj * (1 - s) / model.oneMinusMj, model.cj0 * s / a};
  }
  const double fcVj = model.fcVj;
  // The capacitance is the derivative of the charge and meets the other branch at fc vj: with fc
  // and mj 0.5 and vj 1, both give 1.414 cj0 at 0.5 V.
  return {model.cj0 * (model.f1 + (model.f3 * (vd - fcVj) + model.halfMjOverVj * (vd * vd - fcVj * fcVj)) / model.f2),
          model.cj0 * (2 * vd * model.halfMjOverVj + model.f3) / model.f2};
}

template <class T> int loadParvel(Circuit* circuit, DEVinstance* instance) {
  using V = ParvelVectors<T>;
  using Cell = typename V::Cell;
  PARVEL_instance& d = parvelInstance(instance);
  const PARVEL_model& model = parvelModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = *circuit->incrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);

  d.currentsValid = 0;
  const T xfact = circuit->previousSteps[1] != 0 ? T(circuit->timeStep) / T(circuit->previousSteps[1]) : T(1);
  const T vdSol = static_cast<T>(x[d.innerNode] - x[d.negNode]);
  const T vqSol = static_cast<T>(x[d.chargeNode] - x[d.negNode]);
  const T vRs = incremental ? static_cast<T>(x[d.posNode] - x[d.innerNode]) : T(0);

  T vd, vq;
  // Stays true while the voltages are chosen rather than read from the solution, so that intoN
  // corrects for the difference; only the last branch can clear it.
  bool limited = true;
  bool stepLimited = false;
  if ((mode & initFix) && d.off) {
    vd = vq = 0;
  } else if (mode & initJunction) {
    // Without saturation current there is no critical voltage to start from.
    vd = d.isT > 0 ? d.vcrit : 0;
    vq = 0;
  } else if ((mode & initTransient) && (mode & modeUseIc)) {
    vd = vq = 0;
  } else if (mode & (initTransient | initPredict)) {
    // Linear extrapolation from two history points: with a step twice the previous one, 0.4 then
    // 0.5 V predicts 3 * 0.5 - 2 * 0.4 = 0.7 V.
    vq = (1 + xfact) * state1[w + kParvelStateVq] - xfact * state2[w + kParvelStateVq];
    vd = (1 + xfact) * state1[w + kParvelStateVd] - xfact * state2[w + kParvelStateVd];
    vd = limitJunction(vd, state1[w + kParvelStateVd], d.nVt, d.vcrit, &stepLimited);
  } else {
    vq = vqSol;
    vd = limitJunction(vdSol, state0[w + kParvelStateVd], d.nVt, d.vcrit, &stepLimited);
    limited = stepLimited;
  }
  if (stepLimited) {
    circuit->nonConvergedCount += 1;
    if (circuit->reportConvergenceFailures)
      devif_ReportConvFail(circuit, instance->ext, nullptr, 1);
  }
  state0[w + kParvelStateVq] = static_cast<double>(vq);
  state0[w + kParvelStateVd] = static_cast<double>(vd);

  const T nVt = d.nVt, tau = model.tau, tt = model.tt;
  const T qM = T(kParvelChargePerVolt) * vq;
  const T e = prec::exp(vd / nVt);
  const T qE = tau * T(d.isT) * (e - 1);
  const T dqE = tau * T(d.isT) * e / nVt;
  const bool dcModes = (mode & kDcModes) != 0;
  Depletion<T> dep;
  if (!dcModes || (mode & initSmallSignal))
    dep = depletion(model, vd);

  // A DC solution drives R to zero, so qM is qE tau / (tau + tt): with tau 10 us, tt 5 us and qE 3
  // uC, qM is 2 uC and iD, apart from gmin, 1 uC / 5 us = 0.2 A. In a transient iQ joins the same
  // row, which makes qM lag.
  const T R = qM - (qE - qM) * tau / tt;
  const T gRq = T(kParvelChargePerVolt) + T(kParvelChargePerVolt) * tau / tt;
  const T gRd = -dqE * tau / tt;
  const T gmin = circuit->gmin;
  const T iD = gmin * vd + (qE - qM) / tt;
  const T gDd = dqE / tt + gmin;
  const T gDq = -T(kParvelChargePerVolt) / tt;
  T capJ = 0, iJ = 0, capQ = 0, iQ = 0;

  const Cell M = static_cast<Cell>(instance->multiplier);
  T gRs = 0, iRs = 0;
  if (model.rs != 0) {
    gRs = 1 / T(model.rs);
    iRs = vRs * gRs;
    if (incremental) {
      rhs[d.posRhs] -= M * static_cast<Cell>(iRs);
      rhs[d.innerRhs] += M * static_cast<Cell>(iRs);
    }
  }
  // A current leaving `from` into N: its Norton source, or its residual under
  // incremental iteration (corrected for a voltage that is not the iterate's).
  const auto intoN = [&](int from, T current, T dVq, T dVd) {
    // If iD is 0.2 A at a limited 0.70 V, gDd is 5 S and the solution stands at 0.72 V, the
    // residual is 0.2 + 5 * 0.02 = 0.3 A, the tangent's value at the solution.
    T source;
    if (!incremental)
      source = current - dVq * vq - dVd * vd;
    else if (limited)
      source = current - dVq * (vq - vqSol) - dVd * (vd - vdSol);
    else
      source = current;
    rhs[from] -= M * static_cast<Cell>(source);
    rhs[d.negRhs] += M * static_cast<Cell>(source);
  };
  intoN(d.chargeRhs, R, gRq, gRd);
  intoN(d.innerRhs, iD, gDq, gDd);

  if (mode & initSmallSignal) {
    capQ = T(kParvelChargePerVolt) * tau;
    // Without ag0, since the AC readback multiplies the capacitances by j omega itself.
    capJ = dep.capacitance;
  } else if (!dcModes) {
    const T ag0 = static_cast<T>(circuit->integCoeffs[0]);
    const int moving = w + kParvelStateMovingCharge, depleted = w + V::depletionSlot;
    writeState<T>(state0, moving, tau * qM);
    writeState<T>(state0, depleted, dep.charge);
    if (mode & initTransient) {
      // Gives the history the same charges before integrating, so the first step starts without a
      // charge difference.
      writeState<T>(state1, moving, tau * qM);
      writeState<T>(state1, depleted, dep.charge);
    }
    V::integrate(circuit, moving);
    V::integrate(circuit, depleted);
    iQ = readState<T>(state0, moving + kStateSlots<T>);
    iJ = readState<T>(state0, depleted + kStateSlots<T>);
    capQ = T(kParvelChargePerVolt) * tau * ag0;
    capJ = dep.capacitance * ag0;
    intoN(d.chargeRhs, iQ, capQ, 0);
    intoN(d.innerRhs, iJ, 0, capJ);
  }
  if ((mode & modeTransientOp) && (mode & modeUseIc)) {
    const int slots = std::is_same_v<T, double> ? kParvelStateCount : kParvelStateCountWide;
    std::memcpy(state1 + w, state0 + w, sizeof(double) * static_cast<std::size_t>(slots));
  }

  Cell* const* c = V::cells(circuit, d, instance->loadPartition);
  const auto add = [&](int entry, T value) { *c[entry] += M * static_cast<Cell>(value); };
  // The rows and columns of these stamps each sum to zero, because a current leaving one node
  // enters another and depends on voltage differences only. A term added to one entry therefore
  // needs its counterparts in the others.
  add(pvPosInner, -gRs);
  add(pvInnerPos, -gRs);
  add(pvPosPos, gRs);
  add(pvInnerCharge, gDq);
  add(pvInnerNeg, -capJ - gDd - gDq);
  add(pvInnerInner, capJ + gDd + gRs);
  add(pvNegInner, -gRd - capJ - gDd);
  add(pvChargeInner, gRd);
  add(pvNegNeg, gRq + gRd + capQ + capJ + gDd + gDq);
  add(pvChargeNeg, -gRq - gRd - capQ);
  add(pvNegCharge, -gRq - capQ - gDq);
  add(pvChargeCharge, gRq + capQ);

  d.gRs = static_cast<double>(gRs);
  d.iRs = static_cast<double>(iRs);
  d.gDq = static_cast<double>(gDq);
  d.gDd = static_cast<double>(gDd);
  d.iD = static_cast<double>(iD);
  d.capJ = static_cast<double>(capJ);
  d.iJ = static_cast<double>(iJ);
  d.capQ = static_cast<double>(capQ);
  d.iQ = static_cast<double>(iQ);
  d.gRd = static_cast<double>(gRd);
  d.gRq = static_cast<double>(gRq);
  d.R = static_cast<double>(R);
  d.qM = static_cast<double>(qM);
  d.qE = static_cast<double>(qE);
  return OK;
}

} // namespace

int PARVEL_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadParvel<double>(circuit, instance);
}
int PARVEL_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadParvel<Real80>(circuit, instance);
}
int PARVEL_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadParvel<Quad>(circuit, instance);
}
