// The pseudo-transient operating point: the transient stretches, the DC solve
// after each, the doubling of the stop time, and the circuit put back into a
// DC state with the solution found.
#include "analysis/oppoint/PseudoTransient.h"

#include <algorithm>
#include <array>

#include "kernel/AnalysisJob.h"
#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitOptions.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/solver/SparseSolver.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/JobResultGroup.h"
#include "analysis/newton/MatrixFlags.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/oppoint/PtaSavedState.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "loadservices/LoadMode.h"
#include "loadservices/ShuntOptions.h"
#include "loadservices/SimEventLog.h"
#include "devices/batch/ShuntElements.h"
#include "devices/load/AuxiliaryLoads.h"
#include "platform/support/YString.h"

namespace {

constexpr int kEventPseudoTransientStarted = 6;
constexpr int kEventPtaFailed = 14;
constexpr int kEventPtaDcStart = 28;
constexpr int kEventPtaDcEnd = 29;
constexpr double kMinMaxStep = 500.0;
// The stop time doubles after every failed DC solve. Without an iteration
// budget (option ptaMaxIters 0 or less) nothing else would end a run whose
// transient keeps succeeding while its DC solves keep failing: after this
// many doublings the method gives up as at its iteration limit.
constexpr int kMaxStopTimeDoublings = 40;

PseudoTransientSteps stepsFromOptions(const OptionBlock& options) {
  PseudoTransientSteps steps;
  steps.floorStep = options.ptaDelmin;
  steps.tstop = options.ptaRampTime;
  steps.tstep = 1.0;
  steps.maxStep = kMinMaxStep;
  const char* method = options.ptaIntegMethod ? options.ptaIntegMethod : "";
  if (sp_EqualNoCase(method, "trap")) {
    steps.method = 1;
    steps.maxOrder = 2;
  } else if (sp_EqualNoCase(method, "gear")) {
    steps.method = 2;
    steps.maxOrder = 2;
  } else {
    steps.method = 1;
    steps.maxOrder = 1;
  }
  steps.minStep = std::max(10.0 * steps.floorStep, options.ptaMinBreak);
  return steps;
}

// A plain DC solve at time 0 from the transient's state, outside the
// pseudo-transient state; the transient's time comes back afterwards.
int dcIteration(Circuit* circuit, bool initFix) {
  const OptionBlock& options = *circuit->optionBlock;
  NewtonControl control(options.ptaDCIters);
  control.extraIteration = !options.qpTestMode;
  LoadMode loadMode(1, 1);
  loadMode.initFix = initFix;
  circuit->saveTime();
  circuit->resetTime();
  circuit->inPseudoTransient = false;
  logSimEvent(circuit, kEventPtaDcStart, true, YString());
  const int result = NIiterate(circuit, loadMode, control, nullptr);
  logSimEvent(circuit, kEventPtaDcEnd, true, YString());
  circuit->inPseudoTransient = true;
  circuit->restoreTime();
  return result;
}

// The transient figures that the method's own time loop changed go back to
// their values from before; its Newton iterations count as the method's.
void restoreStatistics(CircuitStatistics& statistics, const CircuitStatistics& before, int startIterations) {
  statistics.transientIterations = before.transientIterations;
  statistics.transientPoints = before.transientPoints;
  statistics.acceptedPoints = before.acceptedPoints;
  statistics.rejectedPoints = before.rejectedPoints;
  statistics.transientTime = before.transientTime;
  statistics.transientFactorTime = before.transientFactorTime;
  statistics.transientSolveTime = before.transientSolveTime;
  statistics.ptaIterations += statistics.totalIterations - startIterations;
}

int reportFailure(Circuit* circuit, int code) {
  YString text;
  int result = code;
  switch (code) {
  case E_ITERLIM:
    text = "Iteration limit reached";
    result = E_PTAITERLIMIT;
    break;
  case E_TRANNOCONV:
    text = "Transient convergence failed";
    result = E_PTANOCONV;
    break;
  case E_SINGULAR: {
    int row = 0;
    int column = 0;
    circuit->solver->getSingularRowCol(circuit->matrix, &row, &column);
    CKTnode* node = nullptr;
    text = "Singular matrix, node:";
    if (CKTfindNodeByNumber(circuit, &node, row) == OK && node && node->name)
      text += node->name;
    break;
  }
  case E_USERABORT:
    text = "User aborted";
    break;
  case E_FINISH:
  case E_FINISH_ANAL:
    text = "Device aborted";
    break;
  default:
    text = YString("Other, code=").concat(YString(code).view());
    result = E_DCNOCONV;
    break;
  }
  logSimEvent(circuit, kEventPtaFailed, false, text);
  return result;
}

// The transient stretches and DC solves until one DC solve converges.
int runStretches(Circuit* circuit, RunContext* context, Simulation* simulation, PseudoTransientTimeLoop& loop,
                 PseudoTransientSteps& steps, PtaSavedState& saved) {
  const OptionBlock& options = *circuit->optionBlock;
  CircuitStatistics& statistics = *circuit->statistics;
  const bool budgeted = options.ptaMaxIters >= 1;
  int budget = options.ptaMaxIters;
  bool firstPass = true;
  bool firstCall = true;
  for (int doublings = 0;; ++doublings) {
    CKTusePtaTolerances(circuit);
    steps.initFix = firstPass;
    const int before = statistics.totalIterations;
    int result = loop.run(circuit, context, simulation, steps, firstCall, budget);
    firstCall = false;
    if (budgeted)
      budget -= statistics.totalIterations - before;
    if (result != OK)
      return result;
    saved.saveSolution();
    saved.saveState0();
    CKTrestoreTolerances(circuit);
    if (circuit->solver->reorderAfterFailure(circuit->matrix))
      circuit->matrixFlags |= kReorderRequested;

    result = dcIteration(circuit, firstPass);
    if (result == OK && firstPass) {
      circuit->pseudoTransientStart = circuit->time;
      firstPass = false;
      result = dcIteration(circuit, false);
    }
    if (result != E_SINGULAR && result != E_ITERLIM)
      return result;

    saved.restoreSolution();
    saved.restoreState0();
    steps.tstop *= 2.0;
    steps.maxStep = std::max(kMinMaxStep, steps.tstop);
    if (result == E_ITERLIM && options.ptaAcceptAt > 0.0 && circuit->time > options.ptaAcceptAt)
      return OK;
    // A used-up budget would read as no budget at the next call.
    if ((budgeted && budget <= 0) || doublings + 1 >= kMaxStopTimeDoublings)
      return E_ITERLIM;
  }
}

} // namespace

