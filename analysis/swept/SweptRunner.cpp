// The swept-analysis runner: the inner sweep, made before the circuit's set-up
// or at the first step and restarted at later ones; the point loop with the
// operating point, result groups and divisions, device acceptance, pauses and
// aborts, and the per-point solve and output.
#include "analysis/swept/SweptRunner.h"

#include <mutex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/DoJob.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/job/JobParameterPasses.h"
#include "analysis/reports/OpReport.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/multistep/Snapshots.h"
#include "analysis/multistep/SweepGroups.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/swept/SweepOperatingPoint.h"
#include "analysis/job/DoJobState.h"
#include "analysis/job/TemperaturePass.h"
#include "analysis/reports/ParameterLog.h"
#include "loadservices/LoadMode.h"
#include "devices/load/AcceptancePasses.h"
#include "devices/load/LoadPass.h"

namespace {

std::mutex& finalStepLock() {
  static std::mutex lock;
  return lock;
}

YRef<SweepIterator> newSweepIterator(Circuit* circuit, RunContext* context, JOB* job) {
  YRef<SweepIterator> made = CKTcreateSweepIterator(circuit, context, job, 0);
  made->prepare(circuit, context, job);
  return made;
}

int makeSweepIterator(Circuit* circuit, RunContext* context, DCSweepState& state) {
  if (state.madeBeforeSetup) {
    state.iterator = state.madeBeforeSetup;
    state.madeBeforeSetup.release();
  } else {
    state.iterator = newSweepIterator(circuit, context, circuit->currentJob);
  }
  return state.iterator->status;
}

// The sweeps whose points reach device parameters through the parameter
// layer, or the temperature, on which set-up decides. The others (a device's
// own value, such as a source's, the frequency, repeats, scripts, snapshots)
// are made at the first step.
bool reachesSetup(int sweepType) {
  return sweepType == SweepTypeParam || sweepType == SweepTypeModel || sweepType == SweepTypeTemp;
}

int prepareSweep(Circuit* circuit, RunContext* context, SweptAnalysis* analysis, DCSweepState& state) {
  int result = OK;
  if (state.firstStep) {
    result = analysis->prepare(circuit);
    if (result == OK)
      result = makeSweepIterator(circuit, context, state);
  } else {
    state.iterator->restart(circuit, context);
  }
  if (result == OK) {
    circuit->resetTime();
    circuit->integOrder = 1;
  }
  return result;
}

int solveAndOutputPoint(Circuit* circuit, RunContext* context, SweptAnalysis* analysis, SweepIterator& inner,
                        const YString& stepText, bool operatingPointChanged, bool writeOpInfo) {
  auto* job = static_cast<SWEEPan*>(circuit->currentJob);
  int status = OK;
  if (writeOpInfo)
    status = CKTwriteOpInfo(circuit, context, stepText.c_str(), false);
  else if (analysis->isSmallSignal() && (operatingPointChanged || job->updateFreq))
    // The devices take their small-signal values at the new operating point.
    status = loadCircuit(circuit, -1, false, LoadMode(1, 3));
  else
    inner.updateTarget(circuit);
  if (status == OK)
    status = analysis->solvePoint(circuit);
  if (status != OK)
    return status;
  return analysis->outputPoint(circuit, job, inner.getDisplayValue(circuit), inner.isLastPoint());
}

// The DC operating point of the first point of an inner sweep, written into a
// group of its own (single runs) or as a division of the run's common group.
void writeStepOperatingPoint(Circuit* circuit, JobRunRecord* run, DCSweepState& state, YString* dcOpGroupName) {
  RunContext* context = run->runContext;
  if (!run->multiStep) {
    writeDcOpGroup(circuit, run->simulation, dcOpGroupName, context);
    return;
  }
  const DivisionData division = run->iterator->getDivisionData(circuit, context);
  if (state.firstStep) {
    state.dcOpOutput = std::make_shared<LazyRunDesc>(context && context->local);
    openDcOpGroup(circuit, run->simulation, dcOpGroupName, &division, state.dcOpOutput->get(), context);
  } else if (state.dcOpOutput) {
    outputAddDivision(circuit, state.dcOpOutput->get(), &division);
  }
  if (state.dcOpOutput)
    CKTdumpRealPoint(circuit, 0.0, state.dcOpOutput->get(), AnalysisDCOP, false, false);
}

int runSweepPoints(Circuit* circuit, JobRunRecord* run, SweptAnalysis* analysis) {
  auto* job = static_cast<SWEEPan*>(circuit->currentJob);
  DCSweepState& state = *CKTlocalData<DCSweepState>(circuit);
  SweepIterator& inner = *state.iterator;
  SweepIterator& outer = *run->iterator;
  RunContext* context = run->runContext;
  const OptionBlock& options = *circuit->optionBlock;
  SimulatorStatusInterface* status = statusInterfaceOf(run->simulation);
  const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex);
  const char* description = descriptor ? descriptor->description : "";

