// The statistical sweep iterators, the maker that the sweep factory calls
// for them, and the parameter-pass services of statistical runs.
#include "statistics/StatisticalSweeps.h"

#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/StatisticalServices.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "statistics/optimiser/OptimiserSweepIterator.h"
#include "analysis/swept/SweepJob.h"
#include "platform/support/PhysType.h"
#include "statistics/RandomVarTable.h"
#include "statistics/StatisticalPreparation.h"

namespace {

// The job's run share, without the stepping of the analysis it belongs to.
SweepStepping runShare(const SWEEPan& job) {
  SweepStepping rule(job);
  rule.sweepKind = SweepKindNone;
  return rule;
}

} // namespace

MonteSweepIterator::MonteSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job)
    : ValueSweepIterator(job), runs_(job.iterationCount) {
  physType = 1;
  status = initialise(circuit, context, runShare(job)) ? OK : ER_GENERAL;
}

YString MonteSweepIterator::describeStep(Circuit*, RunContext*, int) {
  YString text("Run ");
  text += YString(getValue()).view();
  return text;
}

SensitivitySweepIterator::SensitivitySweepIterator(const SWEEPan& job)
    : ValueSweepIterator(job), stepping_(runShare(job)) {
  physType = 1;
  sensitivityId = const_cast<SWEEPan&>(job).getSensitivityId();
}

void SensitivitySweepIterator::prepare(Circuit* circuit, RunContext* context, JOB*) {
  stepCount_ = CKTgetRandomVarTable(circuit)->stepCount();
  status = initialise(circuit, context, stepping_) ? OK : ER_GENERAL;
}

namespace {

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

namespace {

constexpr const char* kWorstCaseRefused = "Worst-case runs are not available";

// A worst-case run needs sensitivity data and merit functions, which this
// program does not keep: the run fails instead of passing for a nominal one.
YRef<SweepIterator> refusedWorstCase(Circuit* circuit, const SWEEPan& job, bool countOnly) {
  auto* single = new NoSweepSweepIterator;
  single->sweepType = job.sweepType;
  if (!countOnly) {
    CKTwriteError(circuit, kWorstCaseRefused);
    single->status = ER_GENERAL;
  }
  return YRef<SweepIterator>(single);
}

YRef<SweepIterator> makeStatisticalSweep(Circuit* circuit, RunContext* context, SWEEPan& job, bool countOnly) {
  switch (job.sweepType) {
  case SweepTypeMonteCarlo:
    return YRef<SweepIterator>(new MonteSweepIterator(circuit, context, job));
  case SweepTypeSensitivity:
    return YRef<SweepIterator>(new SensitivitySweepIterator(job));
  case SweepTypeOptimiser:
    return OptimiserSweepIterator::create(circuit, context, job);
  default:
    return refusedWorstCase(circuit, job, countOnly);
  }
}

const StatisticalSweepMaker kMaker{makeStatisticalSweep};
const StatisticalSweepMakerRegistration registration(&kMaker);

void resetToNominal(Circuit* circuit) { CKTgetRandomVarTable(circuit)->resetToNominal(); }
void setVariables(Circuit* circuit, RandomKeyTable& keys) { CKTgetRandomVarTable(circuit)->setVariables(keys); }
void recordUsedValues(Circuit* circuit, int step) { CKTgetRandomVarTable(circuit)->recordUsedValues(circuit, step); }
void setWorstCaseStep(Circuit* circuit, int, const YString&) { CKTwriteError(circuit, kWorstCaseRefused); }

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
