// The output record that device passes write probed terminal currents into.
// Whoever writes a run's points (the fast-current data of run control)
// implements it; devices and the batch only write through it.
#pragma once

class ProbeValueSink {
public:
  virtual ~ProbeValueSink() = default;
  // Writes `value` to output `index`; the device passes give `x` as 0.
  virtual void writeValue(double x, double value, int index) = 0;
};
