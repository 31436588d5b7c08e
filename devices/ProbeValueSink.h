// The output record into which the probe-output pass writes the probed
// terminal currents of the devices at each output point.
#pragma once

class ProbeValueSink {
public:
  virtual ~ProbeValueSink() = default;
  // The value of output `index`; `imaginary` is the second part of a complex point.
  virtual void writeValue(double imaginary, double value, int index) = 0;
};
