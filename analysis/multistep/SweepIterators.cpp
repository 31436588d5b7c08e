// The sweeps made from swept jobs: set-up of the points from a job's stepping
// rule and run share, each kind's application of a value, and the factory
// maker that makes them.
#include "analysis/multistep/SweepIterators.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>

#include "kernel/Circuit.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/swept/AcSmallSignal.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "analysis/multistep/Snapshots.h"
#include "analysis/swept/SweepJob.h"
#include "loadservices/LoadMode.h"
#include "devices/ModelCreation.h"
#include "devices/load/AuxiliaryLoads.h"
#include "platform/support/EngFormat.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/PhysType.h"
#include "platform/commands/ScpParse.h"

namespace {

// The most points a sweep can count.
constexpr double kMaxPoints = 2147483647.0;
// Turns the stepping rule of a swept job into an iterator that puts one value after another into
// the circuit. The factory reaches makeSweepIterator, which picks the class by sweep type and
// leaves a reference in the job. A constructor copies the job's options, lets initialise work out
// the points and this process's share of them, and looks up its target if it has one. Failures end
// in `status`, which the caller must check, because an iterator is returned all the same. From
// then on advance computes values, apply writes them, and restart returns to what initialise
// saved.
constexpr double kKelvinOffset = 273.15;
constexpr int kTemperaturePhysType = 22;

// The process's counter of generated parameter names.
std::atomic<int> nextGeneratedName{1};

// A circuit parameter name of the form "$var_N" that the circuit does not
// hold yet, defined as a constant of `value` and marked varying, so that
// the expressions that name it are evaluated again at every point.
YString defineGeneratedParam(Circuit* circuit, double value) {
  YString name;
  double unused = 0.0;
  // The counter is shared by all circuits of the process, and names already in use are passed
  // over: with "$var_1" and "$var_2" defined, the next is "$var_3".
  do
    name = YString("$var_" + std::to_string(nextGeneratedName++));
  while (CKTgetParamValue(circuit, name.c_str(), &unused) == OK);
  CKTdefineParam(circuit, name, value);
  CKTmarkParamVarying(circuit, name.c_str());
  return name;
}

// The name is empty in a model sweep that only counts or whose set-up failed; applying a point
// then changes nothing.
void setParam(Circuit* circuit, const YString& name, double value) {
  if (!name.isEmpty())
    CKTsetParamValue(circuit, name.c_str(), value);
}

// One point that alters the bias; no set-up.
YRef<SweepIterator> singlePoint(const SWEEPan& job) {
  // The sweep kind and the point count keep their defaults, none and one.
  auto* single = new NoSweepSweepIterator;
  single->sweepType = job.sweepType;
  single->writeDcop = job.writeDcop;
  single->singleStep = job.single;
  single->logMonteCarlo = job.mcLog;
  return YRef<SweepIterator>(single);
}

YRef<SweepIterator> iteratorFor(Circuit* circuit, RunContext* context, SWEEPan& job, bool countOnly) {
  switch (job.sweepType) {
  case SweepTypeParam:
    return YRef<SweepIterator>(new ParamSweepIterator(circuit, context, job, countOnly));
  case SweepTypeDevice:
    return YRef<SweepIterator>(new DeviceSweepIterator(circuit, context, job, countOnly));
  case SweepTypeTemp:
    return YRef<SweepIterator>(new TempSweepIterator(circuit, context, job, countOnly));
  case SweepTypeFreq:
    return YRef<SweepIterator>(new FreqSweepIterator(circuit, context, job, countOnly));
  case SweepTypeModel:
    return YRef<SweepIterator>(new ModelSweepIterator(circuit, context, job, countOnly));
  // The number of runs comes from the job's iteration count, so this kind needs no count-only
  // flag.
  case SweepTypeRepeat: {
    YRef<SweepIterator> repeat(new RepeatSweepIterator(circuit, context, job, job.iterationCount));
    // Beside a swept value the repeat would take over that sweep's points
    // and leave its value unswept.
    if (job.sweepKind != SweepKindNone && repeat->status == OK) {
      CKTwriteError(circuit, "repeat=%d cannot stand beside a swept value on the analysis line: repeat the analysis "
                             "with SWEEP repeat=%d",
                    job.iterationCount, job.iterationCount);
      // The iterator is still returned; the status carries the refusal to the caller.
      repeat->status = ER_GENERAL;
    }
    return repeat;
  }
  case SweepTypeScript:
    return YRef<SweepIterator>(new ScriptSweepIterator(circuit, context, job, countOnly));
  case SweepTypeSnapshot:
    return YRef<SweepIterator>(new SnapshotSweepIterator(circuit, context, job, countOnly));
  case SweepTypeOptimiser:
  case SweepTypeMonteCarlo:
  case SweepTypeSensitivity:
  case SweepTypeWorstCase:
    // Without an installed statistical maker these types fall through to the single point.
    if (const StatisticalSweepMaker* maker = InstalledTable<StatisticalSweepMaker>::get())
      return maker->make(circuit, context, job, countOnly);
    return singlePoint(job);
  default:
    // Statistical runs take this too: their parameter passes refuse them
    // while the statistical analyses are missing.
    return singlePoint(job);
  }
}

// A job that is not a SWEEPan gives a null handle, which makes the factory fall back to its
// one-point iterator.
YRef<SweepIterator> makeSweepIterator(Circuit* circuit, RunContext* context, JOB* job, int countOnly) {
  auto* swept = dynamic_cast<SWEEPan*>(job);
  if (!swept)
    return YRef<SweepIterator>();
  YRef<SweepIterator> made = iteratorFor(circuit, context, *swept, countOnly != 0);
  swept->iterator = made;
  return made;
}

// The registration below is given this object's address, so it has static storage and stands
// first.
const SweepIteratorMaker kMaker{makeSweepIterator};
const SweepIteratorMakerRegistration registration(&kMaker);

// The ratio and point count of a decade (or octave) sweep from start to stop
// with n points per interval; the ratio is exactly 1.0 when n cannot be honoured.
void logSweepParams(bool octave, double start, double stop, double pointsPerInterval, double* ratio,
                    int* pointCount) {
  // From 1 to 1000 with 10 points per decade the ratio is 10^0.1, about 1.2589. The range holds 3
  // intervals, so there are 30 steps and 31 points.
  const double base = octave ? 2.0 : 10.0;
  *ratio = std::pow(base, 1.0 / pointsPerInterval);
  // A sweep towards zero multiplies by the inverse: from 1000 down to 1 the ratio is about 0.7943.
  // Comparing magnitudes makes this hold for negative ranges too.
  if (std::fabs(stop) < std::fabs(start))
    *ratio = 1.0 / *ratio;
  // The logarithm needs a positive quotient, so start and stop must be non-zero and of one sign;
  // initialise checks this before the call.
  const double intervals = std::fabs(std::log(stop / start) / std::log(base));
  // A stop on the grid within rounding is a point of its own.
  const double points = std::floor(intervals * pointsPerInterval * (1.0 + 1e-9) + 1e-9) + 1;
  // The negated comparison also refuses a NaN, and it keeps the cast to int below within range.
  // `pointCount` is not written in this case.
  if (!(points < kMaxPoints)) {
    *ratio = 1.0; // more points than a sweep can count
    return;
  }
  *pointCount = static_cast<int>(points);
}

// Whether this process's share of the points ("runcoreid" of "runnumcores",
// or "runstart" and "runcount") lies within the `points` of the sweep; lists
// what does not.
bool shareFits(Circuit* circuit, const SweepStepping& rule, int points) {
  // A division among cores takes precedence: "runstart" and "runcount" are not looked at then.
  if (rule.runNumCores > 1) {
    if (rule.runCoreId >= 0 && rule.runCoreId < rule.runNumCores)
      return true;
    CKTwriteError(circuit, "SWEEP runcoreid %d must lie between 0 and runnumcores - 1 (%d)", rule.runCoreId,
                  rule.runNumCores - 1);
    return false;
  }
  // `runStart` counts from 0 while the messages count from 1. The 64-bit sum cannot overflow at
  // the largest int.
  const std::int64_t first = static_cast<std::int64_t>(rule.runStart) + 1;
  if (first < 1 || (first > points && points > 0)) {
    CKTwriteError(circuit, "SWEEP runstart must lie between 1 and the number of steps (%d)", points);
    return false;
  }
  // The value -1 means that no count was given, so it passes here and skips the next check.
  if (rule.runCount < -1) {
    CKTwriteError(circuit, "SWEEP runcount must not be negative");
    return false;
  }
  // With 10 points and `runStart` 7, a count of 3 reaches exactly 10 and fits; a count of 4 gives
  // 11 and is refused.
  if (rule.runCount >= 0 && rule.runStart + static_cast<std::int64_t>(rule.runCount) > points) {
    CKTwriteError(circuit, "SWEEP runcount %d from runstart %d runs past the last of the %d steps", rule.runCount,
                  rule.runStart + 1, points);
    return false;
  }
  return true;
}

} // namespace

