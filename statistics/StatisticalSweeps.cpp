// The statistical sweep iterators, their end-of-job files, the maker that the sweep factory calls
// for them, and the parameter-pass services of statistical runs.
#include "statistics/StatisticalSweeps.h"

#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/StatisticalServices.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "statistics/optimiser/OptimiserSweepIterator.h"
#include "analysis/swept/SweepJob.h"
#include "platform/support/PhysType.h"
#include "analysis/job/RunContext.h"
#include "statistics/ParamLog.h"
#include "statistics/RandomVarTable.h"
#include "statistics/RunDataProcessors.h"
#include "statistics/SensitivityFileTable.h"
#include "statistics/StatisticalPreparation.h"

#include <filesystem>

namespace {

// The job's run share, without the stepping of the analysis it belongs to.
SweepStepping runShare(const SWEEPan& job) {
  // Works on a copy, so the job keeps its sweep kind for its own analysis.
  SweepStepping rule(job);
  rule.sweepKind = SweepKindNone;
  return rule;
}

} // namespace

// The number of runs is known from the job, so the sweep is initialised here, while the other two
// iterators wait for prepare. `runs_` is set before initialise is called because countPoints
// answers with it.
MonteSweepIterator::MonteSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job)
    : ValueSweepIterator(job), runs_(job.iterationCount) {
  physType = 1;
  // A count of 0 or less is reported and leaves the error status, without initialising the sweep.
  if (runs_ < 1) {
    CKTwriteError(circuit, "SWEEP monte %d: the number of runs must be at least 1", runs_);
    status = ER_GENERAL;
    return;
  }
  status = initialise(circuit, context, runShare(job)) ? OK : ER_GENERAL;
}

YString MonteSweepIterator::describeStep(Circuit*, RunContext*, int) {
  // The text uses the value counted from 1: index 4 gives "Run 5".
  YString text("Run ");
  text += YString(getValue()).view();
  return text;
}

// Keeps a copy of the run share, because prepare works from it and does not go back to the
// SWEEPan.
SensitivitySweepIterator::SensitivitySweepIterator(const SWEEPan& job)
    : ValueSweepIterator(job), stepping_(runShare(job)) {
  physType = 1;
  sensitivityId = const_cast<SWEEPan&>(job).getSensitivityId();
}

void SensitivitySweepIterator::prepare(Circuit* circuit, RunContext* context, JOB*) {
  // The count must be taken before initialise, as countPoints returns it and it is 0 until now.
  stepCount_ = CKTgetRandomVarTable(circuit)->stepCount();
  status = initialise(circuit, context, stepping_) ? OK : ER_GENERAL;
}

namespace {

// An index for which the table has no step gives case 0.
int caseNumberOf(Circuit* circuit, int index) {
  const RandomVarStep* step = CKTgetRandomVarTable(circuit)->step(index);
  return step ? step->caseNumber : 0;
}

} // namespace

double SensitivitySweepIterator::getDisplayValue(Circuit* circuit) { return caseNumberOf(circuit, index); }

YString SensitivitySweepIterator::describeStep(Circuit* circuit, RunContext*, int) {
  YString text = CKTrandomVarName(circuit, index);
  text += ";Case ";
  text += YString(static_cast<double>(caseNumberOf(circuit, index))).view();
  return text;
}

DivisionData SensitivitySweepIterator::getDivisionData(Circuit* circuit, RunContext*) {
  const RandomVarStep* step = CKTgetRandomVarTable(circuit)->step(index);
  return DivisionData(divisionName(), step ? step->caseNumber : 0, physType, step ? step->name : YString());
}

WorstCaseSweepIterator::WorstCaseSweepIterator(const SWEEPan& job)
    : ValueSweepIterator(job), inFile(job.inFile), stepping_(runShare(job)) {
  physType = 1;
  sensitivityId = const_cast<SWEEPan&>(job).getSensitivityId();
  // Two identifiers are kept apart: `sensitivityId` selects the merit functions that are counted
  // and stepped, while `meritId` is handed to the end-of-job process.
  meritId = job.wcId.isEmpty() ? sensitivityId : job.wcId;
}

void WorstCaseSweepIterator::prepare(Circuit* circuit, RunContext* context, JOB*) {
  // The error status is set first, so every early return below leaves the sweep failed.
  status = ER_GENERAL;
  std::error_code error;
  // Only a file named by the job is checked here. The error_code form keeps a file system error
  // from throwing; such an error counts as not found.
  if (!inFile.isEmpty() && !std::filesystem::exists(inFile.str(), error)) {
    CKTwriteError(circuit, "Worst case analysis failed: Input sensitivity file '%s' not found", inFile);
    return;
  }
  // Must be decided before `inFile` is filled from the registered file, after which the two
  // sources look the same.
  const SensitivityFiles whose = inFile.isEmpty() ? SensitivityFiles::Run : SensitivityFiles::User;
  if (inFile.isEmpty())
    inFile = registeredSensitivityFile(sensitivityId);
  if (inFile.isEmpty()) {
    CKTwriteError(circuit, "Worst case analysis failed: No sensitivity information available. There must either be a "
                           "preceeding sensitivity analysis or an explicit sensitivity file specified");
    return;
  }
  RandomVarTable& table = *CKTgetRandomVarTable(circuit);
  if (!table.loadSensitivityFile(circuit, inFile, whose)) {
    CKTwriteError(circuit, "Worst case analysis failed: could not load sensitivity file");
    return;
  }
  // Counted after loading, since the merit functions come from the file. Each one is driven up and
  // then down, so 3 merit functions make 6 steps.
  stepCount_ = 2 * table.countFileMeritFunctions(sensitivityId);
  status = initialise(circuit, context, stepping_) ? OK : ER_GENERAL;
  // Initialising may succeed with no points, as when the file has no merit function for this
  // identifier; that is turned into a failure.
  if (status == OK && pointCount == 0) {
    CKTwriteError(circuit, "Worst case analysis failed: no sensitivity data found");
    status = ER_GENERAL;
  }
}

