// The noise analysis's descriptor, its set-up (output nodes, input source,
// the silenced AC sources, the names of the noise vectors), the adjoint
// solve of each point and the written densities.
#include "analysis/swept/NoiseAnalysis.h"

#include <cmath>
#include <new>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SigInfo.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/SPICEdev.h"
#include "analysis/swept/AcSmallSignal.h"
#include "analysis/job/AnalysisOutput.h"
#include "loadservices/AdjointSolve.h"

namespace {

// The identifiers carry on from 45, directly after the shared sweep parameters 0 to 44, so one
// number can be offered first to the shared setter and then to this file's switch. A new shared
// parameter numbered 45 would collide with NoiseOutput.
enum NoiseParam { NoiseOutput = 45, NoiseReference, NoiseInput, NoisePointsPerSummary, NoiseFrequency };

constexpr int kVoltageDensity = 16;
constexpr int kCurrentDensity = 19;
// Bounds the squared gain, not the gain itself: 1e-20 corresponds to a transfer magnitude of
// 1e-10. At or below it solvePoint takes 1e20 as the inverse, which avoids a division by zero when
// the input does not reach the output.
constexpr double kGainFloor = 1e-20;

constexpr std::array<IFparamInfo, 6> kNoiseOwnParams = {{
    sweepParamRow("V", NoiseOutput, 0x3020),
    sweepParamRow("VN", NoiseReference, 0x3020),
    sweepParamRow("INSRC", NoiseInput, 0x3020),
    sweepParamRow("PTSPERSUM", NoisePointsPerSummary, 0x3002),
    sweepParamRow("F", NoiseFrequency, 0x3004),
    sweepParamRow("runname", 50, 0x3020),
}};
// The shared rows come first, so the six rows above land at indices 45 to 50 of a 51-row table.
constexpr auto kNoiseParams = sweptAnalysisParams(kNoiseOwnParams);

// The circuit gets the same 1000 that NoiseAn gives its frequency member, so job and circuit agree
// until "F" is set. A failed allocation returns null instead of throwing.
JOB* noiseCreate(Circuit* circuit, int, const AnalysisDescriptor*) {
  CKTsetFrequency(circuit, 1000.0);
  return new (std::nothrow) NoiseAn(circuit);
}

// The shared parameters are tried first, and only E_BADPARM leads on to the noise cases. Other
// results are final: "lin" with two values comes back as E_FEWPARAM without reaching the switch.
int noiseSetParm(JOB* job, int id, IFparamValue* value, const AnalysisDescriptor*) {
  auto* noise = static_cast<NoiseAn*>(job);
  const int shared = noise->setSweepParam(id, value);
  if (shared != E_BADPARM)
    return shared;
  Circuit* circuit = noise->circuit;
  switch (id) {
  // Node and source names are just interned here. They are looked up in prepare, so a name may be
  // set before the circuit knows it, and a wrong one is reported there.
  case NoiseOutput:
    noise->outputNode = CKTinternName(circuit, value->string());
    return OK;
  case NoiseReference:
    noise->referenceNode = CKTinternName(circuit, value->string());
    return OK;
  case NoiseInput:
    noise->inputSource = CKTinternName(circuit, value->string());
    return OK;
  case NoisePointsPerSummary:
    noise->pointsPerSummary = value->integer();
    return OK;
  case NoiseFrequency:
    noise->frequency = value->real();
    // Applied at once as well as stored: solvePoint tests the circuit's omega, while the job's
    // copy answers noiseAsk and givenFrequency.
    CKTsetFrequency(circuit, noise->frequency);
    return OK;
  default:
    return E_BADPARM;
  }
}

int noiseAsk(JOB* job, int id, IFparamValue* out, int) {
  auto* noise = static_cast<NoiseAn*>(job);
  const int shared = noise->askSweepParam(id, out);
  if (shared != E_BADPARM)
    return shared;
  switch (id) {
  case NoiseOutput:
    out->setString(noise->outputNode);
    return OK;
  case NoiseReference:
    out->setString(noise->referenceNode);
    return OK;
  case NoiseInput:
    out->setString(noise->inputSource);
    return OK;
  case NoisePointsPerSummary:
    out->setInteger(noise->pointsPerSummary);
    return OK;
  case NoiseFrequency:
    out->setReal(noise->frequency);
    return OK;
  default:
    return E_BADPARM;
  }
}

int noiseRun(Circuit* circuit, JobRunRecord* run) {
  auto* job = static_cast<NoiseAn*>(circuit->currentJob);
  if (circuit->omega == 0)
    CKTwriteError(circuit, "Frequency for noise analysis must be greater than zero");
  if (!job->outputNode) {
    CKTwriteError(circuit, "Output node not specified for NOISE analysis");
    return ER_GENERAL;
  }
  // The analysis object is held in the circuit's local data and not in the job, so prepare has to
  // clear whatever an earlier run left in it.
  return runSweptAnalysis(circuit, run, &CKTlocalData<NoiseAnalysisState>(circuit)->analysis);
}

// Ends the group, and gives the sources back the AC values the analysis silenced.
void noiseFinish(Circuit* circuit, JobRunRecord* run, int index, const AnalysisDescriptor* descriptor) {
  CKTfinishSweptJob(circuit, run, index, descriptor);
  CKTlocalData<NoiseAnalysisState>(circuit)->analysis.restoreSourceValues(circuit);
}

const AnalysisDescriptor noiseDescriptor = {
    DescriptorNoise, "NOISE",   "Noise",  static_cast<std::int32_t>(kNoiseParams.size()), kNoiseParams.data(),
    noiseCreate,     destroySweptJob, noiseSetParm, noiseAsk, noiseRun, nullptr, noiseFinish, AnalysisNoise,
};

const AnalysisDescriptorRegistration registration(5, &noiseDescriptor);

// Gives -1 when the lookup fails or yields no node. Since prepare rejects negative numbers alone,
// equation 0 stays usable as an output or reference.
int equationOf(Circuit* circuit, const char* name) {
  CKTnode* node = nullptr;
  return CKTfindNodeByName(circuit, &node, name) == OK && node ? node->number : -1;
}

} // namespace