// The rule is a copy, so the snapshot sweep can rewrite its start, stop and step without changing
// the job.
SweepStepping::SweepStepping(const SWEEPan& job)
    : sweepKind(job.sweepKind), start(job.start), stop(job.stop), step(job.step),
      pointsPerInterval(job.numPointsPerInterval), listValues(job.listValues), runNumCores(job.runNumCores),
      runCoreId(job.runCoreId), runStart(job.runStart), runCount(job.runCount) {}

// The points are not set up here: initialise calls virtual functions such as countPoints, which
// reach a derived class's version only once that class's constructor body runs.
ValueSweepIterator::ValueSweepIterator(const SWEEPan& job) {
  sweepType = job.sweepType;
  writeDcop = job.writeDcop;
  singleStep = job.single;
  logMonteCarlo = job.mcLog;
  outFile = job.outFile;
}

// First finds the start value, the step and the count of the full sweep, then narrows them to this
// process's share. It writes its own messages and returns false on a bad rule. Derived
// constructors call it before they touch the circuit, so that `value` already holds the first
// point of the share.
bool ValueSweepIterator::initialise(Circuit* circuit, RunContext* context, const SweepStepping& rule) {
  sweepKind = rule.sweepKind;
  bool ok = true;
  switch (sweepKind) {
  case SweepKindLinear:
    if (rule.step != 0) {
      const double span = rule.stop - rule.start;
      // 1.000001 lets a stop on the grid within rounding count as a point.
      const double intervals = std::fabs(std::floor(span / rule.step * 1.000001));
      // This test must come before the cast to int further down, which is undefined for a value
      // out of range.
      if (!(intervals < kMaxPoints)) {
        CKTwriteError(circuit, "Too many points per interval");
        ok = false;
        break;
      }
      // A step of the wrong sign is turned round: from 10 to 0 with step 1 the quotient is -10, so
      // the increment becomes -1 and the sweep has 11 points.
      const bool towardsStop = span / rule.step * 1.000001 >= 0;
      increment = towardsStop ? rule.step : -rule.step;
      value = rule.start;
      // From 0 to 1 in steps of 0.1 the scaled quotient is just above 10, which gives 10 steps and
      // 11 points.
      pointCount = static_cast<int>(std::floor(span / increment * 1.000001)) + 1;
    } else if (rule.stop == rule.start) {
      increment = 0.0;
      value = rule.start;
      pointCount = 1;
    } else {
      CKTwriteError(circuit, "Zero step size in SWEEP specification");
      ok = false;
    }
    break;
  case SweepKindDecade:
  case SweepKindOctave:
    // A ratio can neither reach zero nor cross it, so such a range has no logarithmic steps.
    if (rule.stop == 0 || rule.start == 0 || (rule.stop > 0) != (rule.start > 0)) {
      CKTwriteError(circuit, "Start and stop must be non-zero and of the same sign for a DECADE or OCTAVE sweep");
      ok = false;
    }
    if (rule.pointsPerInterval <= 0) {
      CKTwriteError(circuit, "Number of points per decade must be >0 for a DECADE or OCTAVE sweep");
      ok = false;
    }
    if (ok) {
      value = rule.start;
      logSweepParams(sweepKind == SweepKindOctave, rule.start, rule.stop, rule.pointsPerInterval, &factor,
                     &pointCount);
      // The ratio 1.0 is how logSweepParams reports a refusal. So dense a grid that the ratio
      // rounds to 1.0 ends here as well, since its value would never move.
      if (factor == 1.0) {
        CKTwriteError(circuit, "Too many points per interval");
        ok = false;
      }
    }
    break;
  case SweepKindList:
    listValues = rule.listValues;
    pointCount = static_cast<int>(listValues.size());
    if (pointCount < 1) {
      CKTwriteError(circuit, "Zero list size in SWEEP specification");
      ok = false;
    } else {
      // advance reads the list after raising the index, so the first entry has to be set here.
      value = listValues[0];
    }
    break;
  default:
    // Sweeps without a value rule, such as repeats, count their own points, and `value` keeps what
    // the class gave it.
    pointCount = countPoints();
    break;
  }

  // After an error in the rule the point count means nothing, so the share is checked only for a
  // good rule.
  if (ok && !shareFits(circuit, rule, pointCount))
    return false;
  int share = 0;
  if (rule.runNumCores > 1) {
    // The first r cores take one point more. Ten points on 4 cores give q = 2 and r = 2: the
    // shares are 3, 3, 2 and 2 points, starting at 0, 3, 6 and 8.
    const int q = pointCount / rule.runNumCores;
    const int r = pointCount - q * rule.runNumCores;
    startIndex = q * rule.runCoreId + std::min(rule.runCoreId, r);
    share = r > rule.runCoreId ? q + 1 : q;
    coreCount = rule.runNumCores;
  } else {
    // Without a count the run takes every point, so it starts at the first.
    startIndex = rule.runCount >= 0 ? rule.runStart : 0;
    // A share of -1 stands for the whole sweep and leaves the point count as it is below.
    share = rule.runCount;
    coreCount = 1;
  }
  if (share == 0)
    CKTwriteError(circuit, "Multi-step analysis aborted: nothing to do");
  // Walking to the first point instead of computing it gives the same accumulated rounding as an
  // undivided run. The true argument keeps advance from applying the skipped values to the
  // circuit.
  if (ok && startIndex >= 1 && share >= 0)
    for (int k = 0; k < startIndex; ++k) {
      advance(circuit, context, true);
      if (isLastPoint())
        break;
    }
  // From here `pointCount` is the index at which the run ends, not the size of the share: a start
  // of 3 with 3 points gives 6, and isFinished compares the index with that.
  if (share >= 0)
    pointCount = startIndex + share;
  // Saved after the walk, so these values belong to `startIndex` and restart need not step there
  // again.
  savedPointCount = pointCount;
  savedIncrement = increment;
  savedValue = value;
  savedFactor = factor;
  return ok;
}

