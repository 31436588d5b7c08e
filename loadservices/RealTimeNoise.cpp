// Real-time noise: sampling at accepted points and injection at every load.
#include "loadservices/RealTimeNoise.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/RealTimeNoiseGenerator.h"
#include "loadservices/TransientJobAccess.h"

namespace {

// Adds random source values to the right-hand side, interpolated between samples drawn at
// breakpoints. RealTimeNoiseData::start lists the instances and sizes their sources;
// CKTacceptRealTimeNoise then moves the sample window and draws new values, and
// CKTloadRealTimeNoise runs the device noise operations with the present fraction of that window.
// CKTaddRealTimeNoise finds each source by call order and records its exponent and amplitude,
// which the next draw uses. Loads thus feed later samples, and start must come before both.
constexpr std::uint32_t kTransientOpBit = 0x20;
constexpr int kNoiseModeRealTime = 1;
constexpr int kNoiseOperationInject = 2;
constexpr std::size_t kMinScratch = 100;

thread_local bool injecting = false;

// Calls visit(descriptor, model list) for every device type with a noise operation and models.
template <class F>
void forEachNoisyType(Circuit* circuit, F&& visit) {
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    DEVmodel* models = circuit->modelLists[type];
    if (!models)
      continue;
    const SPICEdev* device = CKTdeviceDatabase(circuit)->deviceOrNull(type);
    if (device && device->DEVnoise)
      if (!visit(*device, models))
        return;
  }
}

// The present value of a source at the fraction of the sample interval.
Real80 interpolated(const RtnNoiseSource& source, double fraction) {
  // Fraction 0 gives prev and 1 gives next; with prev 2, next 4 and fraction 0.25 the value is
  // 2.5.
  return static_cast<Real80>(fraction) * source.next + (1 - static_cast<Real80>(fraction)) * source.prev;
}

bool audible(const RtnNoiseSource& source) { return source.exponent == 0 || source.octaveCount > 0; }

} // namespace

void RtnNoiseSource::ensureOctaves(double interval, double span) {
  if (exponent == 0 || octaveCount > 0)
    return;
  // A span of 1e-3 at interval 1e-6 gives log2(1000), about 9.97, so 10 octaves. The logarithm
  // needs a positive interval and span, which start checks. Existing octaves are kept, as a new
  // assignment would wipe their history.
  const int count = std::max(static_cast<int>(std::ceil(std::log(span / interval) / std::log(2.0))), 1);
  octaves.assign(2 * static_cast<std::size_t>(count), 0.0f);
  octaveCount = static_cast<std::uint16_t>(count);
}

void RtnNoiseSource::drawSample(int mode, int sampleIndex, double interval) {
  const double e = mode != 0 ? scale : 1.0;
  prev = next;
  if (e == 0) {
    next = 0;
    return;
  }
  if (exponent >= 0) {
    // The variance is the squared amplitude times 1 / (2 * interval), the bandwidth that this
    // sample rate can carry. At interval 5e-7 the Gaussian is multiplied by 1000 * e.
    next = e * rtnGaussian() / std::sqrt(2 * interval);
    return;
  }
  const double o = 1 + exponent;
  double g, h, m;
  // The general branch also arrives at g = 1 and h = sqrt(2) for exponent -1.
  if (exponent == -1) {
    g = 1;
    h = 1.4142135623730951;
    m = 0.9153318077803203 * e;
  } else {
    g = std::pow(2.0, -o / 2);
    h = std::sqrt(1 + 1 / (2 * g * g - 1));
    m = e / std::sqrt(std::pow(0.5 / interval, -o) * (1 / (std::pow(2.0, -exponent) - 1) + 0.1936));
  }
  double sum = 0;
  double gk = 1;
  for (int k = 0; k < octaveCount; ++k, gk *= g) {
    // Octaves longer than any sample index step only at the first sample.
    const double span = std::ldexp(1.0, k);
    // Octave k draws a new end value every 2^k samples and ramps towards it in between, so high
    // octaves supply the slow part of the noise. At sampleIndex 5, octave 2 has d = 1 and w = 2/4,
    // halfway along its ramp, while octave 0 always has w = 1 and is fresh at every sample.
    const long d = k < 31 ? sampleIndex % (1L << k) : sampleIndex;
    float& octavePrev = octaves[2 * static_cast<std::size_t>(k)];
    float& octaveNext = octaves[2 * static_cast<std::size_t>(k) + 1];
    if (d == 0) {
      octavePrev = octaveNext;
      octaveNext = static_cast<float>((k == 0 ? h : gk) * rtnGaussian());
    }
    const double w = static_cast<double>(1 + d) / span;
    sum += w * octaveNext + (1 - w) * octavePrev;
  }
  next = m * sum;
}

