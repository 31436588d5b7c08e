// Real-time (transient) noise: device noise sources sampled at regular times,
// interpolated between samples and injected into the right-hand side at
// every load.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kernel/CktLocalData.h"
#include "platform/support/RefArray.h"

class Circuit;
struct DEVinstance;

struct RtnNoiseSource {
  // Gives a flicker source its octave bands once: ceil(log2(span / interval)), at least 1.
  void ensureOctaves(double interval, double span);
  // Moves to the next sample: white sources draw one Gaussian, flicker
  // sources sum their octave bands.
  void drawSample(int mode, int sampleIndex, double interval);
  void reset();
  void freeOctaves();

  double prev = 0.0;
  double next = 0.0;
  double scale = 0.0;
  double exponent = 0.0;
  std::vector<float> octaves; // octaveCount pairs {prev, next}
  std::uint16_t octaveCount = 0;
};

// The real-time noise settings of a transient job.
struct RealTimeNoiseSettings {
  double start = 0.0;
  double stop = 0.0; // 0: the job's stop time
  double interval = 0.0;
  double tstop = 0.0;
  int mode = -1; // -1: option "rtnMode"
};

class RealTimeNoiseData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "RealTimeNoiseData";
  explicit RealTimeNoiseData(Circuit*) {}

  // Switches noise on for a run and gives every noisy instance fresh sources;
  // E_GENERAL (34) with the error "Invalid real-time noise definition" for a
  // bad interval or span.
  int start(Circuit* circuit, const RealTimeNoiseSettings& settings);
  // The sources of an instance; null when it has none.
  std::vector<RtnNoiseSource>* sourcesOf(const DEVinstance* instance);

  bool active = false;
  bool lastInterval = false;
  double startTime = 0.0;
  double stop = 0.0;
  double interval = 0.0;
  double fraction = 0.0;
  double previousSampleTime = 0.0;
  double nextSampleTime = 0.0;
  std::int32_t sourceIndex = 0;
  std::int32_t sampleCount = 0;
  std::int32_t mode = 1;
  std::int32_t breakId = -1;
  const DEVinstance* currentInstance = nullptr;

  struct InstanceSources {
    DEVinstance* instance;
    std::vector<RtnNoiseSource> sources;
  };
  std::vector<InstanceSources> instances; // device type, model and instance order
  std::unordered_map<const DEVinstance*, std::size_t> instanceIndex;
  RefArray<double> scratch; // handed to the device noise operations
};

int CKTacceptRealTimeNoise(Circuit* circuit);
int CKTloadRealTimeNoise(Circuit* circuit);
// True on this thread while CKTloadRealTimeNoise runs the devices' noise operations.
bool CKTrealTimeNoiseActive();
void CKTaddRealTimeNoise(Circuit* circuit, DEVinstance* instance, int node1, int node2, double density,
                         double exponent);
double devif_GetRealTimeNoise(Circuit* circuit, DEVinstance* instance, int sourceIndex, double exponent);
