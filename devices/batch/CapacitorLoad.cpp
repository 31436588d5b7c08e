// The batch's loads, one template over the state type of the three batch
// precisions (double, 80-bit, binary128).
#include "devices/batch/CapacitorLoad.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "loadservices/Truncation.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/batch/CapacitorStateAccess.h"
#include "devices/support/CellAddition.h"

namespace {

constexpr std::uint32_t kModeTransient = 0x1;
constexpr std::uint32_t kModeFirstStep = 0x1000;
constexpr int kGearMethod = 2;
constexpr int kMaxIntegrationOrder = 6;

// Matrix cells, solution and right-hand side the batch works on: 80-bit for
// double and 80-bit states. Binary128 states have their own rule: binary128
// cells and vectors (specialised below).
template <class State>
struct BatchVectors {
  using Cell = Real80;
  static Cell* cell(const CapacitorSetupData*, const CapacitorMatElem& elem, std::size_t) { return elem.cell; }
  static const Cell* solution(const Circuit* circuit) { return circuit->solution; }
  static Cell* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <>
struct BatchVectors<Quad> {
  using Cell = Quad;
  static Cell* cell(const CapacitorSetupData* data, const CapacitorMatElem&, std::size_t position) {
    return data->quadCells[position];
  }
  static const Cell* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Cell* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// Stands in for the integrator without a valid order: the current already in
// states[0] is taken.
template <class State>
class StoredCurrent {
public:
  explicit StoredCurrent(const Circuit* circuit) : state0_(circuit->states[0]) {}
  State integrateCurrent(std::int32_t s, State) const { return capacitorCurrent<State>(state0_, s); }

private:
  const double* state0_;
};

// Integrates every capacitor and adds its current i0 to the right-hand side at
// its two nodes (less ag0 times its charge, unless the iteration is
// incremental). Each node receives its capacitors' currents in capacitor
// order, one addition each. At the first step the charge and current are
// also the last point's, and the charge is there before it is integrated.
// The nodes are read before the state stores, which may alias the records.
template <class State, class Integrator, bool FirstStep, bool Incremental>
void integrateCapacitorsWith(Circuit* circuit, CapacitorSetupData* data) {
  using V = BatchVectors<State>;
  using Cell = typename V::Cell;
  const Cell* solution = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const Integrator integrator(circuit);
  const Cell ag0 = static_cast<Cell>(circuit->integCoeffs[0]);
  // With initial conditions the solution holds them in every precision, so the
  // first point starts from them alike in all three.
  for (const CapacitorRunTimeIntegrator& cap : data->integrators) {
    const int s = cap.stateOffset;
    const int node1 = cap.node1;
    const int node2 = cap.node2;
    const Cell v = solution[node1] - solution[node2];
    const State q = static_cast<State>(static_cast<Cell>(cap.capacitance) * v);
    writeState(state0, s, q);
    if constexpr (FirstStep)
      writeState(state1, s, q);
    const State current = integrator.integrateCurrent(s, q);
    if constexpr (FirstStep)
      writeState(state1, s + kStateSlots<State>, current);
    if (node1 == node2)
      continue;
    const Cell i = static_cast<Cell>(current);
    const Cell contribution = Incremental ? i : i - ag0 * static_cast<Cell>(q);
    if (node1 != 0)
      rhs[node1] = rhs[node1] - contribution;
    if (node2 != 0)
      rhs[node2] = rhs[node2] + contribution;
  }
}

template <class State, class Integrator, bool FirstStep>
void integrateCapacitorsWith(Circuit* circuit, CapacitorSetupData* data) {
  if (circuit->optionBlock->enableIncrementalIteration != 0)
    integrateCapacitorsWith<State, Integrator, FirstStep, true>(circuit, data);
  else
    integrateCapacitorsWith<State, Integrator, FirstStep, false>(circuit, data);
}

template <class State, class Integrator>
void integrateCapacitorsWith(Circuit* circuit, CapacitorSetupData* data) {
  if (circuit->mode & kModeFirstStep)
    integrateCapacitorsWith<State, Integrator, true>(circuit, data);
  else
    integrateCapacitorsWith<State, Integrator, false>(circuit, data);
}

// The loop is compiled for the circuit's method and order where those are
// first order or second-order trapezoidal, so that it holds no dispatch per
// capacitor.
template <class State>
void integrateCapacitors(Circuit* circuit, CapacitorSetupData* data) {
  const int order = circuit->integOrder;
  if (order < 0 || order > kMaxIntegrationOrder)
    integrateCapacitorsWith<State, StoredCurrent<State>>(circuit, data);
  else if (order == 1)
    integrateCapacitorsWith<State, StateIntegrator<State, IntegrationRule::FirstOrder>>(circuit, data);
  else if (order == 2 && circuit->integMethod != kGearMethod)
    integrateCapacitorsWith<State, StateIntegrator<State, IntegrationRule::Trapezoidal2>>(circuit, data);
  else
    integrateCapacitorsWith<State, StateIntegrator<State>>(circuit, data);
}

// Outside a transient the capacitors contribute nothing: each cell takes its
// conductances alone. The sum is the one with a zero capacitance part, bit for
// bit: it is accumulated from +0, so it is never -0, and adding +0 would
// change nothing.
template <class State, bool Transient>
void loadMatrix(Circuit* circuit, CapacitorSetupData* data) {
  using V = BatchVectors<State>;
  using Cell = typename V::Cell;
  const Real80 ag0 = circuit->integCoeffs[0];
  // The loop walks the elements: their cells (binary128 aside) are theirs;
  // the position finds the binary128 cells and the capacitance sums. A large
  // batch runs this at every load: unrolled, the loop's own count and branch
  // are shared by four cells.
  std::size_t position = 0;
#pragma GCC unroll 4
  for (const CapacitorMatElem& elem : data->matElems) {
    Cell* cell = V::cell(data, elem, position);
    assert(cell);
    if constexpr (Transient) {
      // The product is formed in 80-bit arithmetic in every precision.
      const Real80 capPart = ag0 * static_cast<Real80>(data->capSums[position]);
      *cell += static_cast<Cell>(capPart) + static_cast<Cell>(elem.condSum);
    } else {
      *cell += static_cast<Cell>(elem.condSum);
    }
    ++position;
  }
}

// An 80-bit value in the eight-byte aligned image of a conductive stamp.
typedef long double ImageReal80 __attribute__((may_alias, aligned(alignof(std::uint64_t))));

// Adds a conductive stamp's value, never -0, to its cell: the image by two
// plain stores where the cell is still clear.
inline void stampConductance(const CapacitorConductiveStamp& stamp) {
  if (cellStillClear(stamp.cell))
    std::memcpy(stamp.cell, stamp.image, sizeof stamp.image);
  else
    *stamp.cell += *reinterpret_cast<const ImageReal80*>(stamp.image);
}

// The load outside a transient, and in a transient without capacitors, for
// double and 80-bit states: every cell takes its conductance sum alone. When
// every sum is normal, as a batch of finite nonzero conductances mostly has
// them, the loop leaves out the test of each sum's exponent.
void loadConductanceSums(const CapacitorSetupData* data) {
  if (data->conductanceSumsNormal) {
#pragma GCC unroll 4
    for (const CapacitorMatElem& elem : data->matElems) {
      assert(elem.cell);
      stampNormalCell(elem.cell, elem.condSum);
    }
    return;
  }
#pragma GCC unroll 4
  for (const CapacitorMatElem& elem : data->matElems) {
    assert(elem.cell);
    stampCell(elem.cell, elem.condSum);
  }
}

// The transient load over the split lists, for double and 80-bit states,
// whose cells are the elements' own: a position without capacitance takes its
// conductance sum alone, which is the sum with its capacitance part ag0 x 0
// (+0 or -0) bit for bit while ag0 is finite, as the conductance sum is never
// -0. Each cell is stamped once, so the order of the lists does not matter.
// False, stamping nothing, when ag0 is not finite or the lists do not cover
// the positions.
bool loadSplitTransient(Circuit* circuit, const CapacitorSetupData* data) {
  const Real80 ag0 = circuit->integCoeffs[0];
  if (!std::isfinite(ag0) ||
      data->capacitiveStamps.size() + data->conductiveStamps.size() != data->matElems.size())
    return false;
  for (const CapacitorTransientStamp& stamp : data->capacitiveStamps) {
    assert(stamp.cell);
    // The product is formed in 80-bit arithmetic, as in loadMatrix.
    const Real80 capPart = ag0 * static_cast<Real80>(stamp.capSum);
    // Never -0, as the conductance sum is not: stored where the cell is still clear.
    const Real80 value = capPart + static_cast<Real80>(stamp.condSum);
    if (cellStillClear(stamp.cell))
      *stamp.cell = value;
    else
      *stamp.cell += value;
  }
  for (const CapacitorConductiveStamp& stamp : data->conductiveStamps) {
    assert(stamp.cell);
    stampConductance(stamp);
  }
  return true;
}

template <class State>
void preloadConductances(Circuit* circuit, CapacitorSetupData* data) {
  using V = BatchVectors<State>;
  using Cell = typename V::Cell;
  const Cell* solution = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const std::size_t count = std::min(data->resistors.size(), data->conductances.size());
  for (std::size_t j = 0; j < count; ++j) {
    const CapacitorElemDef& def = data->conductances[j];
    const ConductanceNodes r = conductanceNodes(def);
    const Cell x = static_cast<Cell>(def.value) * (solution[r.ctrlPos] - solution[r.ctrlNeg]);
    rhs[r.outPos] -= x;
    rhs[r.outNeg] += x;
  }
}

// The tolerance reference of a capacitor from the magnitudes of its present
// and last charges; under a point tolerance (Peaks) its running charge peak is
// raised to the present charge in both vectors and counts too. Inlined: a
// call would make the batch's loop store and reload the 80-bit charges it
// holds across it, as the call may use every x87 register.
template <class State, bool Peaks>
[[gnu::always_inline]] inline double chargeReference(double* state0, double* state1, int s, double q0, double q1,
                                                     double ptol) {
  if constexpr (!Peaks)
    return std::max(q0, q1);
  const float a = static_cast<float>(std::min(q0, static_cast<double>(FLT_MAX)));
  const float peak = std::max(a, truncationPeak<State>(state1, s));
  setTruncationPeak<State>(state1, s, peak);
  setTruncationPeak<State>(state0, s, peak);
  return std::max(static_cast<double>(a), q1) + static_cast<double>(peak) * ptol;
}

// Tests every capacitor's charge. With Points (the order + 2) known the
// coefficients stay in locals across the batch, the two charges the
// reference reads are not read again, and the rounding-noise bound is formed
// once, for the batch's last worst state, as is its name, which the pass
// would otherwise read for every capacitor; Points 0 takes any order. Peaks:
// the point tolerance ptol is positive or not a number.
template <class State, int Points, bool Peaks>
void truncCapacitorsAtOrder(Circuit* circuit, CapacitorSetupData* data, const StateTruncTest<State>& tester,
                            TruncData* trunc, double ptol) {
  using Calc = typename StateTruncTest<State>::Calc;
  using Mag = typename StateTruncTest<State>::Mag;
  const OptionBlock* options = circuit->optionBlock;
  const double reltol = options->reltol;
  const double chgtol = options->chgtol;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const FixedPointsDifference<State, Points> difference(circuit, tester);
  int worst = -1;
  const CapacitorRunTimeIntegrator* first = data->integrators.begin();
  const CapacitorRunTimeIntegrator* last = data->integrators.end();
  const CapacitorRunTimeIntegrator* worstCap = first;
  for (const CapacitorRunTimeIntegrator* cap = first; cap != last; ++cap) {
    const int s = cap->stateOffset;
    const State q0 = capacitorCharge<State>(state0, s);
    const State q1 = capacitorCharge<State>(state1, s);
    const double e = chargeReference<State, Peaks>(state0, state1, s, std::fabs(readStateAsDouble<State>(state0, s)),
                                                   std::fabs(readStateAsDouble<State>(state1, s)), ptol);
    const double tol = reltol * std::max(chgtol, e);
    if constexpr (Points == 0) {
      tester.testCapacitor(s, tol, data->capacitorName(static_cast<std::size_t>(cap - first)));
    } else {
      if (tol <= 0)
        continue;
      const Calc diff = difference(s, static_cast<Calc>(q0), static_cast<Calc>(q1));
      if (tester.recordIfWorse(s, static_cast<Mag>(tol), truncMagnitude(diff), nullptr)) {
        worst = s;
        worstCap = cap;
      }
    }
  }
  if (worst >= 0) {
    tester.recordRoundoff(worst);
    trunc->worstName = data->capacitorName(static_cast<std::size_t>(worstCap - first));
  }
}

template <class State, bool Peaks>
void truncCapacitorsWith(Circuit* circuit, CapacitorSetupData* data, const StateTruncTest<State>& tester,
                         TruncData* trunc, double ptol) {
  switch (tester.order()) {
  case 1:
    truncCapacitorsAtOrder<State, 3, Peaks>(circuit, data, tester, trunc, ptol);
    break;
  case 2:
    truncCapacitorsAtOrder<State, 4, Peaks>(circuit, data, tester, trunc, ptol);
    break;
  default:
    truncCapacitorsAtOrder<State, 0, Peaks>(circuit, data, tester, trunc, ptol);
    break;
  }
}

template <class State>
void truncCapacitors(Circuit* circuit, CapacitorSetupData* data, TruncData* trunc) {
  const StateTruncTest<State> tester(circuit, trunc);
  if (data->integrators.empty())
    return;
  const OptionBlock* options = circuit->optionBlock;
  const double ptol = options->truncPointTol == -1.0 ? options->pointTol : options->truncPointTol;
  if (ptol > 0 || std::isnan(ptol))
    truncCapacitorsWith<State, true>(circuit, data, tester, trunc, ptol);
  else
    truncCapacitorsWith<State, false>(circuit, data, tester, trunc, ptol);
}

// Runs f<State> for the batch precision of the circuit.
template <template <class> class F, class... A>
void forBatchPrecision(Circuit* circuit, A&&... args) {
  switch (CKTcapPrecision(circuit)) {
  case 0:
    F<double>::run(circuit, args...);
    break;
  case 1:
    F<Real80>::run(circuit, args...);
    break;
  default:
    F<Quad>::run(circuit, args...);
    break;
  }
}

template <class State>
struct LoadOp {
  static void run(Circuit* circuit, CapacitorSetupData* data) {
    const bool transient = (circuit->mode & kModeTransient) != 0;
    if (transient)
      integrateCapacitors<State>(circuit, data);
    // Without capacitors every capacitance part is zero: the cells take
    // their conductances alone, as outside a transient.
    if (!transient || data->capSums.empty()) {
      if constexpr (std::is_same_v<State, Quad>)
        loadMatrix<State, false>(circuit, data);
      else
        loadConductanceSums(data);
    } else if (std::is_same_v<State, Quad> || !loadSplitTransient(circuit, data))
      loadMatrix<State, true>(circuit, data);
  }
};

template <class State>
struct PreloadOp {
  static void run(Circuit* circuit, CapacitorSetupData* data) { preloadConductances<State>(circuit, data); }
};

template <class State>
struct TruncOp {
  static void run(Circuit* circuit, CapacitorSetupData* data, TruncData* trunc) {
    truncCapacitors<State>(circuit, data, trunc);
  }
};

// The capacitor a handle names, or null for a bad handle, a conductance's
// handle, or a capacitor not built yet.
const CapacitorRunTimeIntegrator* capacitorOf(const CapacitorSetupData* data, int handle) {
  const CapacitorHandle* record = data->handle(handle);
  if (!record || record->kind != CapElemCapacitor || record->index < 0 ||
      static_cast<std::size_t>(record->index) >= data->capacitors.size() ||
      static_cast<std::size_t>(record->index) >= data->integrators.size())
    return nullptr;
  return &data->integrators[record->index];
}

} // namespace

int CKTcapLoad(Circuit* circuit) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  assert((data->positions.size() == 0 || data->matElems.size() == data->positions.size()) &&
         "the batch is bound before it is loaded");
  if (CKTcapPrecision(circuit) == 2 && !data->quadCellsBound) {
    assert(data->quadCells.size() == data->positions.size() && "binary128 cells are sized at binding");
    for (std::size_t i = 0; i < data->positions.size(); ++i)
      data->quadCells[i] = CKTgetQuadElement(circuit, data->positions[i].row, data->positions[i].column);
    data->quadCellsBound = true;
  }
  forBatchPrecision<LoadOp>(circuit, data);
  return OK;
}

void CKTbatchedConductancePreload(Circuit* circuit) {
  forBatchPrecision<PreloadOp>(circuit, CKTcapSetupData(circuit));
}

int CKTcapAcLoad(Circuit* circuit) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  const Real80 omega = circuit->omega;
  for (std::size_t position = 0; position < data->matElems.size(); ++position) {
    CapacitorMatElem& elem = data->matElems[position];
    assert(elem.cell);
    if (const double capSum = data->capSum(position); capSum != 0.0)
      elem.cell[1] += omega * static_cast<Real80>(capSum);
    if (elem.condSum != 0.0)
      elem.cell[0] += elem.condSum;
  }
  return OK;
}

