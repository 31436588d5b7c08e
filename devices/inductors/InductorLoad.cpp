// The inductor's loads: one template over the state precision (double,
// 80-bit, binary128), with its coefficients kept in the instance for the AC
// load, the probes and the readbacks; then the AC load and the probe output.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/SourceRampFactor.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/inductors/Inductor.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"
#include "devices/support/TerminalCurrents.h"

namespace {

// Stamps the inductor into the matrix and right-hand side, for DC, transient and small-signal
// set-up alike. loadInductor takes the mode-dependent factors from coefficientsOf and the vectors
// of its precision from InductorVectors, builds either a branch row or a conductance with a
// current source, and integrates the state in between. It leaves its coefficients in the instance
// as doubles. The AC load and the probe output compute nothing from the solution themselves but
// reuse these, so a load in the matching mode has to come first.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
constexpr Real80 kForcingConductance = 1e9; // holds the branch current at "ic"

// The cells, previous iterate, right-hand side and coupling states of each
// state precision: double and 80-bit states load the 80-bit cells, binary128
// states the binary128 cells, looked up on the first quad load after a setup.
template <class State> struct InductorVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, DEVinstance* instance) { return indInstance(instance).cells; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
  // Double and 80-bit states share cells, solution and right-hand side, but their state blocks are
  // laid out differently, so the coupled flux needs its own index list for each.
  static const std::vector<std::int32_t>& couplings(const IND1instance& l) {
    return std::is_same_v<State, double> ? l.couplings->states : l.couplings->statesExtended;
  }
};

template <> struct InductorVectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, DEVinstance* instance) {
    IND1instance& l = indInstance(instance);
    // The conditions inside match those around the stamps at the end of loadInductor. Widening a
    // stamp there without its lookup here would write through a pointer that was never bound.
    bindQuadCellsOnce(l.quadBound, [&] {
      const int p = l.posNode, n = l.negNode, br = l.branchNode, core = instance->loadPartition;
      l.quadCells[indBrN] = devif_FindElementMP(circuit, br, n, core);
      l.quadCells[indBrP] = devif_FindElementMP(circuit, br, p, core);
      l.quadCells[indBrBr] = devif_FindElementMP(circuit, br, br, core);
      if (l.branch != 0) {
        l.quadCells[indNBr] = devif_FindElementMP(circuit, n, br, core);
        l.quadCells[indPBr] = devif_FindElementMP(circuit, p, br, core);
      }
      if (stampsTerminals(l)) {
        l.quadCells[indNN] = devif_FindElementMP(circuit, n, n, core);
        l.quadCells[indPN] = devif_FindElementMP(circuit, p, n, core);
        l.quadCells[indNP] = devif_FindElementMP(circuit, n, p, core);
        l.quadCells[indPP] = devif_FindElementMP(circuit, p, p, core);
      }
    });
    return l.quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
  static const std::vector<std::int32_t>& couplings(const IND1instance& l) { return l.couplings->statesQuad; }
};

// The coefficients of one load, formed in 80-bit precision in every
// precision and widened for binary128.
struct InductorCoefficients {
  Real80 effective;     // Leff
  Real80 inverse;       // 1/Leff, 0 for a zero inductance
  Real80 factor;        // k: 0 in DC and in the pseudo-transient phase, 1 at small-signal set-up, else 1/ag0
  Real80 forcing;       // Gic
  bool pseudoTransient; // the PTA class
  bool dc;              // the DC class
};

InductorCoefficients coefficientsOf(const Circuit* circuit, const IND1instance& l) {
  const std::uint32_t mode = circuit->mode;
  InductorCoefficients k{};
  // Small-signal set-up is taken out of the DC class even when a DC mode bit is set, because it
  // needs the real inductance, whereas DC treats the branch as a short with Leff = 0.
  k.dc = (mode & kDcModes) && !(mode & initSmallSignal);
  k.pseudoTransient = !k.dc && circuit->inPseudoTransient;
  const Real80 ag0 = circuit->integCoeffs[0];
  if (k.dc || circuit->inPseudoTransient)
    k.factor = 0;
  else if (mode & initSmallSignal)
    k.factor = 1;
  else
    k.factor = ag0 > 0 ? 1 / ag0 : 0;
  if (k.dc) {
    k.effective = k.inverse = 0;
  } else {
    k.effective = k.pseudoTransient ? l.ptaval : l.inductance;
    k.inverse = k.effective != 0 ? 1 / k.effective : 0;
  }
  // Forcing acts only in DC or the pseudo-transient phase; in a time step the branch current is
  // free to move.
  k.forcing = !k.pseudoTransient && !k.dc ? 0 : (l.icForce != 0 ? kForcingConductance : 0);
  return k;
}

