// The group loads of the mutual inductance: one template over the state
// precision (double, 80-bit, binary128), run before the inductors' loads, so
// that they integrate the coupled flux of the present iteration; and its AC
// load.
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/StateSlots.h"
#include "devices/inductors/MutualInductance.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// Serves both double and 80-bit states: they differ only in how states are stored, while the
// matrix cells and the solution are 80-bit for both.
template <class State> struct CouplingVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, DEVinstance* instance) { return mutInstance(instance).cells; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
};

// The binary128 load has its own matrix cells and solution vector. The cells are looked up at the
// first load after MUT1bindMatrix has cleared quadBound, and reused from then on.
template <> struct CouplingVectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, DEVinstance* instance) {
    MUT1instance& k = mutInstance(instance);
    bindQuadCellsOnce(k.quadBound, [&] {
      k.quadCells[mut12] = devif_FindElementMP(circuit, k.branch1, k.branch2, instance->loadPartition);
      k.quadCells[mut21] = devif_FindElementMP(circuit, k.branch2, k.branch1, instance->loadPartition);
    });
    return k.quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
};

// The coefficients mutual*m*ag0 are formed in 80-bit precision in every
// precision, and rounded to double when kept.
template <class State> void loadCoupling(Circuit* circuit, DEVinstance* instance) {
  using V = CouplingVectors<State>;
  using T = typename V::Cell;
  // Turns a value number into a slot offset: value 3 lies 3 slots from the base for double and 6
  // for the wider layouts.
  constexpr int valueSlots = kStateSlots<State>;
  MUT1instance& k = mutInstance(instance);
  const std::uint32_t mode = circuit->mode;
  const int g = instance->firstState;
  const T* x = V::solution(circuit);
  T* const* cells = V::cells(circuit, instance);
  const bool dc = (mode & kDcModes) && !(mode & initSmallSignal);

  T i1 = x[k.branch1], i2 = x[k.branch2];
  if (!circuit->optionBlock->enableIncrementalIteration && dc)
    i1 = i2 = 0;
  Real80 rowCoeff1 = 0, rowCoeff2 = 0;
  // In transient steps each flux is current times mutual inductance, and the row coefficient is
  // its derivative by current. With k = 0.5, L1 = 1 mH and L2 = 4 mH, the mutual term is -1e-3; 2
  // A then stores a flux of -2e-3, and an integCoeffs[0] of 1e6 gives a coefficient of -1000. At a
  // DC point no flux is written and the coefficients stay 0.
  if (!(mode & (kDcModes | initSmallSignal))) {
    double* state0 = circuit->states[0];
    const T m = static_cast<T>(k.m);
    writeState<State>(state0, g + kMutualFluxIn2 * valueSlots, static_cast<State>(i1 * k.mutualFor2 * m));
    writeState<State>(state0, g + kMutualFluxIn1 * valueSlots, static_cast<State>(m * i2 * k.mutualFor1));
    rowCoeff2 = k.mutualFor2 * k.m * circuit->integCoeffs[0];
    rowCoeff1 = k.mutualFor1 * k.m * circuit->integCoeffs[0];
  } else if (mode & initSmallSignal) {
    // Left without an integration coefficient, because MUT1acLoad multiplies by omega at each
    // frequency.
    rowCoeff2 = k.mutualFor2 * k.m;
    rowCoeff1 = k.mutualFor1 * k.m;
  }
  // Copies all six values into the previous state vector, which is 6 doubles or, in the wider
  // layouts, 12.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(circuit->states[1] + g, circuit->states[0] + g, sizeof(double) * 6 * valueSlots);
  // The instance multiplier scales only the matrix entries. The stored fluxes and the kept
  // coefficients are without it, whereas k.m is already part of both.
  const T M = static_cast<T>(instance->multiplier);
  *cells[mut12] += M * static_cast<T>(rowCoeff1);
  *cells[mut21] += M * static_cast<T>(rowCoeff2);
  // MUT1acLoad reads these, so a load with initSmallSignal has to come before the AC points; a
  // plain DC load resets them to 0.
  k.rowCoeff1 = static_cast<double>(rowCoeff1);
  k.rowCoeff2 = static_cast<double>(rowCoeff2);
}

template <class State> int loadCouplings(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      loadCoupling<State>(circuit, instance);
  return OK;
}

} // namespace

int MUT1groupLoad(DEVmodel* models, Circuit* circuit, DEVmodel**) { return loadCouplings<double>(models, circuit); }
int MUT1groupLoadExt(DEVmodel* models, Circuit* circuit, DEVmodel**) { return loadCouplings<Real80>(models, circuit); }
int MUT1groupLoadQuad(DEVmodel* models, Circuit* circuit, DEVmodel**) { return loadCouplings<Quad>(models, circuit); }

int MUT1acLoad(DEVmodel* models, Circuit* circuit) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      MUT1instance& k = mutInstance(instance);
      // The multiplier enters here because the kept coefficients do not contain it.
      const Real80 scale = instance->multiplier * circuit->omega;
      // The element after a cell's real part is its imaginary part, so the term goes in as j omega
      // times the coefficient: -1e-3 at an omega of 1e5 adds -100.
      k.cells[mut12][1] += scale * k.rowCoeff1;
      k.cells[mut21][1] += scale * k.rowCoeff2;
    }
  return OK;
}