YString ValueSweepIterator::describeStep(Circuit*, RunContext*, int digits) {
  YString text = divisionName();
  text += " = ";
  text += sp_FormatEng(getValue(), digits, false, false).view();
  return text;
}

ParamSweepIterator::ParamSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job) {
  targetName = job.paramName;
  const bool ok = initialise(circuit, context, SweepStepping(job));
  status = ok ? OK : ER_GENERAL;
  // A count-only iterator knows its points but must leave the circuit's parameters alone.
  if (!ok || countOnly)
    return;
  double unused = 0.0;
  // The lookup serves only to tell whether the parameter exists. One the circuit does not hold is
  // defined with the first value, so it can be swept all the same.
  if (CKTgetParamValue(circuit, targetName.c_str(), &unused) != OK)
    CKTdefineParam(circuit, targetName, value);
  else
    CKTsetParamValue(circuit, targetName.c_str(), value);
  CKTmarkParamVarying(circuit, targetName.c_str());
}

void ParamSweepIterator::apply(Circuit* circuit, RunContext*) { setParam(circuit, targetName, value); }

DeviceSweepIterator::DeviceSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job), deviceName(job.deviceName) {
  const bool ok = initialise(circuit, context, SweepStepping(job));
  status = ok ? OK : ER_GENERAL;
  if (countOnly)
    return;
  int type = -1;
  // The lookup is skipped when the rule was bad, since that failure already has its message.
  if (ok && CKTfindInstance(circuit, &type, &instance, deviceName.c_str(), false) != OK) {
    CKTwriteError(circuit, "Cannot find device '%s'", deviceName);
    status = ER_GENERAL;
  }
  if (!instance)
    return;
  valueId = CKTvalueParamId(circuit, type);
  const IFparamInfo* info = nullptr;
  if (valueId >= 0 && circuit->deviceDatabase->instanceParamById(valueId, type, &info) && info) {
    physType = sp_GetPhysTypeFromString(info->physicalType);
    // A parameter that matters to AC alone leaves the operating point as it was.
    altersBias = (info->type & IF_ACONLY) == 0;
  }
  if (ok && valueId < 0) {
    CKTwriteError(circuit, "Cannot sweep device '%s'", deviceName);
    status = ER_GENERAL;
  }
  if (status == OK) {
    target = CKTinstanceParamTarget(circuit, instance, valueId);
    // Comes last because apply does nothing unless the instance is found and the status is OK.
    apply(circuit, context);
  }
}

