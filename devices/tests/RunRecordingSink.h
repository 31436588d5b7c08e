#pragma once
// A probe-value sink that takes runs only and records each run's length and
// the (output index, value) pairs in the order they arrive.

#include <cstddef>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/device/ProbeValueSink.h"

class RunRecordingSink : public ProbeValueSink {
public:
  void writeValue(double, double, int) override { ADD_FAILURE() << "a value written on its own"; }
  void writeValues(const int* indexes, const double* values, std::size_t count) override {
    runs.push_back(count);
    for (std::size_t k = 0; k < count; ++k)
      writes.emplace_back(indexes[k], values[k]);
  }
  std::vector<std::size_t> runs;
  std::vector<std::pair<int, double>> writes;
};
