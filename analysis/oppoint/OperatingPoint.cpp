// The DC operating point: the first Newton solve and the fallback sequence.
#include "analysis/oppoint/OperatingPoint.h"

#include <string_view>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/LoadMode.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/TransientJobAccess.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/oppoint/GminStepping.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/oppoint/PseudoTransient.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/oppoint/SourceStepping.h"
#include "devices/load/AcceptancePasses.h"

namespace {

// Solves for the DC operating point with one Newton attempt, then works through a '|'-separated
// list of fallback stages while the result code allows it. A single result code carries the
// control flow: firstAttempt produces it, runSequence hands it from stage to stage, and
// runOperatingPoint translates it for the caller at the end. One LoadMode object is shared by the
// first attempt and the stages, so a change made in one is seen by the next. The circuit's
// dcopStrategy names the stage under way and goes back to StageNone before the final event is
// logged.
constexpr int kNothingTried = -1;
constexpr int kEventOperatingPointComplete = 2;
constexpr int kEventOperatingPointFailed = 3;

enum DcopStage : int { StageNone = 0, StageFirstAttempt = 1, StageGmin = 2, StageSource = 3, StagePseudoTransient = 4 };

// The plain solve from junction initialisation (or the caller's init mode).
int firstAttempt(Circuit* circuit, Simulation* simulation, LoadMode& loadMode, NewtonControl& control,
                 int* lastRunIterations) {
  const bool uic = CKTisUicTransient(circuit);
  // Any init mode but junction initialisation gets a single solve, with no stage mark, node limit
  // handling or second solve.
  if (loadMode.initMode != 2)
    return NIiterate(circuit, loadMode, control, lastRunIterations);
  // The skipped attempt returns a code that endsSequence does not stop on, so the fallback stages
  // still run. A transient that uses initial conditions makes the solve regardless of the option.
  if (circuit->optionBlock->noOpIter && !uic)
    return kNothingTried;
  circuit->dcopStrategy = StageFirstAttempt;
  statusInterfaceOf(simulation)->setDcopMode("JI-Iteration");
  control.stripOnNodeLimit = true;
  int result = NIiterate(circuit, loadMode, control, lastRunIterations);
  if (result == E_NODELIMIT) {
    // Only a device load gives this code; the Newton iteration reports its own
    // breach as an iteration-limit failure.
    CKTwriteError(circuit, "Node voltage limit exceeded");
    // ER_GENERAL is one of the codes that end the sequence, so a breached node limit fails the
    // operating point without trying a fallback stage.
    result = ER_GENERAL;
  }
  // The junction start must be confirmed by a second solve in normal mode with initFix off. That
  // solve's code replaces the first one, so a failure here still leads to the fallback stages.
  if (result == OK && !uic) {
    loadMode.initMode = 1;
    loadMode.initFix = false;
    result = NIiterate(circuit, loadMode, control, lastRunIterations);
  }
  return result;
}

// Codes not listed here, such as E_ITERLIM or E_SOURCENOCONV, let the next entry of the sequence
// run.
bool endsSequence(int result) {
  return result == OK || result == E_USERABORT || result == E_SINGULAR || result == ER_GENERAL;
}

// An entry that does no work returns the incoming result, so the code of the last real attempt
// survives it. "GMIN" means the diagonal variant and "JUNCGMIN" the junction one; both are marked
// as StageGmin.
int runStage(std::string_view entry, Circuit* circuit, RunContext* context, Simulation* simulation,
             LoadMode& loadMode, int maxIterations, int result) {
  if (sp_EqualNoCase(entry, "GMIN")) {
    circuit->dcopStrategy = StageGmin;
    return runDiagGminStepping(circuit, simulation, &loadMode, maxIterations);
  }
  if (sp_EqualNoCase(entry, "JUNCGMIN")) {
    circuit->dcopStrategy = StageGmin;
    return runJuncGminStepping(circuit, simulation, &loadMode, maxIterations);
  }
  if (sp_EqualNoCase(entry, "SOURCE")) {
    circuit->dcopStrategy = StageSource;
    return runSourceStepping(circuit, simulation, &loadMode, maxIterations);
  }
  if (sp_EqualNoCase(entry, "PTA")) {
    circuit->dcopStrategy = StagePseudoTransient;
    // Skipped until the transient analysis provides its time loop.
    return CKTpseudoTransientAvailable() ? runPseudoTransient(circuit, context, simulation, &loadMode, maxIterations)
                                         : result;
  }
  if (!sp_EqualNoCase(entry, "none"))
    CKTwriteWarning(circuit, "Unrecognised DCOP method '%s' in DCOPSEQUENCE option", std::string(entry));
  return result;
}

// With "SOURCE|GMIN|PTA" the bar is found at 6, "SOURCE" runs and "GMIN|PTA" remains. The last
// entry has no bar, so it is taken whole and the rest becomes empty. The entries are views into
// `sequence`, which must outlive the loop.
int runSequence(const YString& sequence, Circuit* circuit, RunContext* context, Simulation* simulation,
                LoadMode& loadMode, int maxIterations, int result) {
  std::string_view rest = sequence.view();
  while (!rest.empty() && !endsSequence(result)) {
    const std::size_t bar = rest.find('|');
    result = runStage(rest.substr(0, bar), circuit, context, simulation, loadMode, maxIterations, result);
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return result;
}

bool defaultSequence(const Circuit* circuit) {
  const char* option = circuit->optionBlock->dcopSequence;
  return sp_EqualNoCase(option ? option : "", "default");
}

// Both default lists end in PTA, as the validation requires; they differ only in the leading
// junction GMIN stage.
YString sequenceText(Circuit* circuit) {
  if (defaultSequence(circuit))
    return CKTuseJunctionGmin(circuit) ? "JUNCGMIN|SOURCE|GMIN|PTA" : "SOURCE|GMIN|PTA";
  const char* option = circuit->optionBlock->dcopSequence;
  return YString(option ? option : "");
}

} // namespace

int runOperatingPoint(Circuit* circuit, RunContext* context, Simulation* simulation, int mode, int maxIterations,
                      int initMode, bool extraIteration) {
  CircuitStatistics& statistics = *circuit->statistics;
  SimulatorStatusInterface* status = statusInterfaceOf(simulation);
  const int startIterations = statistics.totalIterations;
  LoadMode loadMode(mode, initMode);
  NewtonControl control(maxIterations);
  control.extraIteration = extraIteration;

  int lastRunIterations = 0;
  int result = firstAttempt(circuit, simulation, loadMode, control, &lastRunIterations);
  // Taken before any stage runs, so the difference covers the first attempt alone.
  statistics.firstAttemptIterations += statistics.totalIterations - startIterations;

  // A singular matrix after more than one junction-start iteration may still
  // yield to the strategies.
  if (result == E_SINGULAR && !(initMode == 2 && lastRunIterations <= 1))
    result = E_ITERLIM;
  // A converged first attempt runs no stage, and both default sequences are
  // valid: the sequence is formed (and checked) only when it may matter.
  if (!(result == OK && defaultSequence(circuit))) {
    // A converged attempt with a sequence of the user's own also gets here: the text is still
    // checked and can fail the run, but runSequence then starts no stage.
    const YString sequence = sequenceText(circuit);
    if (!CKTvalidateDcopSequence(sequence)) {
      CKTwriteError(circuit, "Invalid dcopSequence option value. If PTA is present, it must be the last entry");
      return ER_GENERAL;
    }
    result = runSequence(sequence, circuit, context, simulation, loadMode, maxIterations, result);
  }

  // The internal code is left only when the first attempt was skipped and no entry replaced it; it
  // must not reach the caller.
  if (result == kNothingTried) {
    CKTwriteError(circuit, "No DC operating point analysis specified");
    result = ER_GENERAL;
  } else if (result == E_SINGULAR) {
    CKTreportSingularNode(circuit);
    result = ER_SINGULAR;
  }
  circuit->dcopStrategy = StageNone;
  if (result == OK) {
    logSimEvent(circuit, kEventOperatingPointComplete, true, YString());
    status->setDcopMode("Done");
    // The code from accepting the point becomes the final result, so a converged solve can still
    // return an error.
    result = CKTacceptOp(circuit, true);
  } else {
    logSimEvent(circuit, kEventOperatingPointFailed, true, YString());
    status->setDcopMode("Failed");
  }
  return result == E_ITERLIM ? E_DCNOCONV : result;
}