  int result = OK;
  bool operatingPointChanged = inner.altersBias || inner.isAtStartPoint();
  const bool noContextGroup = !context || context->groupName().isEmpty();
  const bool wantDcOpGroup = noContextGroup && analysis->isSmallSignal() &&
                             ((!run->multiStep && state.firstStep) || outer.writeDcop);
  bool writeOpInfo = inner.isAtStartPoint() && noContextGroup && options.opInfo;
  YString dcOpGroupName;
  // A restored snapshot stands for the operating point only while nothing
  // else moves the bias. A run of one step has no outer sweep to do so.
  const bool outerMovesBias = outer.isMultiStep() && outer.altersBias;
  const bool fromSnapshot = inner.isSnapshot() || outer.isSnapshot();
  if ((inner.isSnapshot() && outerMovesBias) || (outer.isSnapshot() && inner.altersBias)) {
    CKTwriteError(circuit, "Illegal snapshot usage.\nSnapshot initialisation may only be applied to sweeps\nor "
                           "multi step runs that do not alter the DC bias point");
    result = ER_GENERAL;
  }

  // Between the points of these sweeps device parameters move only through
  // the parameter layer, so the temperature pass may leave out the types it
  // has not touched; statistical, script and other steps redo it whole.
  const bool parametersTracked = inner.sweepType == SweepTypeParam || inner.sweepType == SweepTypeDevice ||
                                 inner.sweepType == SweepTypeModel || inner.sweepType == SweepTypeTemp ||
                                 inner.sweepType == SweepTypeFreq;
  TemperaturePassInputs lastTemperaturePass;
  while (result == OK && !inner.isFinished()) {
    bool paused = false;
    bool finishSweep = false;
    bool finishAnalysis = false;
    status->setProgress(inner.getValue(), -1.0, 0.0);
    if (job->sweepType != SweepTypeFreq || job->updateFreq) {
      result = CKTevaluateStepParameters(circuit, context, state.iterator);
      if (result == OK)
        result = parametersTracked ? CKTtemperatureSince(circuit, &lastTemperaturePass) : CKTtemperature(circuit);
      if ((inner.isMonteCarlo() && inner.logMonteCarlo) || inner.isWorstCase())
        CKTparamLogStep(circuit, context, &inner, CKTlocalData<DoJobState>(circuit)->seeds.current());
    }
    if (operatingPointChanged && result == OK && fromSnapshot) {
      SweepIterator& snapshots = inner.isSnapshot() ? inner : outer;
      result = CKTrestoreSnapshot(circuit, static_cast<int>(snapshots.getValue()), context);
    } else if (operatingPointChanged && result == OK) {
      const double x = inner.getValue();
      if (!inner.isAtStartPoint()) {
        result = CKTopContinue(circuit, context, run->simulation, x, inner.getStepSize());
      } else {
        result = CKTopAtSweepStart(circuit, context, run->simulation, run->savedState, x);
        if (result == OK && wantDcOpGroup)
          writeStepOperatingPoint(circuit, run, state, &dcOpGroupName);
        YString label;
        sweepLabel(*job, circuit, &label, nullptr);
        status->beginAnalysisTimed(description, label.c_str(), job->stop);
        CKTinitStepHistory(circuit, inner.getStepSize());
      }
      if (result == OK) {
        result = CKTacceptOp(circuit, false);
        paused = result == E_PAUSE;
        finishSweep = result == E_FINISH;
        finishAnalysis = result == E_FINISH_ANAL;
        if (paused || finishSweep || finishAnalysis)
          result = OK;
      }
    }
    if (result == OK && inner.isAtStartPoint()) {
      const DivisionData division = outer.getDivisionData(circuit, context);
      if (!outer.isAtStartPoint())
        outputAddDivision(circuit, job->runDesc, &division);
      else
        result = openResultGroup(circuit, run->simulation, analysis, dcOpGroupName, division,
                                 !outer.singleStep && outer.sweepType != SweepTypeMonteCarlo &&
                                     outer.sweepType != SweepTypeSensitivity && outer.sweepType != SweepTypeRepeat,
                                 outer.getRunKind(), run->runDesc, context);
    }
    if (result == OK)
      result = solveAndOutputPoint(circuit, context, analysis, inner, run->text, operatingPointChanged, writeOpInfo);
    writeOpInfo = false;
    inner.advance(circuit, context, false);
    operatingPointChanged = inner.altersBias || inner.isAtStartPoint();
    if (paused) {
      outputUpdateProbes(job->runDesc, circuit);
      // A failure of the same point is kept: the pause only stops a sound run.
      if (result == OK)
        result = E_PAUSE;
    } else if (finishAnalysis) {
      inner.truncate();
      if (result == OK)
        result = E_FINISH_ANAL;
    } else if (finishSweep) {
      inner.truncate();
    } else if (result == OK) {
      result = stopPoll(job->runDesc, run->simulation, 1, 0.0);
    }
  }
  return result == E_FINISH ? OK : result;
}

} // namespace