template <class State> int loadInductor(Circuit* circuit, DEVinstance* instance) {
  using V = InductorVectors<State>;
  using T = typename V::Cell;
  // A state value takes this many doubles, so the value sits at w and its derivative directly
  // behind it.
  constexpr int derivative = kStateSlots<State>;

  IND1instance& l = indInstance(instance);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const T* x = V::solution(circuit);
  T* rhs = V::rhs(circuit);
  T* const* cells = V::cells(circuit, instance);
  const InductorCoefficients k = coefficientsOf(circuit, l);
  const T M = static_cast<T>(instance->multiplier);
  const T m = static_cast<T>(l.m);
  const bool nodal = l.branch == 0;

  l.currentsValid = 0;
  const T vd = x[l.posNode] - x[l.negNode];
  // A transient started from initial conditions has no solved branch current yet, so "ic" stands
  // in: with Leff = 1e-6, m = 1 and ic = 2 the first own flux is -2e-6.
  const T ib = (mode & initTransient) && (mode & modeUseIc) ? static_cast<T>(l.ic) : x[l.branchNode];
  const T iic = k.pseudoTransient ? static_cast<T>(devif_GetPtaRampFactor(circuit) * l.ic) : static_cast<T>(l.ic);
  const T gic = static_cast<T>(k.forcing);

  T lossConductance = 0, lossCurrent = 0;
  if (l.losstc > 0 && l.inductance > 0) {
    lossConductance = static_cast<T>(static_cast<Real80>(l.losstc) / l.inductance);
    lossCurrent = lossConductance * vd;
  }

  // The branch row: m (vd - ib Gic) + ... in branch form, m ib in nodal form.
  const T rowResidual = m * ((nodal ? ib : vd - ib * gic) + iic * gic);
  // This and the next line are the derivatives of rowResidual by ib and vd, so all three change
  // together. In branch form with Gic = 1e9 the row solves to ib = ic + vd / 1e9, and with Gic = 0
  // to vd = 0, a short.
  const T rowCurrentCoeff = nodal ? m : -m * gic;
  const T rowVoltageCoeff = nodal ? T(0) : m;
  const T kclCoeff = nodal ? T(0) : m;
  const T kclCurrent = nodal ? T(0) : m * ib;

  T nodalConductance = 0, nodalCurrent = 0;
  if (nodal) {
    T current = 0;
    if (mode & initSmallSignal) {
      current = 0;
    } else if (k.dc || k.pseudoTransient) {
      writeState<State>(state0, w, static_cast<State>(iic));
      current = iic;
    } else {
      // In nodal form the state is the current itself, not the flux, and its derivative is vd /
      // Leff; inverse integration then yields the current from that rate.
      const State rate = static_cast<State>(vd * static_cast<T>(k.inverse));
      writeState<State>(state0, w + derivative, rate);
      if (mode & initTransient)
        writeState<State>(state1, w + derivative, rate);
      inverseIntegrateState<State>(circuit, w);
      current = static_cast<T>(readState<State>(state0, w));
    }
    nodalCurrent = m * current;
    // The derivative of the source current by vd. With ag0 = 1e9, Leff = 1e-6 and m = 1 it is 1e-9
    // * 1e6 = 1e-3.
    nodalConductance = static_cast<T>(static_cast<Real80>(l.m) * k.factor * k.inverse);
  }

  // Without incremental iteration the solve yields new voltages, so only the part not proportional
  // to the unknowns goes to the right: a current of 5e-3 at vd = 2 and conductance 1e-3 leaves
  // 3e-3. Incremental iteration solves for changes and needs the full residuals.
  if (!incremental) {
    rhs[l.branchRhs] -= iic * M * gic * m;
    const T i = M * (nodalCurrent - vd * nodalConductance);
    rhs[l.posRhs] -= i;
    rhs[l.negRhs] += i;
  } else {
    const T i = M * (lossCurrent + kclCurrent + nodalCurrent);
    rhs[l.posRhs] -= i;
    rhs[l.negRhs] += i;
    rhs[l.branchRhs] -= M * rowResidual;
  }

  // The flux: own and coupled, integrated in transient steps.
  T rowReactance = 0, integratedVoltage = 0;
  if (!(mode & (kDcModes | initSmallSignal))) {
    State history{};
    if (!nodal) {
      // The minus sign makes the row read vd - L di/dt = 0. Coupled contributions are read from
      // state0, so they must be stored there before this load.
      T flux = -ib * static_cast<T>(k.effective) * m;
      for (std::int32_t s : V::couplings(l))
        flux += static_cast<T>(readState<State>(state0, s));
      writeState<State>(state0, w, static_cast<State>(flux));
      // Gives the first step an earlier flux equal to the present one, so it sees no jump.
      if (mode & initTransient)
        writeState<State>(state1, w, static_cast<State>(flux));
      integrateState<State>(circuit, w, &history);
      integratedVoltage = static_cast<T>(readState<State>(state0, w + derivative));
      rowReactance = static_cast<T>(-k.effective * l.m * circuit->integCoeffs[0]);
    }
    // The matrix already holds the share proportional to ib through rowReactance, so the
    // non-incremental form adds just the history. The nodal form leaves both terms zero.
    rhs[l.branchRhs] -= M * (incremental ? integratedVoltage : static_cast<T>(history));
  }
  // No ag0 here: IND1acLoad multiplies by omega instead.
  if (mode & initSmallSignal)
    rowReactance = static_cast<T>(-k.effective * l.m);
  // Copies three state values, so the first time step finds the operating point's state as its
  // past.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(state1 + w, state0 + w, sizeof(double) * 3 * derivative);

  *cells[indBrN] -= M * rowVoltageCoeff;
  *cells[indBrP] += M * rowVoltageCoeff;
  *cells[indBrBr] += M * (rowReactance + rowCurrentCoeff);
  if (!nodal) {
    *cells[indNBr] -= M * kclCoeff;
    *cells[indPBr] += M * kclCoeff;
  }
  if (stampsTerminals(l)) {
    const T g = M * (lossConductance + nodalConductance);
    *cells[indNN] += g;
    *cells[indPN] -= g;
    *cells[indNP] -= g;
    *cells[indPP] += g;
  }

  // Kept without the multiplier M, which IND1acLoad applies itself; storing scaled values would
  // count it twice.
  l.nodalConductance = static_cast<double>(nodalConductance);
  l.nodalCurrent = static_cast<double>(nodalCurrent);
  l.kclCoeff = static_cast<double>(kclCoeff);
  l.kclCurrent = static_cast<double>(kclCurrent);
  l.rowVoltageCoeff = static_cast<double>(rowVoltageCoeff);
  l.rowCurrentCoeff = static_cast<double>(rowCurrentCoeff);
  l.rowResidual = static_cast<double>(rowResidual);
  l.rowReactance = static_cast<double>(rowReactance);
  l.integratedVoltage = static_cast<double>(integratedVoltage);
  l.lossConductance = static_cast<double>(lossConductance);
  l.lossCurrent = static_cast<double>(lossCurrent);
  return OK;
}

} // namespace

