// The Tormag winding's load: one template over the precision of its
// arithmetic (double, 80-bit, binary128). The double and 80-bit loads stamp
// the 80-bit cells, the binary128 load the binary128 cells, looked up once
// per binding.
#include <cstring>
#include <type_traits>

#include "devices/load/ModeWord.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/StateSlots.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/client/PluginCells.h"
#include "plugins/tormag/Tormag.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// The wide precisions keep the flux linkage one slot further on.
template <class T> struct TormagVectors : PluginVectors<T, Tormag_instance> {
  static constexpr int fluxSlot = std::is_same_v<T, double> ? kTormagStateFluxDouble : kTormagStateFluxWide;
};

template <class T> struct Magnetisation {
  T G;  // M / Ms
  T dG; // dG/dV
};

// The Langevin function coth(x) - 1/x and its slope near 0, by Lambert's
// continued fraction x/(3 + x^2/(5 + x^2/(7 + ...))): no cancellation, and
// at the depth used it is exact to binary128 for |x| <= 2, where the closed
// form is exact to the last bits in turn. Its slope follows the same
// recurrence differentiated.
constexpr int kLangevinFractionDepth = 20;
constexpr double kLangevinFractionLimit = 2;

template <class T> void langevinByFraction(T x, T& value, T& slope) {
  const T x2 = x * x;
  T t = 2 * kLangevinFractionDepth + 3;
  T dt = 0;
  for (int k = kLangevinFractionDepth; k >= 1; --k) {
    const T next = t;
    t = (2 * k + 1) + x2 / next;
    dt = 2 * x / next - x2 * dt / (next * next);
  }
  value = x / t;
  slope = (t - x * dt) / (t * t);
}

// The normalised magnetisation at the core node's voltage V: the Langevin
// function of x = H/a, or the rational curve x/(a + |x|) of x = H.
template <class T> Magnetisation<T> magnetisation(const Tormag_model& model, T leOverN, T V) {
  const T a = model.a;
  if (model.ahmode != 0) {
    const T s = a * leOverN;
    const T x = V / s;
    if (prec::fabs(x) > T(kLangevinFractionLimit)) {
      const T t = prec::tanh(x);
      const T bound = T(230.25850929940458);
      const T sech = x > bound || x < -bound ? T(0) : 1 / prec::cosh(x);
      return {1 / t - 1 / x, (1 / (x * x) - sech * sech / (t * t)) / s};
    }
    T value, slope;
    langevinByFraction(x, value, slope);
    return {value, slope / s};
  }
  const T s = leOverN;
  const T x = V / s;
  const T magnitude = prec::fabs(x);
  const T sign = x < 0 ? T(-1) : T(1);
  return {x / (a + magnitude), (a + magnitude - x * sign) / (s * (a + magnitude) * (a + magnitude))};
}

template <class T> int loadTormag(Circuit* circuit, DEVinstance* instance) {
  using Vec = TormagVectors<T>;
  using Cell = typename Vec::Cell;
  Tormag_instance& d = tormagInstance(instance);
  const Tormag_model& model = tormagModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = *circuit->incrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const Cell* x = Vec::solution(circuit);
  Cell* rhs = Vec::rhs(circuit);

  d.currentsValid = 0;
  const T xfact = circuit->previousSteps[1] != 0 ? T(circuit->timeStep) / T(circuit->previousSteps[1]) : T(1);
  const T vSol = static_cast<T>(x[d.coreNode]);
  const T iSol = static_cast<T>(x[d.branchNode]);

  T V, I;
  bool limited = true;
  if (((mode & initFix) && d.off) || (mode & initJunction) || ((mode & initTransient) && (mode & modeUseIc))) {
    V = I = 0;
  } else if (mode & (initTransient | initPredict)) {
    V = (1 + xfact) * state1[w + kTormagStateV] - xfact * state2[w + kTormagStateV];
    I = (1 + xfact) * state1[w + kTormagStateI] - xfact * state2[w + kTormagStateI];
  } else {
    V = vSol;
    I = iSol;
    limited = false;
  }
  state0[w + kTormagStateV] = static_cast<double>(V);
  state0[w + kTormagStateI] = static_cast<double>(I);

  const T leOverN = d.leOverN, le = d.le, n = d.n, lg = d.lg, ms = model.ms;
  const T iH = I * leOverN * n / le;
  const Magnetisation<T> mag = magnetisation(model, leOverN, V);
  const T L = V + V * T(model.lgmin) + mag.G * leOverN * lg * ms / le - iH;
  const T gLv = T(model.lgmin) + 1 + lg * leOverN * mag.dG * ms / le;
  const T gLi = -leOverN * n / le;
  T capW = 0, vW = 0;

  const Cell M = static_cast<Cell>(instance->multiplier);
  // A quantity's Norton source, or its residual under incremental iteration
  // (corrected for values that are not the iterate's).
  const auto source = [&](T value, T dV, T dI) {
    if (!incremental)
      return value - dV * V - dI * I;
    if (limited)
      return value - dV * (V - vSol) - dI * (I - iSol);
    return value;
  };
  rhs[d.coreRhs] -= M * static_cast<Cell>(source(L, gLv, gLi));
  if (incremental) {
    rhs[d.branchRhs] -= M * static_cast<Cell>(x[d.posNode] - x[d.negNode]);
    rhs[d.posRhs] -= M * static_cast<Cell>(iSol);
    rhs[d.negRhs] += M * static_cast<Cell>(iSol);
  }

  const T fluxScale = ms * T(d.ae) * n * T(kTormagMu);
  if (mode & initSmallSignal) {
    capW = mag.dG * fluxScale;
  } else if (!(mode & kDcModes)) {
    const int flux = w + Vec::fluxSlot;
    writeState<T>(state0, flux, fluxScale * mag.G);
    if (mode & initTransient)
      writeState<T>(state1, flux, fluxScale * mag.G);
    Vec::integrate(circuit, flux);
    vW = readState<T>(state0, flux + kStateSlots<T>);
    capW = mag.dG * fluxScale * static_cast<T>(circuit->integCoeffs[0]);
    rhs[d.branchRhs] += M * static_cast<Cell>(source(vW, capW, 0));
  }
  if ((mode & modeTransientOp) && (mode & modeUseIc)) {
    const int slots = std::is_same_v<T, double> ? kTormagStateCount : kTormagStateCountWide;
    std::memcpy(state1 + w, state0 + w, sizeof(double) * static_cast<std::size_t>(slots));
  }

  Cell* const* c = Vec::cells(circuit, d, instance->loadPartition);
  const auto add = [&](int entry, T value) { *c[entry] += M * static_cast<Cell>(value); };
  add(tmBranchCore, -capW);
  add(tmBranchNeg, -1);
  add(tmBranchPos, 1);
  add(tmNegBranch, -1);
  add(tmPosBranch, 1);
  add(tmCoreBranch, gLi);
  add(tmCoreCore, gLv);

  d.capW = static_cast<double>(capW);
  d.vW = static_cast<double>(vW);
  d.gLi = static_cast<double>(gLi);
  d.gLv = static_cast<double>(gLv);
  d.L = static_cast<double>(L);
  d.iH = static_cast<double>(iH);
  d.G = static_cast<double>(mag.G);
  return OK;
}

} // namespace

int Tormag_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadTormag<double>(circuit, instance);
}
int Tormag_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadTormag<Real80>(circuit, instance);
}
int Tormag_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadTormag<Quad>(circuit, instance);
}
