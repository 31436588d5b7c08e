// The noise every MOSFET level shares: the channel's thermal and flicker
// densities, and the outputs of N sources between node pairs (flicker,
// channel thermal and the series resistances, in the level's own order), each
// scaled by the instance's multiplier, and their total; the root densities go
// to the instance's N + 1 outputs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "devices/NoiseSourceDensity.h"
#include "platform/support/RefArray.h"

namespace mos_noise {

inline constexpr double kFourBoltzmann = 5.5224904e-23;               // 4k, J/K
inline constexpr double kEightThirdsBoltzmann = 3.68166026666667e-23; // (8/3)k, J/K
inline constexpr double kOxidePermittivity = 3.45314379969e-11;      // F/m
inline constexpr double kFlickerFloor = 1e-38;                        // A

} // namespace mos_noise

// The last load's n-channel operating point, as the channel noise reads it.
struct MosChannelNoisePoint {
  double vds, vgs, vgd;
  double flowDirection; // +1 forward, -1 reversed
  double von, vdsat, gm, beta, temperature;
};

// The channel's thermal-noise density. The conductance and the overdrive it
// scales with are taken as magnitudes: a device conducting in reverse has a
// negative gm, and a device below threshold a negative overdrive, neither of
// which is a negative noise power.
inline double mosChannelThermalDensity(double nlev, double gdsnoi, const MosChannelNoisePoint& p) {
  using mos_noise::kEightThirdsBoltzmann;
  if (nlev >= 3) {
    const double vdsX = p.vds * p.flowDirection;
    const double a = p.vdsat <= vdsX ? 0.0 : 1 - vdsX / p.vdsat;
    const double vg = p.flowDirection == 1 ? p.vgs : p.vgd;
    const double overdrive = std::max(vg - p.von, 0.0);
    return gdsnoi * kEightThirdsBoltzmann * p.beta * overdrive * (a * a + a + 1) * p.temperature / (a + 1);
  }
  return kEightThirdsBoltzmann * std::fabs(p.gm) * p.temperature;
}

// What the flicker density reads: the model's, the instance's, and the last
// load's drain current without the bulk-drain junction's.
struct MosFlickerInputs {
  double nlev, kf, af, tox;
  double m, effLength, effWidth;
  double current, gm;
};

// The flicker density and its frequency exponent, by the truncated noise
// level: 0 and 1 scale with a power of the current, 2 and 3 with gm squared.
inline double mosFlickerDensity(const MosFlickerInputs& in, double* exponent) {
  const double cox = mos_noise::kOxidePermittivity / in.tox;
  const double current = std::max(std::fabs(in.current), mos_noise::kFlickerFloor);
  const int level = static_cast<int>(in.nlev);
  *exponent = level == 0 || level == 1 ? -1.0 : -in.af;
  if (in.nlev == 0)
    return in.kf * in.m * std::pow(current, in.af) / (cox * in.effLength * in.effLength);
  if (in.nlev == 1)
    return in.kf * in.m * std::pow(current, in.af) / (cox * in.effLength * in.effWidth);
  if (in.nlev == 2 || in.nlev == 3)
    return in.kf * in.gm * in.gm / (cox * in.effLength * in.effWidth * in.m);
  return 0.0;
}

struct MosNoiseSource {
  int node1, node2;
  double density;  // per unit multiplier
  double exponent; // of the frequency
};

template <std::size_t N>
void mosNoiseOutputs(Circuit* circuit, DEVinstance* instance, const MosNoiseSource (&sources)[N],
                     RefArray<double>* values, double* total) {
  constexpr std::size_t kOutputs = N + 1;
  const double M = instance->multiplier;
  double results[N];
  double sum = 0;
  for (std::size_t k = 0; k < N; ++k) {
    results[k] = devif_NoiseSource(circuit, NoiseFrequencyShaped, sources[k].node1, sources[k].node2,
                                   M * sources[k].density, sources[k].exponent, instance);
    sum += results[k];
  }
  const std::size_t first = static_cast<std::size_t>(instance->word);
  if (values && instance->word >= 0 && first + kOutputs <= values->size()) {
    for (std::size_t k = 0; k < N; ++k)
      (*values)[first + k] = std::sqrt(results[k]);
    (*values)[first + N] = std::sqrt(sum);
  }
  if (total)
    *total += sum;
}