NoiseAnalysis::NoiseAnalysis(Circuit* circuit)
    : voltageSourceType(circuit->deviceDatabase->findDevice("Vsource")),
      currentSourceType(circuit->deviceDatabase->findDevice("Isource")) {}

// Saves the present "ac" value and then writes the pair {magnitude, 0}. The save has to precede
// the write, or restoreSourceValues would put back the analysis's own number. A device without an
// "ac" parameter is left untouched.
void NoiseAnalysis::setSourceAc(Circuit* circuit, DEVinstance* instance, double magnitude) {
  const IFparamInfo* info = nullptr;
  if (!circuit->deviceDatabase->instanceParamByName("ac", instance->model->type, &info) || !info)
    return;
  IFparamValue saved;
  if (CKTaskInstance(circuit, instance, info->id, &saved, nullptr) == OK)
    savedAcValues_.emplace_back(instance, saved);
  RefArray<double> ac(2);
  ac.data()[0] = magnitude;
  ac.data()[1] = 0.0;
  IFparamValue value;
  value.setRealVector(ac);
  CKTsetInstanceParam(circuit, instance, info->id, &value, -1);
}

// The kept instance is the input source, which prepare has already set to 1. Skipping it preserves
// that drive and means its original value is saved once. With null, both source types are silenced
// throughout.
void NoiseAnalysis::silenceSources(Circuit* circuit, const DEVinstance* kept) {
  for (int type : {voltageSourceType, currentSourceType}) {
    // A negative type cannot index modelLists.
    if (type < 0)
      continue;
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        if (instance != kept)
          setSourceAc(circuit, instance, 0.0);
  }
}

