// The arbitrary source's loads in the three precisions, written once over the
// evaluation type: evaluation with derivatives, the ramp of the
// pseudo-transient and source stepping, slew limit, scale and limits,
// integration of the charge and flux forms, and the linearised stamps.
#include <cmath>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/SourceRampFactor.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/asrc/Asrc.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/PrecisionVectors.h"
#include "devices/support/QuadCellBinding.h"

namespace {

// The modes in which a charge source is open and the integrator gets its extra conductance, unless
// the small-signal initialisation is also set.
constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// The four cells of an element connected straight between the positive and negative nodes, used by
// the differentiator and integrator forms.
template <class Cell>
struct UnitCells {
  Cell* posPos;
  Cell* posNeg;
  Cell* negPos;
  Cell* negNeg;
};

// What differs between the precisions. The double and 80-bit loads stamp
// the 80-bit cells and form ramp, multiplier and slew in 80-bit arithmetic;
// the binary128 load stamps its own cells with those formed in double.
template <class T>
struct AsrcPrecision;

template <>
struct AsrcPrecision<double> {
  using Cell = Real80;
  using Arith = Real80;
  // Slots 0 and 1 hold the time and value for the slew limit and slot 2 the reference magnitude of
  // the convergence test, so the integrated state starts after them.
  static constexpr int integratedSlot = 3;
  static constexpr int convFailCode = 1;
  // Copied into the instance at each evaluation, so that the convergence test reads the buffers
  // this load filled.
  static constexpr int bufferFormat = 0;
  static std::vector<double>& values(ASRCinstance& a) { return a.values; }
  static std::vector<double>& derivatives(ASRCinstance& a) { return a.derivatives; }
  static int evaluate(ASRCinstance& a, Circuit* c, double* value, bool* flag) {
    return evaluateTreeGuarded(a.expression, c, value, a.values.data(), a.derivatives.data(), flag, &a.convSources);
  }
  static int integrate(Circuit* c, int slot) { return devif_Integrate(c, slot, nullptr); }
  static Cell* const* cells(Circuit*, DEVinstance* instance) { return asrc(instance).elements.data(); }
  static UnitCells<Cell> unitCells(ASRCinstance& a) { return {a.elemPosPos, a.elemPosNeg, a.elemNegPos, a.elemNegNeg}; }
};

template <>
struct AsrcPrecision<Real80> {
  using Cell = Real80;
  using Arith = Real80;
  static constexpr int integratedSlot = 4;
  static constexpr int convFailCode = 1;
  static constexpr int bufferFormat = 1;
  static std::vector<Real80>& values(ASRCinstance& a) { return a.valuesExt; }
  static std::vector<Real80>& derivatives(ASRCinstance& a) { return a.derivativesExt; }
  static int evaluate(ASRCinstance& a, Circuit* c, Real80* value, bool* flag) {
    return evaluateTreeGuardedExtended(a.expression, c, value, a.valuesExt.data(), a.derivativesExt.data(), flag,
                                       &a.convSources);
  }
  static int integrate(Circuit* c, int slot) { return devif_IntegrateExt(c, slot, nullptr); }
  static Cell* const* cells(Circuit*, DEVinstance* instance) { return asrc(instance).elements.data(); }
  static UnitCells<Cell> unitCells(ASRCinstance& a) { return {a.elemPosPos, a.elemPosNeg, a.elemNegPos, a.elemNegNeg}; }
};

template <>
struct AsrcPrecision<Quad> {
  using Cell = Quad;
  using Arith = double;
  static constexpr int integratedSlot = 4;
  static constexpr int convFailCode = 0;
  static constexpr int bufferFormat = 0; // the double copies serve the convergence test
  static std::vector<Quad>& values(ASRCinstance& a) { return a.valuesQuad; }
  static std::vector<Quad>& derivatives(ASRCinstance& a) { return a.derivativesQuad; }
  static int evaluate(ASRCinstance& a, Circuit* c, Quad* value, bool* flag) {
    return evaluateTreeGuardedQuad(a.expression, c, value, a.valuesQuad.data(), a.derivativesQuad.data(), flag,
                                   &a.convSources);
  }
  static int integrate(Circuit* c, int slot) { return devif_IntegrateQuad(c, slot, nullptr); }
  // The binary128 cells of the 80-bit ones, looked up at the first load.
  static Cell* const* cells(Circuit* c, DEVinstance* instance) {
    ASRCinstance& a = asrc(instance);
    // Runs the lookup under the quadBound flag. The cells are pushed in the order of
    // ASRCforEachCell, which the load's cursor k depends on.
    bindQuadCellsOnce(a.quadBound, [&] {
      const int core = instance->loadPartition;
      a.quadElements.clear();
      ASRCforEachCell(a, [&](int row, int column) {
        a.quadElements.push_back(devif_FindElementMP(c, row, column, core));
      });
      // Only these two forms stamp across their terminals, so the four direct cells are looked up
      // for them alone.
      if (a.differentiator || a.integrator) {
        a.quadPosPos = devif_FindElementMP(c, a.posNode, a.posNode, core);
        a.quadPosNeg = devif_FindElementMP(c, a.posNode, a.negNode, core);
        a.quadNegPos = devif_FindElementMP(c, a.negNode, a.posNode, core);
        a.quadNegNeg = devif_FindElementMP(c, a.negNode, a.negNode, core);
      }
    });
    return a.quadElements.data();
  }
  static UnitCells<Cell> unitCells(ASRCinstance& a) { return {a.quadPosPos, a.quadPosNeg, a.quadNegPos, a.quadNegNeg}; }
};

// Standard pattern of a conductance between two nodes: g is added on the diagonal and subtracted
// off it, so each row sums to zero.
template <class Cell, class V>
void addConductance(const UnitCells<Cell>& unit, V g) {
  *unit.posPos += static_cast<Cell>(g);
  *unit.negNeg += static_cast<Cell>(g);
  *unit.posNeg -= static_cast<Cell>(g);
  *unit.negPos -= static_cast<Cell>(g);
}

// Evaluates the expression, limits the result, integrates it where the kind asks for that, and
// stamps the tangent at the present solution. Matrix cells are reached through the cursor k in
// binding order, so each path that stamps or skips a variable must advance k exactly as
// ASRCforEachCell bound it.
template <class T>
int loadArbitrarySource(Circuit* c, DEVinstance* instance) {
  using P = AsrcPrecision<T>;
  using Cell = typename P::Cell;
  using Arith = typename P::Arith;
  using V = PrecisionVectors<Cell>;
  ASRCinstance& a = asrc(instance);
  if (!a.expression)
    return OK; // refused at setup
  const OptionBlock& options = *c->optionBlock;
  const bool incremental = options.enableIncrementalIteration != 0;
  const std::uint32_t mode = c->mode;
  const bool dcMode = (mode & kDcModes) != 0;
  const bool smallSignal = (mode & initSmallSignal) != 0;
  const bool firstPoint = (mode & initTransient) != 0;
  double* state0 = c->states[0];
  double* state1 = c->states[1];
  const int base = instance->firstState;

  // The ramp is spread by at most +-"convergenceScatter" r (1 - r), alike
  // for all instances of one link group.
  const Arith M = static_cast<Arith>(instance->multiplier) * static_cast<Arith>(a.m);
  const Arith r = static_cast<Arith>(devif_GetPtaRampFactor(c)) * static_cast<Arith>(c->sourceFactor);
  // Maps the group to -16384 to 16383, which the factor 2^-14 below turns into -1 to just under 1.
  // Group 0 with r = 0.5 and a scatter of 0.1 gives 0.5 - 0.25 * 0.1 = 0.475. At r = 0 and r = 1
  // the spread vanishes, so a finished ramp is exact.
  const Arith spread = static_cast<Arith>(a.groupId % 32768 - 16384);
  const Arith ramp =
      r + r * (1 - r) * static_cast<Arith>(std::ldexp(1.0, -14)) * static_cast<Arith>(options.convergenceScatter) * spread;
  const T ag0 = static_cast<T>(c->integCoeffs[0]);
  Cell* rhs = V::rhs(c);
  const Cell* x = V::solution(c);
  Cell* const* cells = P::cells(c, instance);
  const UnitCells<Cell> unit = P::unitCells(a);

  // Stamped ahead of the early returns below, so the unit conductance is present even where the
  // source itself adds nothing.
  if (a.differentiator) {
    addConductance(unit, 1.0);
    // In incremental mode the unknown is the change of the solution, so the current that the
    // conductance already carries goes to the right-hand side.
    if (incremental) {
      const Cell v = x[a.posNode] - x[a.negNode];
      rhs[a.rhsPos] -= v;
      rhs[a.rhsNeg] += v;
    }
  }
  // The small-signal initialisation passes through although it may carry a DC mode bit, because
  // the AC load needs the derivatives saved further down.
  if (a.kind == ASRC_CHARGE && dcMode && !smallSignal)
    return OK; // open at DC

  const int count = a.expression->numVars;
  std::vector<T>& values = P::values(a);
  std::vector<T>& derivatives = P::derivatives(a);
  // The evaluator gets bare pointers into these vectors, so they must have one element per
  // variable before the call.
  values.assign(static_cast<std::size_t>(count), T(0));
  derivatives.assign(static_cast<std::size_t>(count), T(0));
  T value = 0;
  bool notConverged = false;
  // An error code is held back until the limits are done, whereas notConverged only counts a
  // failure and lets the stamping go on.
  int result = P::evaluate(a, c, &value, &notConverged);
  if constexpr (std::is_same_v<T, Quad>) {
    a.values.resize(static_cast<std::size_t>(count));
    a.derivatives.resize(static_cast<std::size_t>(count));
    // After a failed evaluation the existing double copies stay as they were; only elements added
    // by the resize are zero.
    if (!notConverged)
      for (int i = 0; i < count; ++i) {
        a.values[static_cast<std::size_t>(i)] = static_cast<double>(values[static_cast<std::size_t>(i)]);
        a.derivatives[static_cast<std::size_t>(i)] = static_cast<double>(derivatives[static_cast<std::size_t>(i)]);
      }
  }
  a.bufferFormat = P::bufferFormat;

  bool limited = false;
  if (a.maxSlew > 0) {
    // The slope is only meaningful between accepted time points, so the operating point and the
    // pseudo-transient are left unlimited.
    if (c->analysisMode == AnalysisTran && !(mode & modeTransientOp) && !c->inPseudoTransient) {
      // Slot 0 of the previous state is the time of the last point and slot 1 its value. With a
      // previous value of 1, dt = 1e-6 and maxSlew = 1e6, a new value of 5 has a slope of 4e6 and
      // is cut back to 1 + 1 = 2.
      const Arith dt = static_cast<Arith>(c->time) - static_cast<Arith>(state1[base]);
      const Arith previous = static_cast<Arith>(state1[base + 1]);
      const double slope = static_cast<double>((static_cast<Arith>(value) - previous) / dt);
      if (slope > a.maxSlew || slope < -a.maxSlew) {
        const Arith step = dt * static_cast<Arith>(a.maxSlew);
        value = static_cast<T>(slope > 0 ? previous + step : previous - step);
        limited = true;
      }
    }
    // Written even when no limiting took place, so the operating point supplies the first
    // reference. The value is stored before scaling, which makes maxSlew a bound on the unscaled
    // expression.
    state0[base] = c->time;
    state0[base + 1] = static_cast<double>(value);
  }
  // The derivatives are scaled with the value to keep the tangent consistent.
  if (a.scale != 1) {
    for (T& d : derivatives)
      d *= static_cast<T>(a.scale);
    value *= static_cast<T>(a.scale);
  }
  const T limit = static_cast<T>(options.arbSourceLimit);
  // The instance's own bounds are scaled too: a minimum of 2 with a scale of 3 clamps at 6. The
  // general limit is tried only if that bound did not act, and a limit of 0 or less turns it off.
  // The upper bounds come second and therefore win if the two conflict.
  if (a.minGiven && value < static_cast<T>(a.scale) * static_cast<T>(a.minValue)) {
    value = static_cast<T>(a.scale) * static_cast<T>(a.minValue);
    limited = true;
  } else if (limit > 0 && value < -limit) {
    value = -limit;
    limited = true;
  }
  if (a.maxGiven && value > static_cast<T>(a.scale) * static_cast<T>(a.maxValue)) {
    value = static_cast<T>(a.scale) * static_cast<T>(a.maxValue);
    limited = true;
  } else if (limit > 0 && value > limit) {
    value = limit;
    limited = true;
  }
  // A limited value loads as a constant.
  if (limited)
    for (T& d : derivatives)
      d = 0;
  // Leaves before the source's own stamps, though the slew slots and the differentiator's
  // conductance are already written.
  if (result != OK)
    return result;
  if (notConverged) {
    c->nonConvergedCount += 1;
    devif_ReportConvFail(c, instance->ext, nullptr, P::convFailCode);
  }
  // Read by the convergence test as the base of its prediction, also on behalf of linked
  // instances. It carries neither ramp nor multiplier.
  a.lastValue = static_cast<double>(value);
  // This pass only records the gains for the AC load and stamps none of them. The vector has one
  // element more than there are variables, so it is not empty for a constant expression.
  if (smallSignal) {
    a.savedDerivatives.resize(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i)
      a.savedDerivatives[static_cast<std::size_t>(i)] = static_cast<double>(derivatives[static_cast<std::size_t>(i)]);
    return OK;
  }
  if (!(mode & modeTransient) && a.kind == ASRC_CHARGE)
    return OK;

  // The multiplier is formed in Arith and converted once to the cell type.
  const Cell m = static_cast<Cell>(M);
  int k = 0;
  bool branchStamped = false;
  // Adds the branch current to the two node rows and the terminal voltage to the branch row. It
  // must run once, ahead of the first variable's cell, because the branch cells were bound there.
  auto stampBranch = [&] {
    *cells[k++] += m;
    *cells[k++] -= m;
    *cells[k++] -= m;
    *cells[k++] += m;
    branchStamped = true;
  };
  if (count == 0 && ASRChasBranch(a))
    stampBranch();

  using State = T;
  const int q = base + P::integratedSlot;
  // The integrated quantity is followed directly by its time derivative; the distance depends on
  // how many slots the precision's state type takes.
  const int dq = q + kStateSlots<State>;
  if (a.kind == ASRC_CHARGE || a.kind == ASRC_FLUX || a.integrator) {
    // The integrator form integrates its terminal voltage, while the charge and flux kinds
    // integrate the expression's value.
    const State integrated = a.integrator ? static_cast<State>(x[a.posNode] - x[a.negNode]) : value;
    writeState(state0, q, integrated);
    // At the first time point there is no history, so the previous state is set equal to the
    // present one before integrating. The derivative can be copied back only afterwards, since the
    // integration produces it.
    if (firstPoint)
      writeState(state1, q, integrated);
    P::integrate(c, q);
    if (firstPoint)
      writeState(state1, dq, readState<State>(state0, dq));
    const State derivative = readState<State>(state0, dq);
    if (a.integrator) {
      // A capacitance of 1 between p and n (and a conductance of 1 more at
      // the operating point).
      const T h = derivative - ag0 * integrated;
      // The capacitor's current is g v + h, where h is the part of the derivative that does not
      // depend on the present voltage. Being constant, h moves to the right-hand side with its
      // sign reversed at the positive node.
      rhs[a.rhsPos] -= static_cast<Cell>(h);
      rhs[a.rhsNeg] += static_cast<Cell>(h);
      const T g = (dcMode && !smallSignal) || c->inPseudoTransient ? ag0 + 1 : ag0;
      addConductance(unit, g);
      // The current g v at the present voltage is already flowing, so solving for a change
      // requires subtracting it.
      if (incremental) {
        rhs[a.rhsPos] -= static_cast<Cell>(integrated * g);
        rhs[a.rhsNeg] += static_cast<Cell>(integrated * g);
      }
    } else {
      // From here on the value is a current (charge) or a voltage (flux), no longer the integrated
      // quantity.
      value = derivative;
    }
  }
  // Taken before the loop below turns value into the tangent's constant term. The convergence test
  // later adds the predicted move to it.
  a.outputCurrent = static_cast<double>(static_cast<Cell>(value) * m);

  const bool integrates = a.kind == ASRC_CHARGE || a.kind == ASRC_FLUX;
  // Only the voltage and current kinds are ramped. Charge and flux gains carry ag0 instead, the
  // derivative of the integrated state's rate with respect to the state.
  const Cell rampM = static_cast<Cell>(ramp) * m;
  const Cell ag0M = static_cast<Cell>(ag0) * m;
  for (int i = 0; i < count; ++i) {
    const T xi = values[static_cast<std::size_t>(i)];
    const Cell d = static_cast<Cell>(derivatives[static_cast<std::size_t>(i)]);
    // Solving for full values needs the tangent's intercept, f - sum of d x. For f = x * x at x =
    // 3 the value 9 and derivative 6 give 9 - 18 = -9, so the source loads as 6 x - 9. In
    // incremental mode the value stays whole, as the unknown is only the change.
    if (!incremental)
      value -= integrates ? xi * derivatives[static_cast<std::size_t>(i)] * ag0 : xi * derivatives[static_cast<std::size_t>(i)];
    const int type = a.expression->vars[static_cast<std::size_t>(i)].type;
    // The error is remembered while the remaining variables are still stamped, and is returned at
    // the end.
    if (type != DerivativeVariable::NodeVoltage && type != DerivativeVariable::BranchCurrent) {
      result = E_BADPARM;
      continue;
    }
    if (ASRCcolumn(a, i) < 0)
      continue; // an unknown device current was bound to no cell
    switch (a.kind) {
    case ASRC_VOLTAGE:
      // The branch cells were bound just ahead of the first variable that has cells, so they are
      // taken from the cursor at that moment.
      if (!branchStamped)
        stampBranch();
      *cells[k++] -= d * rampM;
      break;
    case ASRC_CURRENT:
      *cells[k++] += d * rampM;
      *cells[k++] -= d * rampM;
      break;
    case ASRC_CHARGE:
      *cells[k++] += d * ag0M;
      *cells[k++] -= d * ag0M;
      break;
    case ASRC_FLUX:
      if (!branchStamped)
        stampBranch();
      *cells[k++] -= d * ag0M;
      break;
    default:
      break;
    }
  }

  const Cell v = static_cast<Cell>(value);
  switch (a.kind) {
  // The constant term gets the same ramp as the gains above, so the whole tangent scales together.
  case ASRC_VOLTAGE:
    rhs[a.rhsBranch] += static_cast<Cell>(ramp) * m * v;
    break;
  case ASRC_CURRENT:
    // A positive value flows out of the positive node through the source into the negative one,
    // which puts it on the right-hand side with a minus at the positive node.
    rhs[a.rhsPos] -= static_cast<Cell>(ramp) * m * v;
    rhs[a.rhsNeg] += static_cast<Cell>(ramp) * m * v;
    break;
  case ASRC_CHARGE:
    rhs[a.rhsPos] -= m * v;
    rhs[a.rhsNeg] += m * v;
    break;
  case ASRC_FLUX:
    rhs[a.rhsBranch] += m * v;
    break;
  default:
    break;
  }
  // The branch stamps are linear in the solution, so an incremental solve must also subtract what
  // they already contribute: the terminal voltage in the branch row and the branch current in both
  // node rows.
  if (incremental && ASRChasBranch(a)) {
    rhs[a.rhsBranch] -= m * (x[a.posNode] - x[a.negNode]);
    const Cell y = m * x[a.branch];
    rhs[a.rhsPos] -= y;
    rhs[a.rhsNeg] += y;
  }
  return result;
}

} // namespace

int ASRCinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadArbitrarySource<double>(circuit, instance);
}

int ASRCinstLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadArbitrarySource<Real80>(circuit, instance);
}

int ASRCinstLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadArbitrarySource<Quad>(circuit, instance);
}
