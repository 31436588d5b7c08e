// One Newton iteration: node-value guard, load, factorisation with reordering
// on request, the solve in the circuit's precision and the convergence decision.
#include <cmath>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/ConvOptionDecoding.h"
#include "kernel/CktErrorList.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/IterationData.h"
#include "loadservices/LoadMode.h"
#include "loadservices/MatrixEventHandler.h"
#include "loadservices/SimEventLog.h"
#include "analysis/newton/ConvergenceTest.h"
#include "analysis/newton/FactoredCells.h"
#include "analysis/newton/MatrixFlags.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/newton/NodeValueGuard.h"
#include "devices/load/LoadPass.h"
#include "devices/load/ModeWord.h"

namespace {

constexpr int kEventNodeLimit = 13;
constexpr int kEventMatrixReordered = 24;

// What stays fixed during one step. `n` is the matrix size; the vectors also have the ground entry
// 0, so equations run from 1 to n.
struct StepSettings {
  bool timed;
  bool useQuad;
  bool early80;
  int n;
};

StepSettings stepSettings(Circuit* circuit, int iterationsOnEntry) {
  const OptionBlock& options = *circuit->optionBlock;
  int quadStage = 0;
  CKTdecodeConvOption(options.conv, nullptr, nullptr, &quadStage);
  StepSettings s{};
  s.timed = options.acct != 0;
  // The count is the one before this step. With qpsIterCount 3, entries at 0, 1 and 2 qualify, so
  // iterations 1 to 3 are solved in Real80 and binary128 starts with iteration 4.
  s.early80 = quadStage == 1 && iterationsOnEntry < options.qpsIterCount;
  s.useQuad = circuit->precisionMode == PrecisionQuad && !s.early80;
  s.n = circuit->solver->getSize(circuit->matrix);
  return s;
}

// The largest node value allowed before this iteration's load.
double nodeValueLimit(const OptionBlock& options, const IterationData& data) {
  // The soft limit grows with the solutions seen so far, the hard one does not. With a soft limit
  // of 1000 and a largest solution of 5, the limit is 5000; a nodeLimit of 2000 then lowers it to
  // 2000. An option of 0 or less switches its limit off, and 1e100 remains when both are off.
  double limit = options.softNodeLimit > 0 ? std::max(options.softNodeLimit, 1000.0 * data.maxAbsSolution) : 1e100;
  if (options.nodeLimit > 0)
    limit = std::min(limit, options.nodeLimit);
  return limit;
}

// Logs the node whose value failed the limit; with stripping the fill-ins go
// and a reorder is requested. Returns 26.
[[gnu::cold]] int reportNodeLimit(Circuit* circuit, const NewtonControl& control, int i) {
  const Real80 v = std::fabs(circuit->solution[i]);
  CKTnode* node = nullptr;
  YString text;
  // Without a node of that number the name stays empty and the text starts with the comma.
  if (CKTfindNodeByNumber(circuit, &node, i) == OK && node)
    text = node->name;
  text += ",";
  text += std::isnan(v) ? std::string_view("NAN") : YString(static_cast<double>(v)).view();
  logSimEvent(circuit, kEventNodeLimit, true, text);
  // The order in use included the fill-ins, so the strip and the request for a new order belong
  // together.
  if (control.stripOnNodeLimit) {
    circuit->solver->stripFillins(circuit->matrix);
    circuit->matrixFlags |= kReorderRequested;
  }
  return E_ITERLIM;
}

// 26 at the first node (ground included) whose value is not a number or
// beyond the limit.
int checkNodeValues(Circuit* circuit, const NewtonControl& control, const IterationData& data, int n) {
  const Real80 limit = nodeValueLimit(*circuit->optionBlock, data);
  // A result above n means that every value passed.
  const int i = firstValueBeyond(circuit->solution, n, limit);
  return i <= n ? reportNodeLimit(circuit, control, i) : OK;
}

// Factor and solve failures: a singular matrix is logged with its node, the
// others become messages and 34.
int reportSolverFailure(Circuit* circuit, int result) {
  switch (result) {
  case E_SINGULAR: {
    int row = 0;
    int column = 0;
    circuit->solver->getSingularRowCol(circuit->matrix, &row, &column);
    logSimEvent(circuit, EventSingularMatrix, true, CKTnodeName(circuit, row));
    return E_SINGULAR;
  }
  case E_NOMEM:
    CKTwriteError(circuit, "Out of memory in matrix solver");
    return ER_GENERAL;
  case E_BADMATRIX:
    CKTwriteError(circuit, circuit->nodeCount >= 2 ? "Bad matrix" : "Circuit is empty. There is nothing to solve");
    return ER_GENERAL;
  // Success passes through here too, as does the request to reorder, which the retry in
  // loadAndFactor answers.
  default:
    return result;
  }
}

// With -1 only the last allowed iteration is dumped. Otherwise the option is a lower bound: 5
// dumps iteration 5 and all later ones, 0 every iteration.
bool matrixDumpDue(const OptionBlock& options, int iterations, int maxIterations) {
  if (options.writeMatrixAfterIter == -1)
    return iterations >= maxIterations;
  return iterations >= options.writeMatrixAfterIter;
}

void addTime(double* counter, bool timed, double started) {
  if (timed)
    *counter += NIelapsedSeconds(true) - started;
}

// Loads and factors until the factorisation needs no new order. A reorder
// of the cells the junction-initialisation iteration factored keeps its factors.
int loadAndFactor(Circuit* circuit, int& iterations, LoadMode& loadMode, NewtonControl& control,
                  const StepSettings& s, bool* dcMode, FactoredCells& initialCells) {
  const OptionBlock& options = *circuit->optionBlock;
  CircuitStatistics& statistics = *circuit->statistics;
  IterationData& data = *CKTlocalData<IterationData>(circuit);
  int result = OK;
  bool retry = false;
  // A retry starts over with the guard and a fresh load, and counts as a further iteration: a step
  // entered at 4 leaves with 6. There is at most one retry, because it sets the reorder flag and
  // the branch for that flag never asks for another.
  do {
    retry = false;
    // Cleared before the load, so that decideConvergence sees only the failures of this load.
    circuit->nonConvergedCount = 0;
    data.beginIteration(circuit);
    // The guard looks at the iterate the load is about to use. It comes before the counters, so a
    // step stopped here by a node limit is not counted as an iteration.
    result = checkNodeValues(circuit, control, data, s.n);
    if (result != OK)
      return result;

    ++iterations;
    circuit->reportConvergenceFailures = iterations >= control.maxIterations;
    statistics.totalIterations += 1;
    if (circuit->precisionMode == PrecisionQuad)
      statistics.quadModeIterations += 1;
    if (s.useQuad)
      statistics.quadSolveIterations += 1;
    result = loadCircuit(circuit, iterations, circuit->reportConvergenceFailures, loadMode);
    // Reporting is on for the load alone, and the flag is cleared whether or not the load
    // succeeded.
    circuit->reportConvergenceFailures = false;
    *dcMode = (circuit->mode & (modeDcOp | modeTransientOp | modeDcSweep)) && !(circuit->mode & initSmallSignal);

    // Pre-ordering needs a loaded matrix and runs once; the flag is set only on success, so a
    // failure is tried again at the next load.
    if (result == OK && !(circuit->matrixFlags & kPreOrdered)) {
      result = circuit->solver->preOrder(circuit->matrix);
      if (result == OK)
        circuit->matrixFlags |= kPreOrdered;
    }
    if (result == OK && (loadMode.initMode == 2 || (loadMode.initMode == 4 && iterations == 1)))
      circuit->matrixFlags |= kReorderRequested;
    // The dump comes before the factorisation, so it shows the cells as loaded.
    if (result == OK && matrixDumpDue(options, iterations, control.maxIterations))
      NIdumpMatrix(circuit, data);
    if (result == OK) {
      const double started = NIelapsedSeconds(s.timed);
      if (circuit->matrixFlags & kReorderRequested) {
        logSimEvent(circuit, kEventMatrixReordered, true, YString());
        // On a match neither ordering nor factoring runs, and the solve uses the factors of the
        // previous iteration. The comparison releases the copy, so it can succeed only once for
        // each copy kept.
        if (initialCells.unchanged(circuit, control.diagGmin, *dcMode, s.useQuad)) {
          circuit->matrixFlags &= ~kReorderRequested;
        } else {
          // The copy has to be taken before orderAndFactor, which works on these cells.
          if (loadMode.initMode == 2)
            initialCells.keep(circuit, control.diagGmin, *dcMode, s.useQuad);
          result = circuit->solver->orderAndFactor(circuit->matrix, options.pivtol, options.pivrel, control.diagGmin,
                                                   *dcMode, s.useQuad);
          addTime(&statistics.reorderTime, s.timed, started);
          // After a failure the flag stays set, and the next factorisation orders again.
          if (result == OK)
            circuit->matrixFlags &= ~kReorderRequested;
        }
      } else {
        result = circuit->solver->factor(circuit->matrix, options.pivtol, control.diagGmin, *dcMode, s.useQuad);
        addTime(&statistics.factorTime, s.timed, started);
        // The old order no longer serves for these values. The flag sends the second pass to
        // orderAndFactor instead of back to this branch.
        if (result == E_REORDERMATRIX) {
          circuit->matrixFlags |= kReorderRequested;
          retry = true;
        }
      }
    }
    result = reportSolverFailure(circuit, result);
  } while (retry);
  return result;
}

// Solves in place in the circuit's precision. The quad load stamps part of
// the right-hand side into the binary128 vector, so both halves are summed
// first. A failed solve counts as a singular matrix.
int solveInPlace(Circuit* circuit, const StepSettings& s, bool dcMode) {
  Real80* rhs = circuit->rhs;
  Quad* rhsQuad = circuit->rhsQuad;
  bool solved = true;
  if (circuit->precisionMode != PrecisionQuad) {
    solved = circuit->solver->solve(circuit->matrix, rhs, rhs, dcMode) != 0;
  } else if (s.early80) {
    // The halves are added in binary128 and rounded once, so the small part is not lost before the
    // sum.
    for (int i = 1; i <= s.n; ++i)
      rhs[i] = static_cast<Real80>(static_cast<Quad>(rhs[i]) + rhsQuad[i]);
    solved = circuit->solver->solve(circuit->matrix, rhs, rhs, dcMode) != 0;
    // The binary128 vector must hold the result as well, because takeNewIterate exchanges or adds
    // both pairs.
    for (int i = 1; i <= s.n; ++i)
      rhsQuad[i] = static_cast<Quad>(rhs[i]);
  } else {
    for (int i = 1; i <= s.n; ++i)
      rhsQuad[i] = static_cast<Quad>(rhs[i]) + rhsQuad[i];
    circuit->solver->solveQuad(circuit->matrix, rhsQuad, rhsQuad, dcMode);
    // The node-value guard reads the Real80 vector, so it has to follow the binary128 result.
    for (int i = 1; i <= s.n; ++i)
      rhs[i] = static_cast<Real80>(rhsQuad[i]);
  }
  // Ground is held at zero in both vectors, since the exchange can make either one the solution.
  rhs[0] = circuit->solution[0] = 0;
  if (circuit->precisionMode == PrecisionQuad)
    rhsQuad[0] = circuit->solutionQuad[0] = 0;
  return solved ? OK : reportSolverFailure(circuit, E_SINGULAR);
}

// The first iteration never converges; a device that limited during the load
// makes the node test unnecessary.
int decideConvergence(Circuit* circuit, int iterations, LoadMode& loadMode, NewtonControl& control) {
  CircuitStatistics& statistics = *circuit->statistics;
  // Only equality counts as final; NIiterationStep has already turned away a count beyond the
  // limit.
  const bool final = iterations == control.maxIterations;
  const bool quad = circuit->precisionMode == PrecisionQuad;
  // At least two iterations are therefore needed. With maxIterations 1 the first is also the final
  // one, and the step returns E_ITERLIM.
  if (iterations == 1) {
    circuit->nonConvergedCount = 1;
  } else if (circuit->nonConvergedCount != 0) {
    // The load has already decided against this iterate. The test runs only to fill the history,
    // and its result is not used.
    if (CKTconvReportEnabled(circuit)) {
      NIconvergenceTest(circuit, final, loadMode, statistics.totalIterations, quad);
      if (final)
        NIrecordFinalIteration(circuit, statistics.totalIterations, 0);
    }
  } else {
    const int notConverged = NIconvergenceTest(circuit, final, loadMode, statistics.totalIterations, quad);
    // A failure counted while the test ran weighs as much as its return value, and the count is
    // reduced to 0 or 1.
    circuit->nonConvergedCount = notConverged || circuit->nonConvergedCount != 0 ? 1 : 0;
  }
  IterationData& data = *CKTlocalData<IterationData>(circuit);
  // The dump object exists only once a dump has been made. At convergence the CSV form gets one
  // more set of elements, while the text form gets a single line.
  if (data.matrixDump && data.matrixDump->file() && circuit->nonConvergedCount == 0) {
    if (!circuit->optionBlock->writeMatrixFile || !*circuit->optionBlock->writeMatrixFile)
      NIdumpMatrix(circuit, data);
    else
      std::fputs("ITERATION CONVERGED\n", data.matrixDump->file());
  }
  if (circuit->nonConvergedCount >= 1 && final)
    return E_ITERLIM;
  return OK;
}

} // namespace

int NIiterationStep(Circuit* circuit, int& iterations, LoadMode& loadMode, NewtonControl& control,
                    FactoredCells& initialCells) {
  // Taken before loadAndFactor raises `iterations`, since the choice of precision depends on the
  // count at entry.
  const StepSettings s = stepSettings(circuit, iterations);
  MatrixEventHandler events(circuit);
  bool dcMode = false;
  int result = loadAndFactor(circuit, iterations, loadMode, control, s, &dcMode, initialCells);
  if (result != OK)
    return result;

  const double started = NIelapsedSeconds(s.timed);
  result = solveInPlace(circuit, s, dcMode);
  if (s.timed)
    circuit->statistics->solveTime += NIelapsedSeconds(true) - started;
  if (result != OK)
    return result;
  // A retry can carry the count past the limit. With a limit of 10, a step entered at 9 may leave
  // loadAndFactor with 11; it then fails here without a convergence test.
  if (iterations > control.maxIterations)
    return E_ITERLIM;
  return decideConvergence(circuit, iterations, loadMode, control);
}