// Clearing the list at the end makes a repeated call do nothing, which matters because both
// prepare and noiseFinish call this. The list holds plain instance pointers, so the instances must
// still exist when it is replayed.
void NoiseAnalysis::restoreSourceValues(Circuit* circuit) {
  for (auto& [instance, value] : savedAcValues_) {
    const IFparamInfo* info = nullptr;
    if (circuit->deviceDatabase->instanceParamByName("ac", instance->model->type, &info) && info)
      CKTsetInstanceParam(circuit, instance, info->id, &value, -1);
  }
  savedAcValues_.clear();
}

void NoiseAnalysis::nameDeviceGenerators(Circuit* circuit) {
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
    if (!device || !device->DEVnoise)
      continue;
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
        // The device type's own list is the default; DEVnoiseSources, where present, can replace
        // the list and the count for this instance.
        const char* const* sources = device->noiseSourceNames;
        int count = device->numNoiseSources;
        if (device->DEVnoiseSources)
          device->DEVnoiseSources(circuit, instance, &sources, &count);
        // Position of the instance's first generator in names, so it must be taken before its
        // names are added. With five names present and two sources, word is 5 and the instance
        // owns entries 5 and 6.
        instance->word = static_cast<std::int32_t>(names.size());
        for (int k = 0; k < count; ++k) {
          YString name(instance->name);
          // A null or empty source name leaves the bare instance name: for instance R1, the
          // sources "" and "a" give "R1" and "R1#a".
          if (sources[k] && *sources[k]) {
            name += "#";
            name += sources[k];
          }
          names.push_back(name);
        }
      }
  }
}

int NoiseAnalysis::prepare(Circuit* circuit) {
  auto* job = static_cast<NoiseAn*>(circuit->currentJob);
  // This has to come before any source is changed. Otherwise setSourceAc would save the zeros of
  // an earlier preparation as if they were the original values.
  restoreSourceValues(circuit);
  names.clear();
  inputName = nullptr;
  inputIsCurrent = false;
  // The default reference is stored in the job, so noiseAsk reports "0" from here on.
  if (!job->referenceNode)
    job->referenceNode = CKTinternName(circuit, "0");
  int result = OK;
  if (!job->outputNode) {
    CKTwriteError(circuit, "Output node not specified for NOISE analysis");
    result = ER_GENERAL;
  } else {
    outputEquation = equationOf(circuit, job->outputNode);
    referenceEquation = equationOf(circuit, job->referenceNode);
    if (outputEquation < 0 || referenceEquation < 0) {
      CKTwriteError(circuit, "Unknown output nodes '%s' and/or '%s' for NOISE analysis", job->outputNode,
                    job->referenceNode);
      result = ER_GENERAL;
    }
  }
  // Without an input source there is no gain to measure, so no source is kept. An earlier error
  // also takes this path and is returned further down.
  if (result != OK || !job->inputSource) {
    silenceSources(circuit, nullptr);
  } else {
    int type = -1;
    DEVinstance* input = nullptr;
    CKTfindInstance(circuit, &type, &input, job->inputSource, true);
    if (!input) {
      CKTwriteError(circuit, "Unknown input source '%s' for NOISE analysis", job->inputSource);
      result = ER_GENERAL;
    } else if (type != voltageSourceType && type != currentSourceType) {
      CKTwriteError(circuit, "Input device '%s' for NOISE analysis must be a voltage or current source",
                    job->inputSource);
      result = ER_GENERAL;
    } else {
      inputIsCurrent = type == currentSourceType;
      // A unit drive makes the solved output equal to the transfer from the input, so solvePoint
      // needs no scaling.
      setSourceAc(circuit, input, 1.0);
      silenceSources(circuit, input);
      inputName = job->inputSource;
    }
  }
  if (result != OK)
    return result;
  nameDeviceGenerators(circuit);
  // The totals follow the generators, which leaves the positions stored in the instances valid.
  // Three generators put onoise at 3 and inoise at 4.
  onoiseIndex = static_cast<int>(names.size());
  names.push_back("onoise");
  if (inputName) {
    inoiseIndex = static_cast<int>(names.size());
    names.push_back("inoise");
  }
  // Sized after the last name is added, because values and names share one index.
  values = RefArray<double>(names.size());
  for (std::size_t k = 0; k < names.size(); ++k)
    values.data()[k] = 0.0;
  return OK;
}

