// The noise outputs every MOSFET level shares: N sources between node pairs
// (flicker, channel thermal and the series resistances, in the level's own
// order), each scaled by the instance's multiplier, and their total; the
// root densities go to the instance's N + 1 outputs.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "devices/NoiseSourceDensity.h"
#include "platform/support/RefArray.h"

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