// The device's own "value" parameter takes the point's value; its
// temperature pass turns it into the loaded quantities. The parameter and its
// given flag are the ones found at construction, so no point looks them up.
void DeviceSweepIterator::apply(Circuit* circuit, RunContext*) {
  // Count-only and failed iterators have no parameter target to write to.
  if (!instance || status != OK)
    return;
  CKTsetInstanceParamReal(circuit, target, value);
}

void DeviceSweepIterator::updateTarget(Circuit* circuit) {
  if (instance)
    CKTreloadInstance(circuit, instance, LoadMode(1, 3));
}

// Sweep values are in degrees Celsius and the circuit keeps kelvins: a point of 25 sets 298.15.
TempSweepIterator::TempSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job) {
  physType = kTemperaturePhysType;
  const bool ok = initialise(circuit, context, SweepStepping(job));
  status = ok ? OK : ER_GENERAL;
  if (ok && !countOnly)
    circuit->temperature = value + kKelvinOffset;
}

void TempSweepIterator::apply(Circuit* circuit, RunContext*) { circuit->temperature = value + kKelvinOffset; }

FreqSweepIterator::FreqSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job) {
  altersBias = false;
  physType = PT_HERTZ;
  // Must precede initialise, which replaces the value for linear, logarithmic and list rules but
  // leaves it alone without one; the job's own frequency then remains.
  value = job.givenFrequency();
  const bool ok = initialise(circuit, context, SweepStepping(job));
  status = ok ? OK : ER_GENERAL;
  if (ok && !countOnly)
    CKTsetFrequency(circuit, value);
}