bool CKTpseudoTransientAvailable() {
  const PseudoTransientTimeLoopMaker* maker = InstalledTable<PseudoTransientTimeLoopMaker>::get();
  return maker && maker->make;
}

int runPseudoTransient(Circuit* circuit, RunContext* context, Simulation* simulation, LoadMode*, int) {
  if (!CKTpseudoTransientAvailable())
    return E_DCNOCONV;
  std::unique_ptr<PseudoTransientTimeLoop> loop = InstalledTable<PseudoTransientTimeLoopMaker>::get()->make(circuit);
  CircuitStatistics& statistics = *circuit->statistics;
  const CircuitStatistics statisticsBefore = statistics;
  PtaSavedState saved(circuit);
  saved.saveStates();
  logSimEvent(circuit, kEventPseudoTransientStarted, true, YString());
  std::array<double, sizeof(Circuit::previousSteps) / sizeof(double)> stepHistory{};
  std::copy_n(circuit->previousSteps, stepHistory.size(), stepHistory.begin());

  CKTresetCircuit(circuit);
  CKTapplyPtaConfig(circuit);
  const OptionBlock& options = *circuit->optionBlock;
  PseudoTransientSteps steps = stepsFromOptions(options);
  circuit->inPseudoTransient = true;
  circuit->ptaStarted = true;
  JOB* realJob = circuit->currentJob;
  circuit->currentJob = loop->job();
  // The method's points go to a result group of its own, or nowhere.
  LazyRunDesc ownRunDesc(context && context->local);
  if (options.ptaOutputVecs) {
    const ResultGroupShape shape{{4, 4, 4}, {false, false, true}, 4, "Time"};
    CKTopenJobGroup(circuit, context, simulation, ownRunDesc.get(), shape);
  }

  ShuntOptions shunts;
  CKTaddShuntCapacitors(circuit, options.ptaNodeVal, &shunts);
  const int startIterations = statistics.totalIterations;
  statusInterfaceOf(simulation)->setDcopMode("Pseudo Transient");

  int result = runStretches(circuit, context, simulation, *loop, steps, saved);

  restoreStatistics(statistics, statisticsBefore, startIterations);
  CKTrestoreTolerances(circuit);
  CKTremoveShuntCapacitors(circuit);
  circuit->inPseudoTransient = false;
  if (options.ptaOutputVecs) {
    outputEndGroup(loop->job()->runDesc, simulation, context);
    loop->job()->runDesc = nullptr;
  }
  circuit->currentJob = realJob;
  if (result != OK)
    return reportFailure(circuit, result);

  saved.saveSolution();
  saved.growStates();
  saved.saveState0();
  saved.keepState0AsFirst();
  CKTresetCircuit(circuit);
  CKTresetHistory(circuit, true);
  saved.restoreStates();
  saved.restoreSolution();
  std::copy(stepHistory.begin(), stepHistory.end(), circuit->previousSteps);
  return OK;
}
