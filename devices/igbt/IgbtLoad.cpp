// The IGBT load in double, 80-bit and binary128 precision: branch voltages
// from the solution or the predictor, the static branches with their exact
// derivatives, the five charges integrated in transient, the right-hand side
// in the standard or the incremental form, and the 35-cell stamp.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/igbt/Igbt.h"
#include "devices/igbt/IgbtEquations.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"

namespace {

// With any of these bits in the mode word no charge is integrated, so the charge branches
// contribute nothing unless initSmallSignal asks for the capacitances.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// Chooses the solution, right-hand side and matrix cells that go with the load's arithmetic.
// Double and Real80 both sum into Real80 storage; only the Quad specialization has vectors and
// cells of its own.
template <class T> struct Vectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, IGBT_instance& d, int) { return d.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct Vectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, IGBT_instance& d, int core) {
    // The lookup runs on the first Quad load and is then skipped until IGBTbindMatrix clears
    // quadElementsBound, because the pointers belong to one matrix. Entry k has to follow
    // kIgbtCells[k], since the stamp addresses cells by that index.
    bindQuadCellsOnce(d.quadElementsBound, [&] {
      for (int k = 0; k < kIgbtCellCount; ++k)
        d.quadElements[k] =
            devif_FindElementMP(circuit, d.nodes[kIgbtCells[k].row], d.nodes[kIgbtCells[k].column], core);
    });
    return d.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// The state slot of charge k's value (charge, then current).
template <class T> int chargeSlot(int k) { return kIgbtStateCharge + 3 * kStateSlots<T> * k; }

// Evaluates the device at one set of voltages and adds its linearised branches to the right-hand
// side and the matrix. T is the arithmetic of the equations, Cell that of the circuit's vectors.
// The voltages must be settled before the evaluation, and the charges integrated before either
// stamp, because both use the charge conductances.
template <class T> int loadIgbt(Circuit* circuit, DEVinstance* instance) {
  using V = Vectors<T>;
  using Cell = typename V::Cell;
  constexpr bool kDouble = std::is_same_v<T, double>;
  IGBT_instance& d = igbtInstance(instance);
  const IGBT_model& model = igbtModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int base = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  // The stored branch currents are about to change, so terminal currents cached from the previous
  // load are stale; the next readback works them out again.
  d.dcCurrentsValid = 0;

  // 1. The seven branch voltages: Vdv, Vq, VAE, VEB, VDS, VGS, VDG.
  const auto node = [&](int local) { return x[d.nodes[local]]; };
  // The differences are taken in Cell precision and only then narrowed to T, which keeps digits
  // when two large node voltages nearly cancel. They are formed even when the predictor or the
  // zero start is used, because the incremental right-hand side needs them as the reference point.
  const T solved[7] = {static_cast<T>(node(igbtDvbcdt) - node(igbtE)), static_cast<T>(node(igbtQceb) - node(igbtE)),
                       static_cast<T>(node(igbtC) - node(igbtEmitter)), static_cast<T>(node(igbtEmitter) - node(igbtDrain)),
                       static_cast<T>(node(igbtDrain) - node(igbtE)),   static_cast<T>(node(igbtG) - node(igbtE)),
                       static_cast<T>(node(igbtDrain) - node(igbtG))};
  T volt[7];
  bool fromSolution = false;
  // A device marked off, a junction start and a transient start from initial conditions all begin
  // with every branch at zero volts, whatever the solution holds.
  if (((mode & initFix) && d.off) || (mode & initJunction) || ((mode & initTransient) && (mode & modeUseIc))) {
    for (T& value : volt)
      value = 0;
  } else if (mode & (initTransient | initPredict)) {
    // The predictor runs in double for the binary128 load too.
    using R = std::conditional_t<std::is_same_v<T, Quad>, double, std::conditional_t<kDouble, Real80, T>>;
    const double previous = circuit->previousSteps[1];
    // Step ratio of the linear extrapolation (1 + r) * v1 - r * v2. With v1 = 1.0, v2 = 0.8 and a
    // new step twice the previous one, r = 2 and the prediction is 3.0 - 1.6 = 1.4. A zero
    // previous step gives r = 1 instead of a division by zero.
    const R r = previous != 0 ? static_cast<R>(circuit->timeStep) / static_cast<R>(previous) : R(1);
    for (int k = 0; k < 7; ++k)
      volt[k] = static_cast<T>((1 + r) * static_cast<R>(state1[base + k]) - r * static_cast<R>(state2[base + k]));
  } else {
    for (int k = 0; k < 7; ++k)
      volt[k] = solved[k];
    fromSolution = true;
  }
  // Saved in double at every precision. The predictor above reads the same seven slots from the
  // two older state vectors, so their order must not change.
  for (int k = 0; k < 7; ++k)
    state0[base + k] = static_cast<double>(volt[k]);

  // Six voltages carry derivatives of the static currents. VDG, the seventh, is passed separately
  // because only charge 3 is controlled by it.
  const T v[igbtVoltageCount] = {volt[0], volt[1], volt[2], volt[3], volt[4], volt[5]};
  const igbt::Evaluation<T> e = igbt::evaluate<T>(model, d, v, volt[6], circuit->gmin);

  // 2. The charge branches: nothing in DC, the capacitances after the
  // small-signal refresh, the integrated charges in transient.
  T chargeCond[kIgbtChargeBranches]{}, chargeCur[kIgbtChargeBranches]{};
  T history0 = 0;
  const bool transient = !(mode & kDcModes) && !(mode & initSmallSignal);
  if (mode & initSmallSignal) {
    // Bare capacitances, not conductances: IGBTacLoad multiplies them by omega itself.
    for (int k = 0; k < kIgbtChargeBranches; ++k)
      chargeCond[k] = e.capacitance[k];
  } else if (transient) {
    const T ag0 = static_cast<T>(circuit->integCoeffs[0]);
    for (int k = 0; k < kIgbtChargeBranches; ++k) {
      const int at = base + chargeSlot<T>(k);
      writeState<T>(state0, at, e.charge[k]);
      // At the first transient step the older state gets the same charge, so the integration sees
      // no jump from a value that was never stored.
      if (mode & initTransient)
        writeState<T>(state1, at, e.charge[k]);
      T history = 0;
      // Writes the branch current into the slot after the charge, where it is read back below. The
      // history term is requested for charge 0 alone; the other branches rebuild theirs from
      // current and conductance.
      integrateState<T>(circuit, at, k == 0 ? &history : nullptr);
      if (k == 0)
        history0 = history;
      chargeCur[k] = readState<T>(state0, at + kStateSlots<T>);
      chargeCond[k] = ag0 * e.capacitance[k];
    }
  }

  // 3. The right-hand side.
  const Cell M = static_cast<Cell>(instance->multiplier);
  // A positive current leaves the from node and enters the to node, hence minus on the first row
  // and plus on the second. The multiplier is applied here, so the stored branch currents stay
  // those of a single device.
  const auto between = [&](int from, int to, T current) {
    rhs[d.rhsRows[from]] -= M * static_cast<Cell>(current);
    rhs[d.rhsRows[to]] += M * static_cast<Cell>(current);
  };
  // With incremental iteration the linearisation is carried back to the
  // iterate when the voltages did not come from it, else the current alone.
  const auto used = [&](int k) {
    if (!incremental)
      return volt[k];
    return fromSolution ? T(0) : volt[k] - solved[k];
  };
  for (int b = 0; b < kIgbtStaticBranches; ++b) {
    T j = e.current[b].v;
    for (int k = 0; k < igbtVoltageCount; ++k)
      j -= e.current[b].d[k] * used(k);
    between(kIgbtStaticBranch[b].from, kIgbtStaticBranch[b].to, j);
  }
  if (transient) {
    // Index into the seven voltages for each charge: VDS, Vq, VDS, VDG, VGS. It must name the same
    // node pairs as kIgbtChargeVoltage, or the right-hand side and the matrix would linearise
    // about different voltages.
    static constexpr int kChargeVoltage[kIgbtChargeBranches] = {4, 1, 4, 6, 5};
    for (int k = 0; k < kIgbtChargeBranches; ++k) {
      T j;
      if (k == 0 && !incremental)
        j = history0;
      else
        j = chargeCur[k] - chargeCond[k] * used(kChargeVoltage[k]);
      between(kIgbtChargeBranch[k].from, kIgbtChargeBranch[k].to, j);
    }
  }

  // 4. The operating point of a run that uses initial conditions is its
  // first accepted point.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(state1 + base, state0 + base, sizeof(double) * (kDouble ? kIgbtDoubleStates : kIgbtWideStates));

  // 5. The matrix, summed per cell in the cells' precision.
  Cell sums[kIgbtCellCount]{};
  // Four entries for a current between one node pair controlled by the voltage of another,
  // collected locally so that the multiplier and the shared matrix are touched once per cell.
  const auto stamp = [&](const IgbtBranch& branch, const IgbtBranch& voltage, T g) {
    const Cell value = static_cast<Cell>(g);
    sums[igbtCellIndex(branch.from, voltage.from)] += value;
    sums[igbtCellIndex(branch.to, voltage.to)] += value;
    sums[igbtCellIndex(branch.from, voltage.to)] -= value;
    sums[igbtCellIndex(branch.to, voltage.from)] -= value;
  };
  // Skipping zero slopes is more than a saving: kIgbtCells has no entry for some row and column
  // pairs, such as dvbcdt against qceb, so a slope there must be exactly zero.
  for (int b = 0; b < kIgbtStaticBranches; ++b)
    for (int k = 0; k < igbtVoltageCount; ++k)
      if (e.current[b].d[k] != 0)
        stamp(kIgbtStaticBranch[b], kIgbtVoltageNodes[k], e.current[b].d[k]);
  for (int k = 0; k < kIgbtChargeBranches; ++k)
    if (chargeCond[k] != 0)
      stamp(kIgbtChargeBranch[k], kIgbtChargeVoltage[k], chargeCond[k]);
  Cell* const* cells = V::cells(circuit, d, instance->loadPartition);
  for (int k = 0; k < kIgbtCellCount; ++k)
    *cells[k] += M * sums[k];

  // 6. The results the convergence test, the readbacks and the AC load read.
  for (int b = 0; b < kIgbtStaticBranches; ++b) {
    d.staticCurrent[b] = static_cast<double>(e.current[b].v);
    for (int k = 0; k < igbtVoltageCount; ++k)
      d.staticSlope[b][k] = static_cast<double>(e.current[b].d[k]);
  }
  for (int k = 0; k < kIgbtChargeBranches; ++k) {
    // The meaning depends on the last mode: a capacitance after the small-signal refresh, ag0
    // times the capacitance in transient, zero in DC.
    d.chargeConductance[k] = static_cast<double>(chargeCond[k]);
    d.chargeCurrent[k] = static_cast<double>(chargeCur[k]);
  }
  d.vds = static_cast<double>(volt[4]);
  d.veb = static_cast<double>(volt[3]);
  d.vae = static_cast<double>(volt[2]);
  d.q = static_cast<double>(e.q);
  d.rb = static_cast<double>(e.rb);
  d.vebDepl = static_cast<double>(e.vebDepl);
  // When the evaluation did not produce this voltage, the readback keeps the value of an earlier
  // load.
  if (e.hasVebDif)
    d.vebDif = static_cast<double>(e.vebDif);
  d.imos = static_cast<double>(e.imos);
  d.irb = static_cast<double>(e.irb);
  d.ibss = static_cast<double>(e.ibss);
  d.icss = static_cast<double>(e.icss);
  d.iccer = static_cast<double>(e.iccer);
  d.ccer = static_cast<double>(e.ccer);
  d.imult = static_cast<double>(e.imult);
  return OK;
}

} // namespace

int IGBTinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadIgbt<double>(circuit, instance);
}
int IGBTinstLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadIgbt<Real80>(circuit, instance);
}
int IGBTinstLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadIgbt<Quad>(circuit, instance);
}
