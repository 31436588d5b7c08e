// The point loop of a job: per-point preparation, the analysis run, the
// decision to stop or go on after a failure, and the step to the next point.
#include <new>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CktErrorList.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/MonteCarloGenerator.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SavedSolutionState.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/RealTimeNoiseGenerator.h"
#include "loadservices/SimEventLog.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/reports/ConvergenceReports.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/DoJobState.h"
#include "analysis/job/JobParameterPasses.h"
#include "analysis/reports/ParameterLog.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "analysis/job/TemperaturePass.h"
#include "devices/load/AuxiliaryLoads.h"
#include "platform/support/MemoryException.h"
#include "platform/support/QzException.h"
#include "platform/support/Random.h"

namespace {

// For the status display and the failure warning; `step->text` follows the numdgt option instead.
constexpr int kStepDigits = 12;

// A nonzero rtnSeed gives each point the same noise sequence, and it wins over rtnReseed, which
// draws a fresh seed for each point. With neither, the seed is the point's index plus one, so
// index 0 uses seed 1 and a repeated run gets the same seeds.
void seedRealTimeNoise(const OptionBlock& options, SweepIterator& iterator) {
  if (options.rtnSeed != 0)
    CKTseedRealTimeNoise(options.rtnSeed);
  else if (options.rtnReseed)
    CKTseedRealTimeNoise(static_cast<int>(sp_SecureRandom32()));
  else
    CKTseedRealTimeNoise(iterator.getIndex() + 1);
}

struct PointPreparation {
  int result;
  bool endLoop; // the step's parameters failed: the job ends at once
};

// Everything a new point needs before its analysis runs.
PointPreparation preparePoint(Circuit* circuit, YRef<SweepIterator>& iterator, JobRunRecord* step,
                              RunContext* context, SeedList* seeds, const AnalysisDescriptor* descriptor,
                              SimulatorStatusInterface* status) {
  seedRealTimeNoise(*circuit->optionBlock, *iterator);
  logSimEvent(circuit, EventJobStarted, true, YString());
  int result = OK;
  if (iterator->isMultiStep()) {
    // The step's parameters come before the temperature pass, which calculates from them. The
    // status is set even when they fail, so that it names the step concerned.
    result = CKTevaluateStepParameters(circuit, context, iterator);
    status->setGroupLabelKind(true);
    status->setStep(iterator->describeStep(circuit, context, kStepDigits));
  }
  // Only this failure ends the loop outright. Those further down return their code with endLoop
  // false, and the loop then decides whether the run can go on.
  if (result != OK)
    return {result, true};
  result = CKTtemperature(circuit);
  if (result == OK && !runLocalDataPhase(circuit, circuit->currentJob, 2, nullptr))
    result = ER_GENERAL;
  // Not tied to `result`, so a step whose temperature pass failed is logged as well. A Monte Carlo
  // step needs logMonteCarlo for this, a worst-case step does not.
  if ((iterator->isMonteCarlo() && iterator->logMonteCarlo) || iterator->isWorstCase())
    CKTparamLogStep(circuit, context, iterator.get(), seeds->current());
  // From here each stage runs only while the earlier ones succeeded, so the first failing code is
  // the one returned.
  if (result == OK && descriptor->prepare)
    result = descriptor->prepare(circuit, step, circuit->currentJob->analysisIndex, descriptor);
  if (result == OK && !CKTextSimBeginSweepPoint(circuit, iterator->isAtStartPoint(), descriptor->jobType))
    result = ER_GENERAL;
  if (result == OK)
    result = CKTresetHistory(circuit, false);
  // A stage can report an error and still return OK; the error list catches that before the
  // analysis starts.
  if (result == OK && CKThasErrors(circuit))
    result = ER_GENERAL;
  return {result, false};
}

// The analysis run; its exceptions become messages and 34.
int runAnalysis(Circuit* circuit, JobRunRecord* step, const AnalysisDescriptor* descriptor) {
  const char* analysis = descriptor->description;
  try {
    return descriptor->run(circuit, step);
  } catch (const MemoryException&) {
    CKTwriteError(circuit, "Memory allocation failure during %s analysis", analysis);
  } catch (const std::bad_alloc&) {
    CKTwriteError(circuit, "Memory allocation failure during %s analysis", analysis);
  } catch (const QuorvaneException& fault) {
    CKTwriteError(circuit, "%s\nException occurred during %s analysis", fault.message(), analysis);
  } catch (const QzException& fault) {
    CKTwriteError(circuit, "%s occurred during %s analysis\nmsg: %s", fault.name(), analysis, fault.what());
  }
  // Reached only from the handlers above. An exception of another type passes on to the caller.
  return ER_GENERAL;
}

// A convergence failure of a later Monte Carlo step, or of a sensitivity
// step, lets the run go on with the next step.
bool continuesAfterFailure(int result, SweepIterator& iterator) {
  // The first Monte Carlo point is excluded, so its convergence failure ends the run, while a
  // sensitivity run goes on from its first point too. Failures other than convergence are never
  // passed over.
  return result != OK && isConvergenceErrorCode(result) &&
         ((iterator.isMonteCarlo() && !iterator.isAtStartPoint()) || iterator.isSensitivity());
}

} // namespace

