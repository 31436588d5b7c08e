// The shared sweep parameters of the swept analyses and the "Sweep" job:
// their table rows, the setter and the asker.
#include "analysis/swept/SweepJob.h"

#include <limits>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "analysis/swept/SweptRunner.h"

namespace {

// These values must match the literal numbers in the rows of kSweepParams, which are not built
// from this enum. The analyses number their own parameters from 45, so the range cannot grow
// without moving theirs.
enum SweepParam {
  SpParam = 0,
  SpModel = 1,
  SpTemp = 2,
  SpFreq = 3,
  SpMonte = 4,
  SpSens = 5,
  SpDevice = 6,
  SpRepeat = 7,
  SpScript = 8,
  SpScriptCount = 9,
  SpStp = 10,
  SpLin = 11,
  SpDec = 12,
  SpOct = 13,
  SpList = 14,
  SpSweep = 15,
  SpStart = 16,
  SpStop = 17,
  SpStep = 18,
  SpNumSteps = 19,
  SpGrad = 20,
  SpMode = 21,
  SpUpdateFreq = 22,
  SpSingle = 23,
  SpSnapshot = 24,
  SpLabel = 25,
  SpRunName = 26,
  SpNumCores = 27,
  SpRunStart = 28,
  SpRunCount = 29,
  SpRunCoreId = 30,
  SpRunNumCores = 31,
  SpSensId = 32,
  SpSpan = 33,
  SpWc = 34,
  SpOutFile = 35,
  SpInFile = 36,
  SpNoMcLog = 37,
  SpWcId = 38,
  SpOpt = 39,
  SpOptParams = 40,
  SpOptScript = 41,
  SpOptMinVals = 42,
  SpOptMaxVals = 43,
  SpWriteDcop = 44,
};

// Null is treated as the empty string, so callers may pass a text that was not set.
const char* intern(Circuit* circuit, const char* text) { return CKTinternName(circuit, text ? text : ""); }

// Answers with the interned text, not with a pointer into one of the job's own strings.
void askText(Circuit* circuit, IFparamValue* out, const char* text) { out->setString(intern(circuit, text)); }

RefArray<double> realVector(std::initializer_list<double> values) {
  RefArray<double> vector(values.size());
  std::size_t k = 0;
  for (double x : values)
    vector.data()[k++] = x;
  return vector;
}

// Indexed by the sweep type, so the order must follow the SweepType values, and the 13 entries
// require SweepTypeNone to be at most 12. Numbers outside the range read "Unknown".
const char* sweepTypeName(int type) {
  static const char* const names[] = {"Param", "Device", "Model",    "Temp",    "Freq",    "Monte", "Sensitivity",
                                      "WorstCase", "Unknown", "Snapshot", "Unknown", "Unknown", "None"};
  return type >= 0 && type <= SweepTypeNone ? names[type] : "Unknown";
}

const char* analysisTypeName(int type) {
  switch (type) {
  case AnalysisSweep:
    return "none";
  case AnalysisTran:
    return "tran";
  case AnalysisAC:
    return "ac";
  case AnalysisDCTransfer:
    return "dc";
  case AnalysisNoise:
    return "noise";
  case AnalysisTF:
    return "tf";
  default:
    return "unknown";
  }
}

} // namespace


// Acts on a parameter sweep with a name, and writes just when the circuit can already read that
// parameter; an unknown name is passed over without an error. setSweepParam calls it both for
// "param" and after a stepping rule, because the two can arrive in either order and the later one
// completes the pair.
void SWEEPan::setSweptParameterToStart() {
  if (sweepType != SweepTypeParam || paramName.isEmpty())
    return;
  double unused = 0.0;
  if (CKTgetParamValue(circuit, paramName.c_str(), &unused) == OK)
    CKTsetParamValue(circuit, paramName.c_str(), start);
}

