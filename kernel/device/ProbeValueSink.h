// The output record that device passes write probed terminal currents into.
// Whoever writes a run's points (the fast-current data of run control)
// implements it; devices and the batch only write through it.
#pragma once

#include <cstddef>

class ProbeValueSink {
public:
  virtual ~ProbeValueSink() = default;
  // Writes `value` to output `index`; the device passes give `x` as 0.
  virtual void writeValue(double x, double value, int index) = 0;
  // Writes values[k] to output indexes[k], in order, as writeValue would
  // with x 0; a device with many values hands them in runs, one call each.
  virtual void writeValues(const int* indexes, const double* values, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
      writeValue(0.0, values[k], indexes[k]);
  }
};