// `*result` is both input and output: a code other than OK on entry skips the loop, but the
// descriptor's finish still runs unless that code is E_PAUSE. While `step->newPoint` is false the
// current point is not prepared again and its analysis is run directly.
void runSweepLoop(Circuit* circuit, YRef<SweepIterator> iterator, int* result, JobRunRecord* step,
                  RunContext* context, SeedList* seeds) {
  const AnalysisDescriptor* descriptor = analysisDescriptor(circuit->currentJob->analysisIndex);
  SimulatorStatusInterface* status = statusInterfaceOf(step->simulation);
  const OptionBlock& options = *circuit->optionBlock;
  bool stop = false;
  while (*result == OK && !iterator->isFinished() && !stop) {
    // Set before the preparation, since the descriptor's prepare and run both receive `step`.
    step->biasUnchanged = !iterator->altersBias;
    step->multiStep = iterator->isMultiStep();
    step->text = iterator->describeStep(circuit, context, options.numdgt);
    step->iterator = iterator;
    if (step->newPoint) {
      const PointPreparation prepared = preparePoint(circuit, iterator, step, context, seeds, descriptor, status);
      *result = prepared.result;
      if (prepared.endLoop)
        break;
    }
    // Under noStart the points are still prepared and stepped through, with the result left at OK.
    if (!(context && context->noStart) && *result == OK && descriptor->run)
      *result = runAnalysis(circuit, step, descriptor);

    // Asked before the advance, after which isAtStartPoint would answer for the next point.
    const bool continueAfterFailure = continuesAfterFailure(*result, *iterator);
    CKTlogJobEnd(circuit, *result);
    if ((*result != OK && !continueAfterFailure) || iterator->isLastPoint()) {
      stop = true;
    } else {
      // Taken before the advance, because the warning must name the step that failed and not the
      // one that follows.
      const YString failedStep = iterator->describeStep(circuit, context, kStepDigits);
      step->newPoint = true;
      CKTresetCircuit(circuit);
      iterator->advance(circuit, context, false);
      status->setStep(iterator->describeStep(circuit, context, kStepDigits));
      if (step->savedState)
        step->savedState->stepSize = iterator->getStepSize();
      if (continueAfterFailure) {
        CKTwriteWarning(circuit, "Failure at step '%s' in %s run:\n%s\nRun is continuing", failedStep,
                        iterator->getTypeName(), errorCodeMessage(*result));
        *result = OK;
      }
      // Read after the advance, so this is the seed that preparePoint passes to the parameter log
      // for the coming point.
      if (!options.noReseed)
        seeds->addSeed(CKTmcGetSeed());
    }
    // The loop is already set to stop when this code gets here, so the analysis ends the sweep
    // early and the job still counts as successful.
    if (*result == E_FINISH_ANAL)
      *result = OK;
    // Goes by the saved flag, as `*result` may have been put back to OK above.
    if (continueAfterFailure && context)
      CKTwriteConvergenceReport(circuit, context->listFile);
  }
  // A paused job is not over, so its finish is left out.
  if (*result != E_PAUSE && descriptor->finish)
    descriptor->finish(circuit, step, circuit->currentJob->analysisIndex, descriptor);
  // A run that only prepared its points must not look completed, so it returns the abort code and
  // logs an abort event after the events of its points.
  if (*result == OK && context && context->noStart) {
    *result = E_USERABORT;
    CKTlogJobEnd(circuit, E_USERABORT);
  }
}
