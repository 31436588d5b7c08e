// Gathers probed values written one at a time and hands them to the output
// in runs: a device pass that writes value by value then costs the output
// one call per run, not one per value.
#pragma once

#include <cstddef>

#include "kernel/device/ProbeValueSink.h"

class ProbeValueBuffer final : public ProbeValueSink {
public:
  explicit ProbeValueBuffer(ProbeValueSink* output) : output_(output) {}
  ProbeValueBuffer(const ProbeValueBuffer&) = delete;
  ProbeValueBuffer& operator=(const ProbeValueBuffer&) = delete;

  void writeValue(double, double value, int index) override {
    indexes_[count_] = index;
    values_[count_] = value;
    if (++count_ == kRun)
      flush();
  }
  // The values held go first, so that the output sees every value in order.
  void writeValues(const int* indexes, const double* values, std::size_t count) override {
    flush();
    output_->writeValues(indexes, values, count);
  }
  // The row and its places are the output's.
  std::uint64_t rowLayout() const override { return output_->rowLayout(); }
  std::uint64_t beginRowPlaces() override { return output_->beginRowPlaces(); }
  bool rowPlace(int index, ProbeRowPlace* place) override { return output_->rowPlace(index, place); }
  double* row() override { return output_->row(); }
  void rowWritten() override { output_->rowWritten(); }
  // Hands the values held to the output.
  void flush() {
    if (count_ > 0)
      output_->writeValues(indexes_, values_, count_);
    count_ = 0;
  }

private:
  static constexpr std::size_t kRun = 256;
  ProbeValueSink* output_;
  std::size_t count_ = 0;
  int indexes_[kRun];
  double values_[kRun];
};