void NoiseAnalysis::nameOutputs(Circuit*, SigInfo* signals) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    signals[k].name = names[k];
    signals[k].valueType =
        inputName && inputIsCurrent && static_cast<int>(k) == inoiseIndex ? kCurrentDensity : kVoltageDensity;
  }
}

// Measures the gain if there is an input, solves the adjoint system for the output pair, then lets
// the device types add up their noise. The gain branch needs a forward solution; without an input
// the factors alone are enough for the adjoint solve.
int NoiseAnalysis::solvePoint(Circuit* circuit) {
  // A failed load or factorisation ends the point before the adjoint solve.
  if (inputName) {
    if (const int status = CKTacLoadFactorSolve(circuit))
      return status;
    // Squared magnitude of the output difference. With dr = 6 and di = 8 the gain is 100 and
    // inverseGain 0.01.
    const Real80 dr = circuit->rhs[outputEquation] - circuit->rhs[referenceEquation];
    const Real80 di = circuit->rhsImag[outputEquation] - circuit->rhsImag[referenceEquation];
    const Real80 gain = dr * dr + di * di;
    inverseGain = gain <= kGainFloor ? 1.0 / kGainFloor : static_cast<double>(1.0L / gain);
  } else if (const int status = CKTacLoadFactor(circuit)) {
    return status;
  }
  CKTsolveAdjointAC(circuit, outputEquation, referenceEquation);
  totalOutputNoise = 0.0;
  // Written as a negation so that a NaN is refused along with zero and negative values.
  if (!(circuit->omega > 0)) {
    CKTwriteError(circuit, "Frequency for noise analysis must be greater than zero");
    return ER_GENERAL;
  }
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
    DEVmodel* models = circuit->modelLists[type];
    if (!device || !device->DEVnoise || !models)
      continue;
    // Reset for each device type, so the error text below cannot name an instance of the previous
    // type.
    circuit->currentInstanceName = nullptr;
    try {
      if (const int status = device->DEVnoise(1, 2, models, circuit, &values, &totalOutputNoise))
        return status;
    } catch (const QuorvaneException& fault) {
      // Codes 1 and 2 become a reported error; other codes pass on to the caller.
      if (fault.code() != 1 && fault.code() != 2)
        throw;
      CKTwriteError(circuit,
                    "Fatal error occurred during noise evaluation of device '%s' instance '%s'\nThis may be due to "
                    "an invalid model parameter",
                    device->name, circuit->currentInstanceName ? circuit->currentInstanceName : "unknown");
      return ER_GENERAL;
    }
  }
  return OK;
}

int NoiseAnalysis::outputPoint(Circuit* circuit, SWEEPan* job, double x, bool) {
  // The sums are squared densities, hence the roots. A total of 4e-16 with inverseGain 0.01 gives
  // onoise 2e-8 and inoise 2e-9.
  values.data()[onoiseIndex] = std::sqrt(totalOutputNoise);
  if (inputName)
    values.data()[inoiseIndex] = std::sqrt(totalOutputNoise * inverseGain);
  circuit->sweepAnalysisType = AnalysisNoise;
  IFparamValue record;
  record.setRealVector(values);
  try {
    return outputWritePoint(circuit, job->runDesc, x, &record, false, false);
  } catch (const SimDataBufferException&) {
    return E_WRITEDATAERROR;
  }
}