int SWEEPan::setSweepParam(int id, const IFparamValue* value) {
  // A value that is not a real vector gives count 0 and a null v. The stepping rules therefore
  // test count before they read v.
  const RefArray<double>* vector = value->realVectorOrNull();
  const std::size_t count = vector ? vector->size() : 0;
  const double* v = vector ? vector->data() : nullptr;
  switch (id) {
  // A model sweep or an optimiser run keeps its type, with the name merely recorded. So "model"
  // followed by "param" remains a model sweep.
  case SpParam:
    paramName = value->string();
    if (sweepType != SweepTypeModel && sweepType != SweepTypeOptimiser) {
      sweepType = SweepTypeParam;
      setSweptParameterToStart();
    }
    return OK;
  case SpModel:
    modelName = value->string();
    sweepType = SweepTypeModel;
    return OK;
  case SpTemp:
    sweepType = SweepTypeTemp;
    return OK;
  case SpFreq:
    sweepType = SweepTypeFreq;
    return OK;
  case SpUpdateFreq:
    updateFreq = true;
    return OK;
  // Both kinds share iterationCount, so the asker checks sweepType before reporting it under
  // either name.
  case SpMonte:
  case SpRepeat:
    sweepType = id == SpMonte ? SweepTypeMonteCarlo : SweepTypeRepeat;
    iterationCount = value->integer();
    return OK;
  case SpScript:
    sweepType = SweepTypeScript;
    text = intern(circuit, value->string());
    return OK;
  case SpScriptCount:
    scriptCount = value->integer();
    return OK;
  case SpSens:
    sweepType = SweepTypeSensitivity;
    iterationCount = -1;
    return OK;
  case SpSpan:
    span = value->real();
    return OK;
  case SpDevice:
    deviceName = value->string();
    sweepType = SweepTypeDevice;
    return OK;
  // The values are points, start and stop. Eleven points from 0 to 5 give a step of 5 / 10 = 0.5.
  // The divisor is held at 1 or more, so a single point does not divide by zero.
  case SpLin:
    if (count < 3)
      return E_FEWPARAM;
    start = v[1];
    stop = v[2];
    step = (stop - start) / (v[0] - 1 > 1 ? v[0] - 1 : 1.0);
    sweepKind = SweepKindLinear;
    break;
  // The values are start, stop and step, the last two optional. {0, 5} divides the range by 50 for
  // a step of 0.1, and {0, 5, 1} uses 1. A lone start value leaves stop and step at 0 and returns
  // without touching the swept parameter.
  case SpStp:
    if (count < 1)
      return E_FEWPARAM;
    start = v[0];
    stop = count > 1 ? v[1] : 0.0;
    step = count > 2 ? v[2] : count > 1 ? (stop - start) / 50 : 0.0;
    sweepKind = SweepKindLinear;
    if (count < 2)
      return OK;
    break;
  // The values are points per interval, start and stop. A count of 10.9 becomes 10 and 3e9 becomes
  // 2147483647, while -3e9 or a NaN becomes 0; the range tests come before the cast because
  // converting an out-of-range double is undefined.
  case SpDec:
  case SpOct:
    if (count < 3)
      return E_FEWPARAM;
    // Truncated; a count beyond the integers saturates.
    numPointsPerInterval = v[0] >= 2147483647.0 ? 2147483647 : v[0] > -2147483648.0 ? static_cast<std::int32_t>(v[0]) : 0;
    start = v[1];
    stop = v[2];
    sweepKind = id == SpDec ? SweepKindDecade : SweepKindOctave;
    break;
  case SpList:
    if (count < 1)
      return E_FEWPARAM;
    // A new list replaces the old one, unlike the optimiser's lists below, which are appended to.
    listValues.clear();
    for (std::size_t k = 0; k < count; ++k)
      listValues.push_back(v[k]);
    sweepKind = SweepKindList;
    start = v[0];
    break;
  case SpSnapshot:
    sweepType = SweepTypeSnapshot;
    return OK;
  case SpSingle:
    single = value->integer() != 0;
    return OK;
  case SpRunName:
    runName = intern(circuit, value->string());
    return OK;
  case SpNumCores:
    numCores = value->integer();
    return OK;
  case SpRunStart:
    // Kept as the first run's index; the lowest integer stays itself, as far out of range.
    runStart = value->integer() == std::numeric_limits<std::int32_t>::min() ? value->integer()
                                                                             : value->integer() - 1;
    return OK;
  case SpRunCount:
    runCount = value->integer();
    return OK;
  case SpRunCoreId:
    runCoreId = value->integer();
    return OK;
  case SpRunNumCores:
    runNumCores = value->integer();
    return OK;
  case SpSensId:
    sensId = value->string();
    return OK;
  case SpWc:
    sweepType = SweepTypeWorstCase;
    return OK;
  case SpOutFile:
    outFile = value->string();
    return OK;
  case SpInFile:
    inFile = value->string();
    return OK;
  // The presence of the keyword is enough; its value is not read.
  case SpNoMcLog:
    mcLog = false;
    return OK;
  case SpWcId:
    wcId = value->string();
    return OK;
  case SpOpt:
    sweepType = SweepTypeOptimiser;
    return OK;
  // Names are added to those already held. A value that is not a string vector adds nothing and
  // still returns OK.
  case SpOptParams:
    if (const RefArray<char*>* names = value->stringVectorOrNull())
      for (std::size_t k = 0; k < names->size(); ++k)
        optParams.push_back(YString(names->data()[k]));
    return OK;
  case SpOptScript:
    optScript = value->string();
    return OK;
  case SpOptMinVals:
  case SpOptMaxVals:
    for (std::size_t k = 0; k < count; ++k)
      (id == SpOptMinVals ? optMinValues : optMaxValues).push_back(v[k]);
    return OK;
  case SpWriteDcop:
    writeDcop = value->integer() > 0;
    return OK;
  // Parameters that can just be asked, such as "mode" or "numsteps", end here as well. The swept
  // analyses take this result as the sign to try their own parameters.
  default:
    return E_BADPARM;
  }
  // A stepping rule with its values: a swept circuit parameter starts at the first value.
  setSweptParameterToStart();
  return OK;
}