DCSweepState::DCSweepState(Circuit*) : iterator(new NoSweepSweepIterator) {}

bool DCSweepState::onJobPhase(Circuit*, JOB*, int phase, MessageHandler*) {
  if (phase == 0) {
    firstStep = true;
    madeBeforeSetup.release();
  }
  return true;
}

int CKTmakeInnerSweepBeforeSetup(Circuit* circuit, RunContext* context) {
  auto* job = dynamic_cast<SWEEPan*>(circuit->currentJob);
  if (!job || !reachesSetup(job->sweepType))
    return OK;
  DCSweepState& state = *CKTlocalData<DCSweepState>(circuit);
  state.madeBeforeSetup = newSweepIterator(circuit, context, job);
  return state.madeBeforeSetup->status;
}

int runSweptAnalysis(Circuit* circuit, JobRunRecord* run, SweptAnalysis* analysis) {
  DCSweepState& state = *CKTlocalData<DCSweepState>(circuit);
  if (run->newPoint) {
    if (const int result = prepareSweep(circuit, run->runContext, analysis, state))
      return result;
    // The analysis's own statistical runs keep their parameter log as the job driver's do.
    SweepIterator& own = *state.iterator;
    if ((own.isMonteCarlo() && own.logMonteCarlo) || own.isSensitivity() || own.isWorstCase())
      CKTparamLogBegin(circuit, run->runContext, &own);
  }
  const int result = runSweepPoints(circuit, run, analysis);
  if (result != E_PAUSE && run->iterator->isOptimiser())
    outputEndGroup(circuit->currentJob->runDesc, run->simulation, run->runContext);
  return result;
}

void CKTfinishSweptJob(Circuit* circuit, JobRunRecord* run, int, const AnalysisDescriptor*) {
  DCSweepState& state = *CKTlocalData<DCSweepState>(circuit);
  state.iterator->writeAnalysisDataFile(circuit, run->runContext);
  // The operating points of the outer steps, one division each, end with the job.
  if (state.dcOpOutput) {
    outputEndGroup(state.dcOpOutput->get(), run->simulation, run->runContext);
    state.dcOpOutput.reset();
  }
  outputEndGroup(circuit->currentJob->runDesc, run->simulation, run->runContext);
}

bool CKTsweptJobIsOnLastPoint(Circuit* circuit, const SWEEPan* job) {
  std::lock_guard<std::mutex> hold(finalStepLock());
  if (!circuit || circuit->currentJob != job)
    return false;
  DCSweepState* state = CKTexistingLocalData<DCSweepState>(circuit);
  return state && state->iterator && state->iterator->isLastPoint();
}

bool CKTgetSweepPointValue(Circuit* circuit, double* value) {
  *value = 0.0;
  DCSweepState* state = circuit ? CKTexistingLocalData<DCSweepState>(circuit) : nullptr;
  if (!state || !state->iterator)
    return false;
  *value = state->iterator->getValue();
  return true;
}