int CKTcapTrunc(Circuit* circuit, TruncData* data) {
  forBatchPrecision<TruncOp>(circuit, CKTcapSetupData(circuit), data);
  return OK;
}

int devif_LoadConductance(Circuit* circuit, int handle) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  const CapacitorHandle* record = data->handle(handle);
  if (!record || record->index < 0 || static_cast<std::size_t>(record->index) >= data->resistors.size())
    return OK;
  if (record->kind != CapElemConductance)
    return E_BADPARM;
  const ResistorRunTime& r = data->resistors[record->index];
  const double conductance = data->conductances[record->index].value;
  for (int k = 0; k < 4; ++k) {
    const int index = r.matIndex[k];
    if (index < 0 || static_cast<std::size_t>(index) >= data->matElems.size() || !data->matElems[index].cell)
      continue;
    *data->matElems[index].cell += k < 2 ? conductance : -conductance;
  }
  return OK;
}

int CKTcapGetCurrent(Circuit* circuit, double* current, int handle) {
  const CapacitorSetupData* data = CKTcapSetupData(circuit);
  const CapacitorRunTimeIntegrator* cap = capacitorOf(data, handle);
  const double* state0 = circuit->states[0];
  const int precision = CKTcapPrecision(circuit);
  const int slotsRead = precision == 0 ? 2 : 4;
  if (!cap || !state0 || cap->stateOffset + slotsRead > circuit->numStates)
    return E_BADPARM;
  switch (precision) {
  case 0:
    *current = capacitorCurrent<double>(state0, cap->stateOffset);
    break;
  case 1:
    *current = static_cast<double>(capacitorCurrent<Real80>(state0, cap->stateOffset));
    break;
  default:
    *current = static_cast<double>(capacitorCurrent<Quad>(state0, cap->stateOffset));
    break;
  }
  return OK;
}

int CKTcapGetAcCurrent(Circuit* circuit, double current[2], int handle) {
  const CapacitorSetupData* data = CKTcapSetupData(circuit);
  const CapacitorRunTimeIntegrator* cap = capacitorOf(data, handle);
  if (!cap || !circuit->rhs || !circuit->rhsImag)
    return E_BADPARM;
  const Real80 omega = circuit->omega;
  const Real80 c = cap->capacitance;
  const Real80 vr = circuit->rhs[cap->node1] - circuit->rhs[cap->node2];
  const Real80 vi = circuit->rhsImag[cap->node1] - circuit->rhsImag[cap->node2];
  current[0] = static_cast<double>(-(vi * omega) * c);
  current[1] = static_cast<double>(vr * (omega * c));
  return OK;
}
