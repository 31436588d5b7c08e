// The value sweeps: set-up of the points from a swept job's stepping rule and
// run share, the four kinds' application of a value, and the factory maker
// that makes them for swept jobs.
#include "analysis/SweepIterators.h"

#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/AcSmallSignal.h"
#include "analysis/SweepIteratorFactory.h"
#include "analysis/SweepJob.h"
#include "loadservices/LoadMode.h"
#include "devices/load/AuxiliaryLoads.h"
#include "platform/kelvar/EngFormat.h"
#include "platform/kelvar/PhysType.h"

namespace {

// The most points a sweep can count.
constexpr double kMaxPoints = 2147483647.0;
// Temperature sweeps step in Celsius while the circuit's temperature is in kelvin; this is added
// wherever a swept value is applied.
constexpr double kKelvinOffset = 273.15;
constexpr int kTemperaturePhysType = 22;

void setParam(Circuit* circuit, const YString& name, double value) {
  if (!name.isEmpty())
    CKTsetParamValue(circuit, name.c_str(), value);
}

// Each constructor sets up its own points and leaves the outcome in the iterator's status, so a
// failed set-up still returns an object, not null.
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
  default: {
    // One point that alters the bias; no set-up.
    auto* single = new NoSweepSweepIterator;
    single->sweepType = job.sweepType;
    single->writeDcop = job.writeDcop;
    single->singleStep = job.single;
    single->logMonteCarlo = job.mcLog;
    return YRef<SweepIterator>(single);
  }
  }
}

// A job that is not a SWEEPan gives a null reference. Otherwise the iterator is also kept in the
// job, where CKTcurrentSweepValue finds it.
YRef<SweepIterator> makeSweepIterator(Circuit* circuit, RunContext* context, JOB* job, int countOnly) {
  auto* swept = dynamic_cast<SWEEPan*>(job);
  if (!swept)
    return YRef<SweepIterator>();
  YRef<SweepIterator> made = iteratorFor(circuit, context, *swept, countOnly != 0);
  swept->iterator = made;
  return made;
}

const SweepIteratorMaker kMaker{makeSweepIterator};
// Registers the maker during static initialisation. The maker must stay defined above this line,
// since objects of one source file are initialised in order of definition.
const SweepIteratorMakerRegistration registration(&kMaker);

// The ratio and point count of a decade (or octave) sweep from start to stop
// with n points per interval; the ratio is exactly 1.0 when n cannot be honoured.
void logSweepParams(bool octave, double start, double stop, double pointsPerInterval, double* ratio,
                    int* pointCount) {
  const double base = octave ? 2.0 : 10.0;
  *ratio = std::pow(base, 1.0 / pointsPerInterval);
  // A sweep that falls in magnitude multiplies by the inverse: from 100 to 1 with one point per
  // decade the ratio is 0.1.
  if (std::fabs(stop) < std::fabs(start))
    *ratio = 1.0 / *ratio;
  // From 1 to 1000 by decades this is 3 intervals; with 10 points in each, the count below is 30 +
  // 1 = 31.
  const double intervals = std::fabs(std::log(stop / start) / std::log(base));
  // A stop on the grid within rounding is a point of its own.
  const double points = std::floor(intervals * pointsPerInterval * (1.0 + 1e-9) + 1e-9) + 1;
  // Written as a negated comparison so that a NaN count is refused along with one that is too
  // large for the cast to int.
  if (!(points < kMaxPoints)) {
    *ratio = 1.0; // more points than a sweep can count
    return;
  }
  *pointCount = static_cast<int>(points);
}

} // namespace

ValueSweepIterator::ValueSweepIterator(const SWEEPan& job) {
  sweepType = job.sweepType;
  writeDcop = job.writeDcop;
  singleStep = job.single;
  logMonteCarlo = job.mcLog;
  outFile = job.outFile;
}