void FreqSweepIterator::apply(Circuit* circuit, RunContext*) { CKTsetFrequency(circuit, value); }

ModelSweepIterator::ModelSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job), modelName(job.modelName), paramName(job.paramName) {
  const bool ok = initialise(circuit, context, SweepStepping(job));
  status = ok ? OK : ER_GENERAL;
  if (countOnly)
    return;
  // The lookups below give one parameter id for a whole set of models, either the single named
  // model or the variants of a family.
  std::vector<DEVmodel*> models;
  int id = -1;
  const int code = ok ? findModels(circuit, &models, &id) : ER_GENERAL;
  if (code == E_NOMOD)
    CKTwriteError(circuit, "Cannot find model '%s' to sweep", modelName);
  else if (code == E_NOTFOUND)
    CKTwriteError(circuit, "Model '%s' does not have a parameter '%s' to sweep", modelName, paramName);
  else if (code != OK)
    CKTwriteError(circuit, "Unexpected error sweeping model/parameter '%s'/'%s'", modelName, paramName);
  if (code != OK) {
    status = ER_GENERAL;
    return;
  }
  model = models.front();
  // Defined only after the models were found, so a failed set-up leaves no generated parameter in
  // the circuit. Its first value is that of the share's first point.
  targetName = defineGeneratedParam(circuit, value);
  // Each model's parameter follows the generated one through an expression
  // that is only its name; the parameter passes evaluate it at every point.
  for (DEVmodel* swept : models) {
    // With an expression in each model, a point needs a single parameter write however many models
    // follow it.
    IFparamValue expression;
    expression.setExpression(targetName.c_str());
    CKTsetModelParam(circuit, swept, id, &expression, -1);
  }
  const IFparamInfo* info = nullptr;
  if (circuit->deviceDatabase->modelParamById(id, model, &info) && info) {
    physType = sp_GetPhysTypeFromString(info->physicalType);
    altersBias = (info->type & IF_ACONLY) == 0;
  }
}