YString WorstCaseSweepIterator::describeStep(Circuit*, RunContext*, int) {
  YString text("Case ");
  text += YString(static_cast<double>(index + 1)).view();
  return text;
}

DivisionData WorstCaseSweepIterator::getDivisionData(Circuit* circuit, RunContext*) {
  return CKTworstCaseDivision(circuit, index, sensitivityId);
}

// Without an identifier nothing is written or registered. Otherwise each process writes its own
// steps, and only the one doing the end work goes on to register the data and queue the report
// process.
void SensitivitySweepIterator::processAnalysisData(Circuit* circuit, RunContext* context, const YString&,
                                                   const YString& analysisDataFile, const YString& indexFile,
                                                   const YString& userOutFile) {
  if (sensitivityId.isEmpty())
    return;
  // `pointCount` serves as the end index of this process's share: a start of 4 and a point count
  // of 10 write the 6 steps from index 4. A failed write is reported but does not stop the work
  // that follows.
  if (YString failure; !CKTgetRandomVarTable(circuit)->writeSensitivityFile(
          circuit, analysisDataFile, startIndex, pointCount - startIndex, RandomVarFileContent::Steps, &failure))
    CKTwriteError(circuit, "%s", failure);
  if (!doesEndWork(circuit))
    return;
  // The same identifier is the key by which WorstCaseSweepIterator::prepare looks the file up.
  // This is done even without a context, which only the report process needs.
  registerSensitivityFile(sensitivityId, outFile);
  if (context)
    context->addRunDataProcess(
        YRef<RunDataProcessAbstract>(new RunDataProcessSensitivity(indexFile, userOutFile, sensitivityId)));
}

void MonteSweepIterator::processAnalysisData(Circuit* circuit, RunContext* context, const YString&,
                                             const YString& analysisDataFile, const YString& indexFile,
                                             const YString& userOutFile) {
  // The log is finished in every process that keeps one, before the test for end work, which
  // concerns only the index file and reports.
  if (logMonteCarlo)
    CKTparamLogFinish(circuit, analysisDataFile);
  if (doesEndWork(circuit) && context)
    context->addRunDataProcess(YRef<RunDataProcessAbstract>(new RunDataProcessMonteCarlo(indexFile, userOutFile)));
}

void WorstCaseSweepIterator::processAnalysisData(Circuit* circuit, RunContext* context, const YString&,
                                                 const YString& analysisDataFile, const YString& indexFile,
                                                 const YString& userOutFile) {
  if (sensitivityId.isEmpty())
    return;
  // Unlike Monte Carlo, no logging flag is asked: a worst-case run with an identifier finishes its
  // log each time.
  CKTparamLogFinish(circuit, analysisDataFile);
  if (doesEndWork(circuit) && context)
    context->addRunDataProcess(
        YRef<RunDataProcessAbstract>(new RunDataProcessWorstCase(indexFile, userOutFile, meritId, sensitivityId)));
}

namespace {

// Only the Monte Carlo iterator leaves here already initialised; the sensitivity and worst-case
// ones still need prepare. Any type not named in a case becomes a worst-case sweep.
YRef<SweepIterator> makeStatisticalSweep(Circuit* circuit, RunContext* context, SWEEPan& job, bool) {
  switch (job.sweepType) {
  case SweepTypeMonteCarlo:
    return YRef<SweepIterator>(new MonteSweepIterator(circuit, context, job));
  case SweepTypeSensitivity:
    return YRef<SweepIterator>(new SensitivitySweepIterator(job));
  case SweepTypeOptimiser:
    return OptimiserSweepIterator::create(circuit, context, job);
  default:
    return YRef<SweepIterator>(new WorstCaseSweepIterator(job));
  }
}

// The registration below takes this object's address, so it has static storage and is defined
// first.
const StatisticalSweepMaker kMaker{makeStatisticalSweep};
const StatisticalSweepMakerRegistration registration(&kMaker);

// These plain functions fit the service table's function pointers and look up the circuit's table
// on each call, so no table is held between calls.
void resetToNominal(Circuit* circuit) { CKTgetRandomVarTable(circuit)->resetToNominal(); }
void setVariables(Circuit* circuit, RandomKeyTable& keys) { CKTgetRandomVarTable(circuit)->setVariables(keys); }
void recordUsedValues(Circuit* circuit, int step) { CKTgetRandomVarTable(circuit)->recordUsedValues(circuit, step); }
void setWorstCaseStep(Circuit* circuit, int step, const YString& sensitivityId) {
  CKTgetRandomVarTable(circuit)->setWorstCaseStep(step, sensitivityId);
}

// The constructor does the work: the static object below installs the services during static
// initialisation, without a call from elsewhere.
struct Installation {
  Installation() {
    StatisticalPassServices services;
    services.CKTapplyInstanceTolerances = CKTapplyInstanceTolerances;
    services.CKTsplitStatisticalModels = CKTsplitStatisticalModels;
    services.resetToNominal = resetToNominal;
    services.setVariables = setVariables;
    services.CKTrandomVarName = CKTrandomVarName;
    services.setWorstCaseStep = setWorstCaseStep;
    services.applySensitivityStep = recordUsedValues;
    installStatisticalPassServices(services);
  }
};
const Installation installation;

} // namespace
