// What kind of parameter pass is running, as the distribution calls of the
// expressions read it: a non-statistical step, a key-collecting pass, or a
// statistical pass with its perturbation.
#pragma once

#include <cstdint>

#include "platform/kelvar/YString.h"

class MonteCarloContext {
public:
  MonteCarloContext() = default;
  MonteCarloContext(bool isNonStatistical, bool isCollectOnly)
      : nonStatistical(isNonStatistical), collectOnly(isCollectOnly) {}

  // First argument of the distribution call being evaluated.
  double callArgument = 0;
  // Distribution calls evaluate to 1.0.
  std::uint8_t nonStatistical = 1;
  // Every distribution call runs its generator to register its variable;
  // values are not stored.
  std::uint8_t collectOnly = 0;
  // The random variable a sensitivity step perturbs, and by how much.
  YString modeName;
  double span = 0;
};