// Reports the settings from the fields that setSweepParam filled. Where a question does not fit
// the current rule, such as "dec" on a linear sweep, the result is OK but out is not written, so
// the caller should give it a known value first.
int SWEEPan::askSweepParam(int id, IFparamValue* out) {
  // Relies on the linear, decade and octave kinds being consecutive numbers.
  const bool ranged = sweepKind >= SweepKindLinear && sweepKind <= SweepKindOctave;
  const bool list = sweepKind == SweepKindList;
  switch (id) {
  case SpParam:
    askText(circuit, out, paramName);
    return OK;
  case SpModel:
    askText(circuit, out, modelName);
    return OK;
  case SpTemp:
  case SpFreq:
  case SpSens:
  case SpSnapshot:
  case SpWc: {
    const int type = id == SpTemp       ? SweepTypeTemp
                     : id == SpFreq     ? SweepTypeFreq
                     : id == SpSens     ? SweepTypeSensitivity
                     : id == SpSnapshot ? SweepTypeSnapshot
                                        : SweepTypeWorstCase;
    out->setInteger(sweepType == type ? 1 : 0);
    return OK;
  }
  // Zero unless the job is of the kind asked about, since "monte" and "repeat" share the counter.
  case SpMonte:
    out->setInteger(sweepType == SweepTypeMonteCarlo ? iterationCount : 0);
    return OK;
  case SpRepeat:
    out->setInteger(sweepType == SweepTypeRepeat ? iterationCount : 0);
    return OK;
  case SpScript:
    askText(circuit, out, text);
    return OK;
  case SpScriptCount:
    out->setInteger(sweepType == SweepTypeScript ? scriptCount : 0);
    return OK;
  case SpSpan:
    out->setReal(span);
    return OK;
  case SpDevice:
    askText(circuit, out, deviceName);
    return OK;
  // A zero step puts 1e30 in the first place instead of dividing by zero.
  case SpLin:
    if (sweepKind == SweepKindLinear)
      out->setRealVector(realVector({step != 0 ? (stop - start) / step : 1e30, start, stop}));
    return OK;
  case SpStp:
    if (sweepKind == SweepKindLinear)
      out->setRealVector(realVector({start, stop, step}));
    return OK;
  // Same order as the setter reads: points per interval, start, stop. The kind must match, so a
  // decade sweep does not answer to "oct".
  case SpDec:
  case SpOct:
    if (sweepKind == (id == SpDec ? SweepKindDecade : SweepKindOctave))
      out->setRealVector(realVector({static_cast<double>(numPointsPerInterval), start, stop}));
    return OK;
  case SpList:
    if (list) {
      RefArray<double> values(listValues.size());
      for (std::size_t k = 0; k < listValues.size(); ++k)
        values.data()[k] = listValues[k];
      out->setRealVector(values);
    }
    return OK;
  case SpMode:
    askText(circuit, out, sweepTypeName(sweepType));
    return OK;
  // A list keeps its limits in its values, so its first entry is used here and its last for
  // "stop".
  case SpStart:
    out->setReal(ranged ? start : list && !listValues.empty() ? listValues[0] : 0.0);
    return OK;
  case SpStop:
    if (ranged)
      out->setReal(stop);
    else if (list)
      out->setReal(listValues.empty() ? 0.0 : listValues.back());
    return OK;
  case SpStep:
    out->setReal(ranged ? step : 0.0);
    return OK;
  // A linear sweep builds an iterator for this job and takes its point count, rather than
  // repeating the stepping arithmetic here. A snapshot with step 0 answers 0 without building one.
  // Decade and octave sweeps answer with the points per interval: 10 per decade from 1 to 1000
  // gives 10.
  case SpNumSteps: {
    int n = 0;
    if (sweepKind == SweepKindLinear)
      n = sweepType == SweepTypeSnapshot && step == 0
              ? 0
              : CKTcreateSweepIterator(circuit, nullptr, this, 1)->getPointCount();
    else if (sweepKind == SweepKindDecade || sweepKind == SweepKindOctave)
      n = numPointsPerInterval;
    else if (list)
      n = static_cast<int>(listValues.size());
    out->setInteger(n);
    return OK;
  }
  // Indexed by sweepKind, so the order of the names must follow the SweepKind values.
  case SpGrad: {
    static const char* const grads[] = {"unknown", "lin", "dec", "oct", "list"};
    askText(circuit, out, sweepKind >= 0 && sweepKind <= SweepKindList ? grads[sweepKind] : "unknown");
    return OK;
  }
  case SpSingle:
    out->setInteger(single ? 1 : 0);
    return OK;
  // The name of the swept quantity: the user's own name for a parameter, device or model,
  // otherwise a fixed word. Types without a case, such as repeat or script, keep "Unknown".
  case SpLabel: {
    const char* label = "Unknown";
    switch (sweepType) {
    case SweepTypeParam:
      label = paramName;
      break;
    case SweepTypeDevice:
      label = deviceName;
      break;
    case SweepTypeModel:
      label = modelName;
      break;
    case SweepTypeTemp:
      label = "Temp";
      break;
    case SweepTypeFreq:
      label = "Freq";
      break;
    case SweepTypeMonteCarlo:
      label = "Run";
      break;
    case SweepTypeSensitivity:
      label = "Sens";
      break;
    case SweepTypeSnapshot:
      label = "Snapshot";
      break;
    default:
      break;
    }
    askText(circuit, out, label);
    return OK;
  }
  case SpRunName:
    askText(circuit, out, runName);
    return OK;
  case SpNumCores:
    out->setInteger(numCores);
    return OK;
  case SpRunStart:
    // Undoes the setter's shift: 1 is stored as 0 and read back as 1.
    out->setInteger(runStart + 1);
    return OK;
  case SpRunCount:
    out->setInteger(runCount);
    return OK;
  case SpRunCoreId:
    out->setInteger(runCoreId);
    return OK;
  case SpRunNumCores:
    out->setInteger(runNumCores);
    return OK;
  case SpSensId:
    askText(circuit, out, getSensitivityId());
    return OK;
  // Once the job has an iterator, its file name takes precedence over the one stored in the job;
  // "infile" follows the same rule.
  case SpOutFile:
    askText(circuit, out, iterator ? iterator->outFile.c_str() : outFile.c_str());
    return OK;
  case SpInFile:
    askText(circuit, out, iterator ? iterator->getInFile().c_str() : inFile.c_str());
    return OK;
  case SpNoMcLog:
    // Inverted, because the job stores whether the log is wanted and the keyword says that it is
    // not.
    out->setInteger(mcLog ? 0 : 1);
    return OK;
  case SpWcId:
    askText(circuit, out, wcId);
    return OK;
  case SpOptParams: {
    RefArray<char*> names(optParams.size());
    for (std::size_t k = 0; k < optParams.size(); ++k)
      names.data()[k] = const_cast<char*>(intern(circuit, optParams[k]));
    out->setStringVector(names);
    return OK;
  }
  default:
    return E_BADPARM;
  }
}

// The analysis jobs are built with target type 0, so a noise job without an identifier gets
// "sweep_noise". A job that targets the noise analysis gets plain "noise".
YString SWEEPan::getSensitivityId() {
  if (!sensId.isEmpty())
    return sensId;
  if (targetAnalysisType != 0)
    return YString(analysisTypeName(targetAnalysisType));
  YString id("sweep_");
  id += analysisTypeName(getAnalysisType());
  return id;
}

// The test is made against the circuit passed in, not the job's own circuit member.
bool SWEEPan::isFinalStep(Circuit* owner) { return CKTsweptJobIsOnLastPoint(owner, this); }

// Null also results from a null circuit or from a circuit with no current job, as dynamic_cast
// passes null through.
SWEEPan* CKTcurrentSweptJob(Circuit* circuit) {
  return circuit ? dynamic_cast<SWEEPan*>(circuit->currentJob) : nullptr;
}

// Deletes through the base pointer, so JOB needs a virtual destructor for the strings and vectors
// of SWEEPan to be released.
void destroySweptJob(JOB* job) { delete job; }