void RtnNoiseSource::reset() {
  prev = next = 0;
  freeOctaves();
}

// The zero count matters as much as the released memory: it lets ensureOctaves allocate again and
// makes a source with a nonzero exponent silent until then.
void RtnNoiseSource::freeOctaves() {
  octaves.clear();
  octaves.shrink_to_fit();
  octaveCount = 0;
}

int RealTimeNoiseData::start(Circuit* circuit, const RealTimeNoiseSettings& settings) {
  circuit->realTimeNoise = true;
  active = true;
  lastInterval = false;
  startTime = settings.start;
  stop = settings.stop == 0 ? settings.tstop : settings.stop;
  interval = settings.interval;
  mode = settings.mode == -1 ? circuit->optionBlock->rtnMode : settings.mode;
  sourceIndex = 0;
  currentInstance = nullptr;
  fraction = 0;
  previousSampleTime = nextSampleTime = startTime;
  sampleCount = 0;
  if (interval <= 0 || startTime >= stop) {
    CKTwriteError(circuit, "Invalid real-time noise definition");
    active = false;
    return ER_GENERAL;
  }
  instances.clear();
  instanceIndex.clear();
  std::size_t scratchSize = kMinScratch;
  forEachNoisyType(circuit, [&](const SPICEdev& device, DEVmodel* models) {
    scratchSize = std::max(scratchSize, static_cast<std::size_t>(std::max(device.numNoiseSources, 0)));
    for (DEVmodel* model = models; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
        int count = device.numNoiseSources;
        if (device.DEVnoiseSources) {
          const char* const* names = nullptr;
          device.DEVnoiseSources(circuit, instance, &names, &count);
        }
        instance->word = 0;
        // An index is kept rather than a pointer, because instances can reallocate while it grows.
        instanceIndex[instance] = instances.size();
        instances.push_back(InstanceSources{instance, std::vector<RtnNoiseSource>(
                                                          static_cast<std::size_t>(std::max(count, 0)))});
      }
    return true;
  });
  if (scratch.size() < scratchSize)
    scratch = RefArray<double>(scratchSize);
  return OK;
}

std::vector<RtnNoiseSource>* RealTimeNoiseData::sourcesOf(const DEVinstance* instance) {
  const auto found = instanceIndex.find(instance);
  return found == instanceIndex.end() ? nullptr : &instances[found->second].sources;
}

int CKTacceptRealTimeNoise(Circuit* circuit) {
  RealTimeNoiseData* data = CKTexistingLocalData<RealTimeNoiseData>(circuit);
  if (!data)
    return OK;
  BreakSpec spec;
  spec.flag = 1;
  spec.dropWhenClose = 1;
  const double time = circuit->time;
  // With a later start, the point at time 0 only sets the breakpoint that will open the first
  // window; with startTime 0 the first sample is drawn right here.
  if (time == 0 && data->startTime > 0) {
    CKTsetBreak(circuit, data->startTime, &data->breakId, spec);
    data->nextSampleTime = data->startTime;
  }
  if (!data->active || time < data->startTime)
    return OK;
  // After time 0 only a point that hits the noise breakpoint moves the window; other accepted
  // points leave the samples as they are.
  if (time != 0) {
    const TransientStepAccess* job = CKTtransientJob(circuit);
    if (!job || job->targetBreakId() != data->breakId)
      return OK;
  }
  if (data->lastInterval) {
    data->active = false;
    return OK;
  }
  data->previousSampleTime = data->nextSampleTime;
  // With start 0, interval 1 and stop 2.5, the points at 0 and 1 set breaks at 1 and 2. At 2 the
  // next full interval would pass the stop, so the break goes to 2.5 and lastInterval is set; the
  // hit at 2.5 then ends the noise.
  if (data->stop > data->nextSampleTime + data->interval) {
    CKTsetBreak(circuit, data->nextSampleTime + data->interval, &data->breakId, spec);
    data->nextSampleTime += data->interval;
  } else {
    CKTsetBreak(circuit, data->stop, &data->breakId, spec);
    data->nextSampleTime = data->stop;
    data->lastInterval = true;
  }
  for (RealTimeNoiseData::InstanceSources& entry : data->instances)
    for (RtnNoiseSource& source : entry.sources) {
      if (data->lastInterval) {
        source.next = 0;
      } else {
        source.ensureOctaves(data->interval, data->stop - data->startTime);
        source.drawSample(data->mode, data->sampleCount, data->interval);
      }
    }
  ++data->sampleCount;
  return OK;
}