// Works in a fixed order: the stepping rule gives the whole sweep's first value and point count,
// the run share is cut from that count, the iterator is moved to the share's first point, and the
// result is saved. It must be called from the body of a derived constructor, because countPoints
// is virtual and would not yet reach the derived override from the base constructor.
bool ValueSweepIterator::initialise(Circuit* circuit, RunContext* context, const SWEEPan& job) {
  sweepKind = job.sweepKind;
  bool ok = true;
  switch (sweepKind) {
  case SweepKindLinear:
    if (job.step != 0) {
      const double span = job.stop - job.start;
      // 1.000001 lets a stop on the grid within rounding count as a point.
      const double intervals = std::fabs(std::floor(span / job.step * 1.000001));
      // Checked before the cast to int further down; the negated form also refuses NaN.
      if (!(intervals < kMaxPoints)) {
        CKTwriteError(circuit, "Too many points per interval");
        ok = false;
        break;
      }
      // The sign of the given step does not matter, as the increment is turned to point at the
      // stop. From 10 to 0 with step 2, the quotient is -5, the increment becomes -2 and the count
      // is 5 + 1 = 6. A stop off the grid is not reached: 0 to 10 by 3 gives four points and ends
      // at 9.
      const bool towardsStop = span / job.step * 1.000001 >= 0;
      increment = towardsStop ? job.step : -job.step;
      value = job.start;
      pointCount = static_cast<int>(std::floor(span / increment * 1.000001)) + 1;
    } else if (job.stop == job.start) {
      increment = 0.0;
      value = job.start;
      pointCount = 1;
    } else {
      CKTwriteError(circuit, "Zero step size in SWEEP specification");
      ok = false;
    }
    break;
  case SweepKindDecade:
  case SweepKindOctave:
    // The point count takes the logarithm of stop / start, which is finite only for two non-zero
    // values of one sign. This check and the next both run, so one job can report both messages.
    if (job.stop == 0 || job.start == 0 || (job.stop > 0) != (job.start > 0)) {
      CKTwriteError(circuit, "Start and stop must be non-zero and of the same sign for a DECADE or OCTAVE sweep");
      ok = false;
    }
    if (job.numPointsPerInterval <= 0) {
      CKTwriteError(circuit, "Number of points per decade must be >0 for a DECADE or OCTAVE sweep");
      ok = false;
    }
    if (ok) {
      value = job.start;
      logSweepParams(sweepKind == SweepKindOctave, job.start, job.stop, job.numPointsPerInterval, &factor,
                     &pointCount);
      // A ratio of exactly 1.0 is how logSweepParams signals failure; it has then left pointCount
      // unset.
      if (factor == 1.0) {
        CKTwriteError(circuit, "Too many points per interval");
        ok = false;
      }
    }
    break;
  case SweepKindList:
    listValues = job.listValues;
    pointCount = static_cast<int>(listValues.size());
    if (pointCount < 1) {
      CKTwriteError(circuit, "Zero list size in SWEEP specification");
      ok = false;
    } else {
      // Read only after the size check, since an empty list has no first value.
      value = listValues[0];
    }
    break;
  default:
    // Reaches the override of the class under construction: 1 for a frequency sweep, 0 for the
    // other kinds. The value is left as the constructor set it.
    pointCount = countPoints();
    break;
  }

  int share = 0;
  if (job.runNumCores > 1) {
    // The first r cores take one point more than the rest. Ten points on 4 cores give q = 2 and r
    // = 2: cores 0 and 1 take 3 points from 0 and 3, cores 2 and 3 take 2 points from 6 and 8.
    const int q = pointCount / job.runNumCores;
    const int r = pointCount - q * job.runNumCores;
    startIndex = q * job.runCoreId + std::min(job.runCoreId, r);
    share = r > job.runCoreId ? q + 1 : q;
    coreCount = job.runNumCores;
  } else {
    // A negative run count means no share was asked for: the skip and the cut below are passed
    // over and the full point count stays.
    startIndex = job.runStart;
    share = job.runCount;
    coreCount = 1;
  }
  // A share is also empty when there are more cores than points: 3 points on 4 cores leave none
  // for core 3.
  if (share == 0)
    CKTwriteError(circuit, "Multi-step analysis aborted: nothing to do");
  // The first value of the share is reached by stepping from the start of the sweep, which works
  // alike for added, multiplied and listed values.
  if (ok && startIndex >= 1 && share >= 0)
    for (int k = 0; k < startIndex; ++k) {
      advance(circuit, context, true);
      if (isLastPoint())
        break;
    }
  if (share >= 0)
    pointCount = startIndex + share;
  // Saved last, so that the copies describe the first point of this run's share and not that of
  // the whole sweep.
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
  const bool ok = initialise(circuit, context, job);
  status = ok ? OK : ER_GENERAL;
  // A counting run stops here, before the circuit's parameters are touched.
  if (!ok || countOnly)
    return;
  double unused = 0.0;
  // The read serves only to learn whether the parameter exists: a missing one is defined with the
  // first value, an existing one is overwritten.
  if (CKTgetParamValue(circuit, targetName.c_str(), &unused) != OK)
    CKTdefineParam(circuit, targetName, value);
  else
    CKTsetParamValue(circuit, targetName.c_str(), value);
  CKTmarkParamVarying(circuit, targetName.c_str());
}