// Tries the exact name first and the family only when no model has that name. E_NOMOD means
// neither exists, E_NOTFOUND that the parameter is missing, and E_BADPARM that the variants number
// it differently.
int ModelSweepIterator::findModels(Circuit* circuit, std::vector<DEVmodel*>* models, int* id) {
  DEVmodel* named = nullptr;
  const int result = CKTfindModelParam(circuit, modelName.c_str(), paramName.c_str(), &named, id);
  if (result == OK)
    models->push_back(named);
  // Any other failure concerns a model that does exist, so the family search would only hide it.
  if (result != E_NOMOD)
    return result;
  // No model of the name: the variants of the model family of that name.
  if (CKTfindModelsByBaseName(circuit, models, modelName, false) != OK)
    return E_NOMOD;
  for (std::size_t k = 0; k < models->size(); ++k) {
    const IFparamInfo* info = nullptr;
    if (!circuit->deviceDatabase->modelParamByNameFor(paramName.c_str(), (*models)[k], &info) || !info)
      return E_NOTFOUND;
    // The constructor sets the parameter through one id in every model, so all variants must share
    // the id of the first.
    if (k > 0 && info->id != *id)
      return E_BADPARM;
    *id = info->id;
  }
  return OK;
}

void ModelSweepIterator::apply(Circuit* circuit, RunContext*) { setParam(circuit, targetName, value); }

// Names the model and its parameter, as in "nmos1:vto = " and the value, because `targetName`
// holds the generated name, which would tell the user nothing.
YString ModelSweepIterator::describeStep(Circuit*, RunContext*, int digits) {
  YString text = modelName;
  text += ":";
  text += paramName.view();
  text += " = ";
  text += sp_FormatEng(getValue(), digits, false, false).view();
  return text;
}

void ModelSweepIterator::updateTarget(Circuit* circuit) {
  if (model)
    CKTreloadModel(circuit, model, LoadMode(1, 3));
}

// The count is stored before the body runs initialise, which asks countPoints for the number of
// points when the job has no sweep kind.
RepeatSweepIterator::RepeatSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job,
                                         int iterationCount)
    : ValueSweepIterator(job), iterationCount_(iterationCount) {
  physType = PT_NONE;
  status = initialise(circuit, context, SweepStepping(job)) ? OK : ER_GENERAL;
}

