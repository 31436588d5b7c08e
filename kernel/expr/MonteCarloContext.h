// What kind of parameter pass is running, as the distribution calls of the
// expressions read it: a non-statistical step, a key-collecting pass, or a
// statistical pass with its perturbation; and the random variables it met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/expr/RandomKeyTable.h"
#include "platform/support/YString.h"

// The sweep iterator of a step pass, held for the statistical functions that
// read it. The kernel never looks inside: the engine stores its iterator here
// and is the one to read it back (CKTpassSweepIterator).
using SweepReference = std::shared_ptr<void>;

class MonteCarloContext {
public:
  MonteCarloContext() = default;
  MonteCarloContext(bool isNonStatistical, bool isCollectOnly)
      : nonStatistical(isNonStatistical), collectOnly(isCollectOnly) {}
  MonteCarloContext(bool isNonStatistical, bool isCollectOnly, double stepSpan, YString stepModeName,
                    SweepReference stepSweep)
      : sweep(std::move(stepSweep)), nonStatistical(isNonStatistical), collectOnly(isCollectOnly),
        modeName(std::move(stepModeName)), span(stepSpan) {}
  // Owns its key table; a pass keeps its context on its stack.
  MonteCarloContext(const MonteCarloContext&) = delete;
  MonteCarloContext& operator=(const MonteCarloContext&) = delete;

  // The random variables of the pass, created on first use.
  RandomKeyTable& keyTable() {
    if (!keyTable_)
      keyTable_ = std::make_unique<RandomKeyTable>(kRandomKeyTableBuckets);
    return *keyTable_;
  }
  bool hasKeyTable() const { return keyTable_ != nullptr; }

  // A step pass keeps the values of its variables by their numbers among the
  // circuit's random variables: the value the variable took in the pass, or
  // null before its first use.
  const double* numberedValue(std::int32_t number) const {
    const auto at = static_cast<std::size_t>(number);
    return number >= 0 && at < numberedKnown_.size() && numberedKnown_[at] ? &numberedValues_[at] : nullptr;
  }
  void setNumberedValue(std::int32_t number, double value) {
    const auto at = static_cast<std::size_t>(number);
    if (at >= numberedKnown_.size()) {
      numberedKnown_.resize(at + 1, 0);
      numberedValues_.resize(at + 1, 0.0);
    }
    numberedKnown_[at] = 1;
    numberedValues_[at] = value;
  }

  // First argument of the distribution call being evaluated.
  double callArgument = 0;
  // Empty except in a step pass.
  SweepReference sweep;
  // Distribution calls evaluate to 1.0.
  std::uint8_t nonStatistical = 1;
  // Every distribution call runs its generator to register its variable;
  // values are not stored.
  std::uint8_t collectOnly = 0;
  // The random variable a sensitivity step perturbs, and by how much.
  YString modeName;
  double span = 0;

private:
  std::unique_ptr<RandomKeyTable> keyTable_;
  std::vector<double> numberedValues_;
  std::vector<std::uint8_t> numberedKnown_;
};
