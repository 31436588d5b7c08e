// The loads of CAP1 and CAP3: one template over the state precision (double,
// 80-bit, binary128) and the nonlinear charge; the coefficients stay in the
// instance for the AC load, the probes and the readbacks. Then the AC load
// and the probe output.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/SourceRampFactor.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/capacitors/Cap1Cap3.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"
#include "devices/support/TerminalCurrents.h"

namespace {

// Linearises a capacitor around a chosen working point and adds it to the matrix and right-hand
// side. A load picks the working voltage and branch current, decides whether an initial condition
// or the capacitance acts, integrates the charges in transient steps, then stamps and saves its
// coefficients in the instance. The AC load and the probe output read those saved values, so they
// need a load to have run first; for AC it must be the small-signal one, which leaves capacitances
// in the conductance fields.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// The cells, previous iterate and right-hand side of each state precision:
// double and 80-bit states load the 80-bit cells, binary128 states the
// binary128 cells, looked up on the first quad load after a setup.
template <class State> struct Cap13Vectors {
  using Cell = Real80;
  // Double states also compute in Real80, since that is the cell type here; values are narrowed to
  // double when they are stored.
  static Real80* const* cells(Circuit*, DEVinstance* instance) { return cap13Instance(instance).cells; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct Cap13Vectors<Quad> {
  using Cell = Quad;
  // The pairs below must stay in the order of Cap13Entry, because the loop stores each cell under
  // its position in the list.
  static Quad* const* cells(Circuit* circuit, DEVinstance* instance) {
    CAP1instance& c = cap13Instance(instance);
    bindQuadCellsOnce(c.quadBound, [&] {
      const int p = c.posNode, n = c.negNode, pp = c.innerNode, br = c.branchNode;
      const int entries[cap13EntryCount][2] = {{br, br}, {br, n}, {br, pp}, {n, n},   {pp, n}, {n, pp},
                                               {p, p},   {pp, p}, {p, pp},  {pp, pp}, {n, br}, {pp, br}};
      // The two entries used only with a branch come last in the enum, so stopping at cap13NBr
      // binds the first ten and leaves those two unbound.
      const int count = c.branch != 0 ? cap13EntryCount : cap13NBr;
      for (int k = 0; k < count; ++k)
        c.quadCells[k] = devif_FindElementMP(circuit, entries[k][0], entries[k][1], instance->loadPartition);
    });
    return c.quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// M scales what goes into the matrix and right-hand side, while m is already inside the saved
// coefficients. With incremental iteration the system is solved for the change of the solution, so
// the right-hand side takes residuals; otherwise it takes the constant part of each linearised
// current.
template <class State, bool Nonlinear> int loadCap13(Circuit* circuit, DEVinstance* instance) {
  using V = Cap13Vectors<State>;
  using T = typename V::Cell;
  constexpr const Cap13StateLayout& layout = Nonlinear ? kCap1States : kCap3States;
  constexpr int wide = std::is_same_v<State, double> ? 0 : 1;
  // The derivative follows its charge by the width of one state value: CAP1's wide linear charge
  // at slot 8 has its derivative at slot 10.
  constexpr int derivative = kStateSlots<State>;

  CAP1instance& c = cap13Instance(instance);
  const CAP1model& model = cap13Model(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const T* x = V::solution(circuit);
  T* rhs = V::rhs(circuit);
  T* const* cells = V::cells(circuit, instance);
  const T M = static_cast<T>(instance->multiplier);
  const T m = static_cast<T>(c.m);
  const int pos = c.posNode, neg = c.negNode, inner = c.innerNode, br = c.branchNode;
  const bool hasBranch = c.branch != 0;

  // Step ratio of the predictor, and the values of the previous iterate.
  const T r = circuit->previousSteps[1] != 0 ? static_cast<T>(circuit->timeStep) / circuit->previousSteps[1] : T(1);
  // The load is about to replace the coefficients, so terminal currents cached from the earlier
  // ones no longer count.
  c.currentsValid = 0;
  const T vc = x[inner] - x[neg];
  const T xb = x[br];
  const T vesr = incremental ? x[inner] - x[pos] : T(0);

  // The values the load works at: imposed, or those of the previous iterate.
  T x0 = xb, v = vc;
  // The first matching case wins: a junction start gives 0 even if a transient flag is set too,
  // and a start from initial conditions takes precedence over prediction.
  bool imposed = true;
  if (((mode & initFix) && c.off) || (mode & initJunction)) {
    x0 = v = 0;
  } else if ((mode & initTransient) && (mode & modeUseIc)) {
    x0 = 0;
    v = c.ic;
  } else if (mode & (initTransient | initPredict)) {
    // Linear extrapolation from the last two accepted points. With a step of 2 after a step of 1,
    // r is 2, and voltages 4 then 5 predict 3 * 5 - 2 * 4 = 7.
    x0 = (1 + r) * state1[w + kCap13StateBranch] - r * state2[w + kCap13StateBranch];
    v = (1 + r) * state1[w + kCap13StateVoltage] - r * state2[w + kCap13StateVoltage];
  } else {
    imposed = false;
  }
  state0[w + kCap13StateBranch] = static_cast<double>(x0);
  state0[w + kCap13StateVoltage] = static_cast<double>(v);

  // The forcing element of the initial condition, or the capacitance.
  const bool dcClass = (mode & kDcModes) && !(mode & initSmallSignal);
  // The initial condition acts in DC analyses and pseudo-transient. A small-signal set-up at a DC
  // point does not count as DC here, so that outside pseudo-transient the capacitance is evaluated
  // for the AC load.
  const bool forcing = c.icForce != 0 && (dcClass || circuit->inPseudoTransient);
  T rowCurrentCoeff = 0, rowVoltageCoeff = 0, rowResidual = 0, icConductance = 0, icCurrent = 0;
  T capacitance = 0, qa = 0, ca = 0;
  if (forcing) {
    // The forced voltage follows source stepping and the ramp: an ic of 4 at a source factor of
    // 0.5 and a ramp factor of 1 forces 2 V.
    const T vic = static_cast<T>(circuit->sourceFactor) * devif_GetPtaRampFactor(circuit) * c.ic;
    if (hasBranch) { // a voltage source
      rowVoltageCoeff = m;
      rowResidual = (v - vic) * m;
    } else { // through the resistance "icRes"
      icConductance = model.icResInverse * m;
      icCurrent = model.icResInverse * (v - vic) * m;
    }
  } else {
    // With no voltage coefficient in the branch row, this entry keeps the row from being empty,
    // which would make the matrix singular.
    rowCurrentCoeff = m; // the branch row holds I(BR) at 0
    rowResidual = x0 * m;
    if (!dcClass) {
      capacitance = circuit->inPseudoTransient ? static_cast<T>(c.ptaval) : static_cast<T>(c.capTemp);
      // The charge is qa * v, and ca is the derivative of qa. For capacitance 1, vc1 = 0.2, vc2 =
      // 0.03 and v = 2, qa is 2 * (0.1 + 0.02) = 0.24 and ca is 0.14; qa + v * ca = 0.52 then
      // equals vc1 * v + vc2 * v * v, the capacitance added to the linear one.
      if (Nonlinear && !circuit->inPseudoTransient && (c.vc1 != 0 || c.vc2 != 0)) {
        qa = v * capacitance * (T(0.5) * c.vc1 + c.vc2 * v / 3);
        ca = capacitance * (T(0.5) * c.vc1 + 2 * c.vc2 * v / 3);
      }
    }
  }
  const T kclCoeff = hasBranch ? m : T(0);
  const T kclCurrent = hasBranch ? x0 * m : T(0);

  T esrConductance = 0, esrCurrent = 0;
  if (c.esr != 0) {
    esrCurrent = vesr * c.esrInverse * m;
    esrConductance = c.esrInverse * m;
    // The resistor is linear, so its current less conductance times voltage is 0 and only a
    // residual needs the right-hand side.
    if (incremental) {
      rhs[c.innerRhs] -= M * esrCurrent;
      rhs[c.posRhs] += M * esrCurrent;
    }
  }

  if (hasBranch) {
    // Take m = M = 1, v = 3 and a forced 5 V. The residual is -2; the full form adds 2 + 3 = 5, so
    // the row reads V(PP) - V(N) = 5, while the incremental form adds 2, the change still missing.
    // An imposed point also needs the distance between it and the previous iterate.
    if (!incremental)
      rhs[c.branchRhs] -= M * (rowResidual - rowVoltageCoeff * v - rowCurrentCoeff * x0);
    else if (imposed)
      rhs[c.branchRhs] -= M * (rowResidual - rowVoltageCoeff * (v - vc) - rowCurrentCoeff * (x0 - xb));
    else
      rhs[c.branchRhs] -= M * rowResidual;
  }

  // A current from PP through the capacitor to N.
  auto throughCapacitor = [&](T current) {
    rhs[c.innerRhs] -= current;
    rhs[c.negRhs] += current;
  };
  // The branch current has no term in this form, as kclCurrent - x0 * kclCoeff cancels to 0.
  if (!incremental) {
    throughCapacitor(M * (icCurrent - v * icConductance));
  } else if (imposed) {
    throughCapacitor(M * (icCurrent - (v - vc) * icConductance));
    throughCapacitor(M * (kclCurrent - (x0 - xb) * kclCoeff));
  } else {
    throughCapacitor(M * icCurrent);
    throughCapacitor(M * kclCurrent);
  }

  // The charges: integrated in transient steps, their capacitances at the
  // small-signal set-up.
  T nlConductance = 0, nlCurrent = 0, linConductance = 0, linCurrent = 0;
  if (!(mode & (kDcModes | initSmallSignal))) {
    const T ag0 = static_cast<T>(circuit->integCoeffs[0]);
    auto integrate = [&](int s, T charge, State* history) {
      writeState<State>(state0, s, static_cast<State>(charge));
      // At the first transient step the previous charge is set equal to the present one before
      // integrating, so the step does not start from an unset history.
      if (mode & initTransient)
        writeState<State>(state1, s, static_cast<State>(charge));
      integrateState<State>(circuit, s, history);
      return static_cast<T>(readState<State>(state0, s + derivative));
    };
    State history{};
    if constexpr (Nonlinear) {
      nlCurrent = integrate(w + kCap13StateNonlinearCharge, m * qa * v, &history);
      // The product rule on m * qa * v, times the integration coefficient ag0.
      nlConductance = ag0 * (ca * m * v + m * qa);
    }
    // This call must come after the nonlinear one: both write to the same history, and the
    // non-incremental branch below uses it for the linear charge.
    linCurrent = integrate(w + layout.linearCharge[wide], m * capacitance * v, &history);
    linConductance = ag0 * capacitance * m;
    if (!incremental) {
      // The nonlinear part is linearised explicitly because its conductance times v is not ag0
      // times its charge: in the example above these are 1.04 * ag0 and 0.48 * ag0.
      throughCapacitor(M * (nlCurrent - v * nlConductance));
      throughCapacitor(M * static_cast<T>(history));
    } else if (imposed) {
      throughCapacitor(M * (nlCurrent - nlConductance * (v - vc)));
      throughCapacitor(M * (linCurrent - linConductance * (v - vc)));
    } else {
      throughCapacitor(M * nlCurrent);
      throughCapacitor(M * linCurrent);
    }
  } else if (mode & initSmallSignal) {
    // These are capacitances without ag0; CAP13acLoad multiplies them by omega.
    nlConductance = m * (qa + v * ca);
    linConductance = capacitance * m;
  }
  // Copies the whole state block back one time point, so that the transient that follows finds the
  // operating point's values as its history.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(state1 + w, state0 + w, sizeof(double) * layout.slots[wide]);

  const T s = nlConductance + linConductance + icConductance;
  *cells[cap13BrBr] += M * rowCurrentCoeff;
  *cells[cap13BrN] -= M * rowVoltageCoeff;
  *cells[cap13BrInner] += M * rowVoltageCoeff;
  *cells[cap13NN] += M * s;
  *cells[cap13InnerN] -= M * s;
  *cells[cap13NInner] -= M * s;
  *cells[cap13PosPos] += M * esrConductance;
  *cells[cap13InnerPos] -= M * esrConductance;
  *cells[cap13PosInner] -= M * esrConductance;
  *cells[cap13InnerInner] += M * (esrConductance + s);
  // Without a branch these cells are not bound in the quad table, so they must not be touched.
  if (hasBranch) {
    *cells[cap13NBr] -= M * kclCoeff;
    *cells[cap13InnerBr] += M * kclCoeff;
  }

  // The saved values hold m but not M, so a reader that stamps them has to apply the multiplier
  // itself.
  c.kclCoeff = static_cast<double>(kclCoeff);
  c.kclCurrent = static_cast<double>(kclCurrent);
  c.icConductance = static_cast<double>(icConductance);
  c.icCurrent = static_cast<double>(icCurrent);
  c.rowCurrentCoeff = static_cast<double>(rowCurrentCoeff);
  c.rowVoltageCoeff = static_cast<double>(rowVoltageCoeff);
  c.rowResidual = static_cast<double>(rowResidual);
  c.linConductance = static_cast<double>(linConductance);
  c.linCurrent = static_cast<double>(linCurrent);
  c.nlConductance = static_cast<double>(nlConductance);
  c.nlCurrent = static_cast<double>(nlCurrent);
  c.esrConductance = static_cast<double>(esrConductance);
  c.esrCurrent = static_cast<double>(esrCurrent);
  return OK;
}

} // namespace

int CAP1instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCap13<double, true>(circuit, instance);
}
int CAP1instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCap13<Real80, true>(circuit, instance);
}
int CAP1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCap13<Quad, true>(circuit, instance);
}
int CAP3instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCap13<double, false>(circuit, instance);
}
int CAP3instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCap13<Real80, false>(circuit, instance);
}
int CAP3_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadCap13<Quad, false>(circuit, instance);
}