int CKTloadRealTimeNoise(Circuit* circuit) {
  RealTimeNoiseData* data = CKTexistingLocalData<RealTimeNoiseData>(circuit);
  if (!data || !data->active || circuit->time < data->startTime || circuit->inPseudoTransient ||
      (circuit->mode & kTransientOpBit))
    return OK;
  data->fraction = (circuit->time - data->previousSampleTime) / data->interval;
  injecting = true;
  int result = OK;
  forEachNoisyType(circuit, [&](const SPICEdev& device, DEVmodel* models) {
    // Clearing this makes the next added source restart at index 0. Otherwise a circuit with a
    // single noisy instance would go on counting from the previous load and run past its sources.
    data->currentInstance = nullptr;
    double total = 0;
    result = device.DEVnoise(kNoiseModeRealTime, kNoiseOperationInject, models, circuit, &data->scratch, &total);
    return result == OK;
  });
  injecting = false;
  return result;
}

bool CKTrealTimeNoiseActive() { return injecting; }

// A source has no identity but its place in the call sequence, so a device must add all sources of
// one instance together and in the same order at every load. Going from one instance to another
// and back would restart the first at index 0.
void CKTaddRealTimeNoise(Circuit* circuit, DEVinstance* instance, int node1, int node2, double density,
                         double exponent) {
  RealTimeNoiseData* data = CKTexistingLocalData<RealTimeNoiseData>(circuit);
  if (!data)
    return;
  if (instance != data->currentInstance)
    data->sourceIndex = 0;
  std::vector<RtnNoiseSource>* sources = data->sourcesOf(instance);
  data->currentInstance = instance;
  // A device that reports more sources at load than it declared at start has
  // nowhere to keep the extra ones: they stay silent.
  if (!sources || data->sourceIndex >= static_cast<int>(sources->size()))
    return;
  RtnNoiseSource& source = (*sources)[static_cast<std::size_t>(data->sourceIndex++)];
  Real80 value = interpolated(source, data->fraction);
  const double amplitude = std::sqrt(std::fabs(density));
  // With a nonzero mode the amplitude is built into the next sample and stays fixed between
  // samples; with mode 0 samples have unit amplitude and follow the present density at every load.
  if (data->mode != 0)
    source.scale = amplitude;
  else
    value *= amplitude;
  source.exponent = exponent;
  // A source starts with exponent 0, so its first sample may be drawn as white before its real
  // exponent is known. If it turns out to need octaves it has none yet; that sample is dropped and
  // the source stays silent until the next draw allocates them.
  if (audible(source)) {
    circuit->rhs[node1] += value;
    circuit->rhs[node2] -= value;
  } else {
    source.prev = source.next = 0;
  }
}

// Reads a source by explicit index without moving the call-order cursor and adds nothing to the
// right-hand side. The scale of 1 leaves later samples at unit amplitude, so the result carries no
// density.
double devif_GetRealTimeNoise(Circuit* circuit, DEVinstance* instance, int sourceIndex, double exponent) {
  RealTimeNoiseData* data = CKTexistingLocalData<RealTimeNoiseData>(circuit);
  std::vector<RtnNoiseSource>* sources = data ? data->sourcesOf(instance) : nullptr;
  if (!sources || sourceIndex < 0 || sourceIndex >= static_cast<int>(sources->size()))
    return 0.0;
  RtnNoiseSource& source = (*sources)[static_cast<std::size_t>(sourceIndex)];
  source.exponent = exponent;
  source.scale = 1;
  if (!audible(source)) {
    source.prev = source.next = 0;
    return 0.0;
  }
  return static_cast<double>(interpolated(source, data->fraction));
}