// Returning 0 at zero frequency drops the nodal susceptance instead of dividing by zero.
double inverseOmega(const Circuit* circuit) { return circuit->omega != 0 ? 1.0 / circuit->omega : 0.0; }

int IND1instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadInductor<double>(circuit, instance);
}
int IND1instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadInductor<Real80>(circuit, instance);
}
int IND1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadInductor<Quad>(circuit, instance);
}

// Expects the coefficients of a small-signal set-up load, where rowReactance is -L m and
// nodalConductance is m / L; those of a time step would still contain ag0. Element 0 of a cell is
// the real part, element 1 the imaginary.
int IND1acLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  const Real80 inverse = inverseOmega(circuit);
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      IND1instance& l = indInstance(instance);
      l.acCurrentsValid = 0;
      Real80* const* cells = l.cells;
      const Real80 M = instance->multiplier;
      cells[indBrN][0] -= M * l.rowVoltageCoeff;
      cells[indBrP][0] += M * l.rowVoltageCoeff;
      cells[indBrBr][0] += M * l.rowCurrentCoeff;
      cells[indBrBr][1] += M * omega * l.rowReactance;
      if (l.branch != 0) {
        cells[indNBr][0] -= M * l.kclCoeff;
        cells[indPBr][0] += M * l.kclCoeff;
      }
      if (stampsTerminals(l)) {
        // The nodal admittance 1/(j omega L) is -j/(omega L), hence b is subtracted on the
        // diagonal: L = 1e-6, omega = 1e6 and m = M = 1 give b = 1.
        const Real80 g = M * l.lossConductance, b = M * l.nodalConductance * inverse;
        for (int k : {indPP, indNN}) {
          cells[k][0] += g;
          cells[k][1] -= b;
        }
        for (int k : {indPN, indNP}) {
          cells[k][0] -= g;
          cells[k][1] += b;
        }
      }
    }
  return OK;
}

int IND1probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  return registerTerminalProbe(indInstance(instance), probe, outputIndex, kIndCurrentP, kIndCurrentN);
}

void IND1probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  // One sum covers both forms, because kclCurrent is zero in nodal form and nodalCurrent in branch
  // form. The values are those of the last load's iterate.
  writeTerminalProbes<IND1instance>(
      models, output, [](const IND1instance& l) { return l.lossCurrent + l.kclCurrent + l.nodalCurrent; });
}
