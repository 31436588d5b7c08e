// The noise outputs every MOSFET level shares: six sources between node
// pairs (flicker, channel thermal and the four series resistances, in the
// level's own order), each scaled by the instance's multiplier, and their
// total; the root densities go to the instance's seven outputs.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "devices/NoiseSourceDensity.h"
#include "platform/kelvar/RefArray.h"

struct MosNoiseSource {
  int node1, node2;
  double density;  // per unit multiplier
  double exponent; // of the frequency
};

inline void mosNoiseOutputs(Circuit* circuit, DEVinstance* instance, const MosNoiseSource (&sources)[6],
                            RefArray<double>* values, double* total) {
  constexpr int kOutputs = 7;
  const double M = instance->multiplier;
  double results[6];
  double sum = 0;
  for (int k = 0; k < 6; ++k) {
    results[k] = devif_NoiseSource(circuit, NoiseFrequencyShaped, sources[k].node1, sources[k].node2,
                                   M * sources[k].density, sources[k].exponent, instance);
    sum += results[k];
  }
  const std::size_t first = static_cast<std::size_t>(instance->word);
  if (values && instance->word >= 0 && first + kOutputs <= values->size()) {
    for (int k = 0; k < 6; ++k)
      (*values)[first + static_cast<std::size_t>(k)] = std::sqrt(results[k]);
    (*values)[first + 6] = std::sqrt(sum);
  }
  if (total)
    *total += sum;
}
