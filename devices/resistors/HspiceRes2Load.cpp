// The level-2 resistor's load: one template over the precision of its
// arithmetic and states (double, 80-bit, binary128). The resistance or its
// expression, the AC and noise conductances at the small-signal set-up and
// during real-time noise, and the capacitance of each end to ground.
#include <algorithm>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/resistors/BulkCapacitance.h"
#include "devices/resistors/HspiceRes2.h"
#include "devices/resistors/ResistanceExpression.h"
#include "devices/support/QuadCellBinding.h"

namespace {

// Computes a resistor's currents from the latest node voltages and adds its conductances and
// capacitances to the matrix and right-hand side. ResistorVectors picks the solution, right-hand
// side and matrix cells that go with a precision, and loadResistor does the arithmetic for all
// three entry points. Each load also leaves conductances, currents and capacitances in the
// instance, where the AC load, the noise code and the readbacks find them. The temperature pass
// and the matrix binding must have run before, since the load divides by the resistances and
// writes through bound cells.
template <class T> struct ResistorVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, HspiceRes2instance& r, int) { return r.cells; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct ResistorVectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, HspiceRes2instance& r, int core) {
    // The lookup runs on the first binary128 load after binding; HR2bindMatrix clears quadBound so
    // that a new matrix gets its own cells.
    bindQuadCellsOnce(r.quadBound, [&] {
      const int p = r.posNode, n = r.negNode, b = r.bulkNode;
      // The row order has to follow the hr entry indexes, because the load addresses these cells
      // as hrPN to hrNN.
      const int entries[hrEntryCount][2] = {{p, n}, {n, p}, {p, b}, {b, p}, {p, p}, {b, b}, {n, b}, {b, n}, {n, n}};
      for (int k = 0; k < hrEntryCount; ++k)
        r.quadCells[k] = devif_FindElementMP(circuit, entries[k][0], entries[k][1], core);
    });
    return r.quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// 1 / (v Rac) of the AC expression's value v; 0 when v or Rac is 0 or the
// expression cannot be evaluated (with a warning).
double expressionConductance(Circuit* circuit, DEVinstance* instance, ResistanceExpression* expression,
                             double acResistance) {
  double v = 0;
  if (!expression || expression->evaluate(circuit, instance, 1.0, &v) != OK) {
    devif_Warning(circuit, "Cannot determine noise resistance of resistor '%s'", instance->name);
    return 0;
  }
  // For an expression text, Rac holds only the temperature, scale and m factor, so the product is
  // the real resistance: a value of 500 with a factor of 2 gives 1 / 1000 = 0.001 S.
  return v != 0 && acResistance != 0 ? 1 / (v * acResistance) : 0.0;
}

template <class T> int loadResistor(Circuit* circuit, DEVinstance* instance) {
  using V = ResistorVectors<T>;
  using Cell = typename V::Cell;
  HspiceRes2instance& r = hr2Instance(instance);
  const HspiceRes2model& model = hr2Model(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const Cell M = static_cast<Cell>(instance->multiplier);

  // Makes askCurrent rebuild its stored terminal currents from this load.
  r.currentsValid = 0;
  // The subtraction is done in the cell's precision and narrowed afterwards, so the double load
  // keeps a small drop between two large, nearly equal voltages.
  const T v = static_cast<T>(x[r.posNode] - x[r.negNode]);
  const bool expression = r.rParam.kind == IF_VALUE_STRING;
  if (expression) {
    // An expression that could not be built has stopped the analysis at setup.
    if (r.dcExpression)
      r.dcExpression->evaluate(circuit, instance, 1 / r.resistance, &r.expressionCurrent);
    // The linear conductance drops out here, and dcCurrent below takes the expression's current
    // instead.
    r.dcConductance = 0;
  } else {
    r.dcConductance = 1 / r.resistance;
  }
  // The AC expression is evaluated only for a small-signal set-up or real-time noise, and a model
  // "rac" overrides it. Noise uses its conductance in every mode, but the AC stamp uses it only in
  // acMode 1; in acMode 2 the stamp is 0 and the DC expression does the AC load.
  if (((mode & initSmallSignal) || circuit->realTimeNoise) && r.acParam.kind == IF_VALUE_STRING &&
      !model.given[hr2mRac]) {
    r.noiseConductance = expressionConductance(circuit, instance, r.acExpression, r.acResistance);
    r.acConductance =
        r.acMode == 1 ? expressionConductance(circuit, instance, r.acExpression, r.acResistance) : 0.0;
  } else {
    r.acConductance = r.noiseConductance = 1 / r.acResistance;
  }
  // HR2acLoad stamps this field later, so the small-signal set-up has to be the last load before
  // the AC analysis.
  r.stampConductance = (mode & initSmallSignal) ? r.acConductance : r.dcConductance;
  const T g = static_cast<T>(r.stampConductance);
  const T current = g * v;
  r.current = static_cast<double>(current);
  r.dcCurrent = expression ? r.expressionCurrent : static_cast<double>(static_cast<T>(r.dcConductance) * v);
  // In incremental mode the right-hand side takes the full current, not just the history part.
  // With g = 0.001, v = 2 and M = 3, P gets -0.006 and N +0.006.
  if (incremental) {
    rhs[r.posRhs] -= M * static_cast<Cell>(current);
    rhs[r.negRhs] += M * static_cast<Cell>(current);
  }

  const T vB = static_cast<T>(x[r.bulkNode]);
  const int w = instance->firstState;
  // The N end is passed before the P end, both measured against bulk; swapping them would exchange
  // the results in ends.
  const BulkCapacitanceEnds<T> ends = loadBulkCapacitance<T>(
      circuit, w, r.capacitance, model.cratio, static_cast<T>(x[r.negNode]) - vB, static_cast<T>(x[r.posNode]) - vB);
  const T sourceN = incremental ? ends.currentN : ends.historyN;
  const T sourceP = incremental ? ends.currentP : ends.historyP;
  rhs[r.negRhs] -= M * static_cast<Cell>(sourceN);
  rhs[r.bulkRhs] += M * static_cast<Cell>(sourceN);
  rhs[r.posRhs] -= M * static_cast<Cell>(sourceP);
  rhs[r.bulkRhs] += M * static_cast<Cell>(sourceP);
  r.capP = static_cast<double>(ends.capP);
  r.capN = static_cast<double>(ends.capN);
  r.capCurrentP = static_cast<double>(ends.currentP);
  r.capCurrentN = static_cast<double>(ends.currentN);
  // With initial conditions there is no earlier time point, so the previous states are made equal
  // to the present ones.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::copy(circuit->states[0] + w, circuit->states[0] + w + kBulkStateSlots<T>, circuit->states[1] + w);

  Cell* const* e = V::cells(circuit, r, instance->loadPartition);
  // Each row of the nine entries sums to zero: row P holds gm + cp, -gm and -cp. A change to one
  // entry needs its counterpart, or current is no longer conserved.
  const Cell gm = M * static_cast<Cell>(g), cp = M * static_cast<Cell>(ends.capP), cn = M * static_cast<Cell>(ends.capN);
  *e[hrPN] -= gm;
  *e[hrNP] -= gm;
  *e[hrPB] -= cp;
  *e[hrBP] -= cp;
  *e[hrPP] += gm + cp;
  *e[hrBB] += cp + cn;
  *e[hrNB] -= cn;
  *e[hrBN] -= cn;
  *e[hrNN] += gm + cn;
  return OK;
}

} // namespace

int HspiceRes2_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadResistor<double>(circuit, instance);
}
int HspiceRes2_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadResistor<Real80>(circuit, instance);
}
int HspiceRes2_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadResistor<Quad>(circuit, instance);
}