void ParamSweepIterator::apply(Circuit* circuit, RunContext*) { setParam(circuit, targetName, value); }

DeviceSweepIterator::DeviceSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job), deviceName(job.deviceName) {
  const bool ok = initialise(circuit, context, job);
  status = ok ? OK : ER_GENERAL;
  // Counting needs no device, so a missing one is not reported in that case.
  if (countOnly)
    return;
  int type = -1;
  if (ok && CKTfindInstance(circuit, &type, &instance, deviceName.c_str(), false) != OK) {
    CKTwriteError(circuit, "Cannot find device '%s'", deviceName);
    status = ER_GENERAL;
  }
  // Covers both a failed lookup and a failed set-up, where the lookup was skipped and type is
  // still -1.
  if (!instance)
    return;
  const int valueId = CKTvalueParamId(circuit, type);
  const IFparamInfo* info = nullptr;
  if (valueId >= 0 && circuit->deviceDatabase->instanceParamById(valueId, type, &info) && info) {
    physType = sp_GetPhysTypeFromString(info->physicalType);
    // A value parameter that matters only to AC leaves the operating point as it is, so its sweep
    // is marked as not altering the bias.
    altersBias = (info->type & IF_ACONLY) == 0;
  }
  if (ok && valueId < 0) {
    CKTwriteError(circuit, "Cannot sweep device '%s'", deviceName);
    status = ER_GENERAL;
  }
  // The first point is applied here. It must follow the settling of status and instance, as apply
  // does nothing without both.
  if (status == OK)
    apply(circuit, context);
}

// The device's own "value" parameter takes the point's value; its
// temperature pass turns it into the loaded quantities.
void DeviceSweepIterator::apply(Circuit* circuit, RunContext*) {
  if (!instance || status != OK)
    return;
  IFparamValue v;
  v.setReal(value);
  CKTsetInstanceParam(circuit, instance, PARAM_ID_VALUE, &v, -1);
}

// Kept apart from apply, which only sets the parameter; this reloads the one swept instance.
void DeviceSweepIterator::updateTarget(Circuit* circuit) {
  if (instance)
    CKTreloadInstance(circuit, instance, LoadMode(1, 3));
}

TempSweepIterator::TempSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job) {
  physType = kTemperaturePhysType;
  const bool ok = initialise(circuit, context, job);
  status = ok ? OK : ER_GENERAL;
  // Skipped for a counting run, so that asking for the number of points does not change the
  // circuit's temperature.
  if (ok && !countOnly)
    circuit->temperature = value + kKelvinOffset;
}

void TempSweepIterator::apply(Circuit* circuit, RunContext*) { circuit->temperature = value + kKelvinOffset; }

FreqSweepIterator::FreqSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job, bool countOnly)
    : ValueSweepIterator(job) {
  altersBias = false;
  physType = PT_HERTZ;
  // Must come before initialise: without a stepping rule the set-up leaves this value in place as
  // the single point, while a stepping rule overwrites it.
  value = job.givenFrequency();
  const bool ok = initialise(circuit, context, job);
  status = ok ? OK : ER_GENERAL;
  if (ok && !countOnly)
    CKTsetFrequency(circuit, value);
}

void FreqSweepIterator::apply(Circuit* circuit, RunContext*) { CKTsetFrequency(circuit, value); }