// Each cell pointer addresses a pair, the real part at 0 and the imaginary part at 1. Resistive
// and branch terms go into the real part, the charges into the imaginary part.
int CAP13acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      CAP1instance& c = cap13Instance(instance);
      c.acCurrentsValid = 0;
      Real80* const* cells = c.cells;
      const Real80 M = instance->multiplier;
      // A capacitance of 1e-6 with multiplier 2 at omega 1000 gives 2e-3.
      const Real80 susceptance = M * omega * (c.nlConductance + c.linConductance);
      const Real80 icConductance = M * c.icConductance;
      const Real80 esrConductance = M * c.esrConductance;
      cells[cap13BrBr][0] += M * c.rowCurrentCoeff;
      cells[cap13BrN][0] -= M * c.rowVoltageCoeff;
      cells[cap13BrInner][0] += M * c.rowVoltageCoeff;
      cells[cap13NN][0] += icConductance;
      cells[cap13NN][1] += susceptance;
      cells[cap13InnerN][0] -= icConductance;
      cells[cap13InnerN][1] -= susceptance;
      cells[cap13NInner][0] -= icConductance;
      cells[cap13NInner][1] -= susceptance;
      cells[cap13PosPos][0] += esrConductance;
      cells[cap13InnerPos][0] -= esrConductance;
      cells[cap13PosInner][0] -= esrConductance;
      cells[cap13InnerInner][0] += esrConductance + icConductance;
      cells[cap13InnerInner][1] += susceptance;
      if (c.branch != 0) {
        cells[cap13NBr][0] -= M * c.kclCoeff;
        cells[cap13InnerBr][0] += M * c.kclCoeff;
      }
    }
  return OK;
}

int CAP13probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  return registerTerminalProbe(cap13Instance(instance), probe, outputIndex, kCap13CurrentP, kCap13CurrentN);
}

// The four currents can simply be added, because the load saves 0 for those that do not apply in
// its mode. The sum contains m but not the instance multiplier.
void CAP13probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  writeTerminalProbes<CAP1instance>(
      models, output, [](const CAP1instance& c) { return c.nlCurrent + c.linCurrent + c.icCurrent + c.kclCurrent; });
}
