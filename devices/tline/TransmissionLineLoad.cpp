// The lossless line's DC and transient load: one template over the precision
// of its arithmetic (double, 80-bit, binary128). The operating values of each
// load are kept in the state slots and in `loadResults`, from which the AC
// load, the readbacks and the probes work.
#include <algorithm>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"
#include "devices/tline/TransmissionLine.h"

namespace {

// Evaluates the line at the present iterate or at a predicted point, then adds its currents to the
// right-hand side and its coefficients to the matrix. One routine serves three precisions, and
// this template picks the vectors and cells it works on. The routine asks the delay history for
// the delayed waves and their weights, so each load also records the present inputs there.
// TL_bindMatrix and TL_temperature have to run first, as they provide the cells, the rows, the
// delay and the impedance.
template <class T> struct LineVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, TLinstance& t, int) { return t.cell; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct LineVectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, TLinstance& t, int core) {
    // The lookup runs on the first load after TL_bindMatrix has cleared quadBound. The pairs must
    // keep the order of TransmissionLineCell, as the matrix additions go by those names.
    bindQuadCellsOnce(t.quadBound, [&] {
      const int p1 = t.p1, n1 = t.n1, p2 = t.p2, n2 = t.n2, d1 = t.delayed1Node, d2 = t.delayed2Node;
      const int cells[tlCellCount][2] = {{d1, d2}, {d1, p1}, {d1, n1}, {d2, d1}, {d2, p2}, {d2, n2}, {d1, d1},
                                         {d2, d2}, {n1, p1}, {p1, p1}, {n1, n1}, {p1, n1}, {n1, d2}, {p1, d2},
                                         {n2, p2}, {p2, p2}, {n2, n2}, {p2, n2}, {n2, d1}, {p2, d1}};
      for (int k = 0; k < tlCellCount; ++k)
        t.quadCell[k] = devif_FindElementMP(circuit, cells[k][0], cells[k][1], core);
    });
    return t.quadCell;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// The order in which TL_bindMatrix fills rhsRow.
enum Row : int { rowP1, rowN1, rowP2, rowN2, rowD1, rowD2 };

template <class T> int loadLine(Circuit* circuit, DEVinstance* instance) {
  using V = LineVectors<T>;
  using Cell = typename V::Cell;
  // The binary128 load predicts in double; the others in 80-bit.
  using Predict = std::conditional_t<std::is_same_v<T, Quad>, double, Real80>;
  TLinstance& t = tlInstance(instance);
  const std::uint32_t mode = circuit->mode;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);

  // The step ratio for linear extrapolation, 1 if there is no earlier step. With a step of 2 after
  // one of 1, r is 2, and states 5 and 4 predict 3 * 5 - 2 * 4 = 7.
  const Predict r =
      circuit->previousSteps[1] != 0 ? Predict(circuit->timeStep) / Predict(circuit->previousSteps[1]) : Predict(1);
  t.currentsValid = 0;
  // The previous iterate: d2, s1 = V(n1) - V(p1), d1, s2 = V(n2) - V(p2).
  const T iterate[4] = {static_cast<T>(x[t.delayed2Node]), static_cast<T>(x[t.n1] - x[t.p1]),
                        static_cast<T>(x[t.delayed1Node]), static_cast<T>(x[t.n2] - x[t.p2])};
  T hat[4] = {0, 0, 0, 0};
  const bool zero =
      ((mode & initFix) && t.off) || (mode & initJunction) || ((mode & initTransient) && (mode & modeUseIc));
  // A zero start counts as predicted, because its values also differ from the iterate and the
  // incremental form has to correct for that.
  const bool predicted = zero || (mode & (initTransient | initPredict));
  for (int k = 0; k < 4; ++k) {
    if (zero)
      hat[k] = 0;
    else if (predicted)
      hat[k] = static_cast<T>((1 + r) * Predict(circuit->states[1][w + k]) - r * Predict(circuit->states[2][w + k]));
    else
      hat[k] = iterate[k];
    state0[w + k] = static_cast<double>(hat[k]);
  }
  const T d2 = hat[tlStateD2], s1 = hat[tlStateS1], d1 = hat[tlStateD1], s2 = hat[tlStateS2];

  const T m = t.m, z = t.z0Eff;
  const T g = -m / z, g2 = -2 * m / z;
  const T i2 = m * (-s2 / z - 2 * d1 / z);
  // With m = 1 this is (V(p1) - V(n1) - 2 d2) / z: 5 V across the port, d2 = 1 and z = 50 give
  // 0.06 A.
  const T i1 = m * (-s1 / z - 2 * d2 / z);
  const double tau = t.tdEff;
  const T u1 = d1 + s2, u0 = d2 + s1;
  // Outside the transient proper the weight is 1 and the delayed value is the input itself, so the
  // internal rows become plain algebraic equations.
  const T w1 = delayHistoryWeight(t.history, circuit, static_cast<double>(u1), tau, 1);
  const T delayed1 = delayHistoryValueT(t.history, circuit, u1, tau, 1);
  const T w0 = delayHistoryWeight(t.history, circuit, static_cast<double>(u0), tau, 0);
  const T delayed0 = delayHistoryValueT(t.history, circuit, u0, tau, 0);
  const T results[tlResultCount] = {m * w0, m * w0, m * delayed0, m * w1, m * w1, m * delayed1, 1, d1, 1, d2,
                                    g,      g2,     i1,           g,      g2,     i2};
  // The array above must follow the order of TransmissionLineResult, since later readers pick
  // entries by those names.
  for (int k = 0; k < tlResultCount; ++k)
    t.loadResults[k] = static_cast<double>(results[k]);

  const Cell K = static_cast<Cell>(instance->multiplier);
  const auto add = [&](int row, T value) { rhs[t.rhsRow[row]] += K * static_cast<Cell>(value); };
  const auto port = [&](int p, int n, T value) {
    add(p, -value);
    add(n, value);
  };
  // Here the system is solved for the full solution. The port terms cancel except for rounding,
  // since i2 equals g2 * d1 + g * s2, and the internal rows keep only the part of the delayed
  // value that comes from history.
  if (circuit->optionBlock->enableIncrementalIteration == 0) {
    port(rowP2, rowN2, i2 - g2 * d1 - g * s2);
    port(rowP1, rowN1, i1 - g2 * d2 - g * s1);
    add(rowD2, -m * (delayed1 - w1 * s2 - w1 * d1));
    add(rowD1, -m * (delayed0 - w0 * s1 - w0 * d2));
  } else if (predicted) {
    // The incremental system is solved for a change from the iterate, while currents and waves
    // were evaluated at the predicted point. Subtracting coefficient times difference carries them
    // back to the iterate.
    const T dd1 = d1 - iterate[tlStateD1], ds2 = s2 - iterate[tlStateS2];
    const T dd2 = d2 - iterate[tlStateD2], ds1 = s1 - iterate[tlStateS1];
    port(rowP2, rowN2, i2 - g2 * dd1 - g * ds2);
    port(rowP1, rowN1, i1 - g2 * dd2 - g * ds1);
    add(rowD2, -(d2 - dd2));
    add(rowD1, -(d1 - dd1));
    add(rowD2, -m * (delayed1 - w1 * ds2 - w1 * dd1));
    add(rowD1, -m * (delayed0 - w0 * ds1 - w0 * dd2));
  } else {
    // The evaluation point is the iterate itself, so the differences are zero and the plain
    // residuals suffice.
    port(rowP2, rowN2, i2);
    port(rowP1, rowN1, i1);
    add(rowD2, -d2);
    add(rowD1, -d1);
    add(rowD2, -m * delayed1);
    add(rowD1, -m * delayed0);
  }
  // Without a solved operating point, the starting values are copied to the previous state that
  // the first prediction reads.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::copy(state0 + w, state0 + w + tlStateCount, circuit->states[1] + w);

  Cell* const* e = V::cells(circuit, t, instance->loadPartition);
  const Cell y = K * static_cast<Cell>(m / z), y2 = 2 * y;
  // The weights enter the matrix because the delayed value depends on the present input once the
  // delay is shorter than the step; a weight of 0 leaves the internal rows uncoupled.
  const Cell c0 = K * static_cast<Cell>(m * w0), c1 = K * static_cast<Cell>(m * w1);
  *e[tlP1P1] += y;
  *e[tlN1N1] += y;
  *e[tlP1N1] -= y;
  *e[tlN1P1] -= y;
  *e[tlP2P2] += y;
  *e[tlN2N2] += y;
  *e[tlP2N2] -= y;
  *e[tlN2P2] -= y;
  *e[tlP1D2] -= y2;
  *e[tlN1D2] += y2;
  *e[tlP2D1] -= y2;
  *e[tlN2D1] += y2;
  *e[tlD1D1] += K;
  *e[tlD2D2] += K;
  *e[tlD1D2] += c0;
  *e[tlD1P1] -= c0;
  *e[tlD1N1] += c0;
  *e[tlD2D1] += c1;
  *e[tlD2P2] -= c1;
  *e[tlD2N2] += c1;
  return OK;
}

} // namespace

// This load and the 80-bit one write the same Real80 cells and right-hand side; they differ in the
// precision of the arithmetic between.
int TL_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadLine<double>(circuit, instance);
}
int TL_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadLine<Real80>(circuit, instance);
}
int TL_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadLine<Quad>(circuit, instance);
}