YString RepeatSweepIterator::describeStep(Circuit*, RunContext*, int) {
  YString text("Run ");
  text += YString(getValue()).view();
  return text;
}

// The base class sets up the points from the script count. With a run context the script runs here
// for the first point; advance runs it again for each later one.
ScriptSweepIterator::ScriptSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool)
    : RepeatSweepIterator(circuit, context, job, job.scriptCount), scriptText(job.text ? job.text : "") {
  if (context)
    apply(circuit, context);
}

// The program has no front end to hand the script to: the script processor
// runs it here, its output discarded. A script that fails does not stop the sweep.
void ScriptSweepIterator::apply(Circuit*, RunContext*) {
  std::istringstream text(scriptText.str());
  NullMessageHandler discard;
  // A new parse context for every point, so none is carried over from the run before.
  ScpParseContext parseContext;
  parseContext.messages = &discard;
  scp_Parse(text, discard, parseContext);
}

// The values of this sweep are indices into the stored snapshots, so the rule is checked against
// their number before initialise sees it. Counting skips these checks and does not read the
// snapshot file.
SnapshotSweepIterator::SnapshotSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job,
                                             bool countOnly)
    : ValueSweepIterator(job) {
  sweepType = SweepTypeSnapshot;
  physType = PT_SECOND;
  SweepStepping rule(job);
  if (!countOnly) {
    const double n = static_cast<double>(CKTgetSnapshots(circuit, context).size());
    // With 5 snapshots the indices 0 to 4 are valid; with none, every index is outside.
    const auto outside = [n](double x) { return x < 0 || x >= n; };
    const auto whole = [](double x) { return std::floor(x) == x; };
    if (rule.sweepKind == SweepKindLinear && rule.step == 0 && n == 0) {
      CKTwriteError(circuit, "Invalid STEP specification for snapshot sweep");
      status = ER_GENERAL;
    } else if (rule.sweepKind == SweepKindLinear && rule.step == 0) {
      // Every stored snapshot in turn.
      rule.start = 0;
      // Five snapshots give start 0, stop 4 and step 1, which initialise turns into 5 points.
      rule.stop = n - 1;
      rule.step = 1.0;
    } else if (rule.sweepKind == SweepKindLinear) {
      // Only the ends need a range check, as the points between them cannot leave it; a whole
      // start and a whole step then keep every point a whole index.
      if (outside(rule.start) || outside(rule.stop)) {
        CKTwriteError(circuit, "Invalid STEP specification for snapshot sweep");
        status = ER_GENERAL;
      } else if (!whole(rule.start) || !whole(rule.stop) || !whole(rule.step)) {
        CKTwriteError(circuit, "Invalid STEP specification for snapshot sweep. Values must be integral");
        status = ER_GENERAL;
      }
    } else if (rule.sweepKind == SweepKindList) {
      for (double x : rule.listValues)
        if (outside(x) || !whole(x)) {
          CKTwriteError(circuit, "Invalid list value for snapshot sweep");
          status = ER_GENERAL;
          // One message is enough, however many entries are bad.
          break;
        }
    }
  }
  // A rule refused above never reaches initialise, so its failure status stands.
  if (status == OK)
    status = initialise(circuit, context, rule) ? OK : ER_GENERAL;
}

// An index outside the list comes back itself in place of a time, so a label can still be formed.
double SnapshotSweepIterator::snapshotTime(Circuit* circuit, RunContext* context) {
  const auto snapshots = CKTgetSnapshots(circuit, context);
  const double index = getValue();
  if (index >= 0 && index < static_cast<double>(snapshots.size()))
    return snapshots[static_cast<std::size_t>(index)]->time;
  return index;
}

// Shows the stored time of the snapshot rather than its index.
YString SnapshotSweepIterator::describeStep(Circuit* circuit, RunContext* context, int digits) {
  YString text("Snapshot @");
  text += sp_FormatEng(snapshotTime(circuit, context), digits, false, false).view();
  return text;
}
