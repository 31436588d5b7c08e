// The device temperature pass: every device type's temperature and
// pre-calculation operation over its models, then the batched elements.
#pragma once

#include <cstdint>
#include <vector>

class Circuit;

// 0, the first failing device type's code, or 34 after a floating-point fault
// in a device or with errors on the circuit's error list.
int CKTtemperature(Circuit* circuit);

// The inputs the temperature pass last ran on, for a sweep that repeats it
// at every point.
struct TemperaturePassInputs {
  bool valid = false;
  double temperature = 0.0;
  double nominalTemperature = 0.0;
  // Per device type, its parameter change count read before the type last ran
  // (kept for the types the pass may leave out).
  std::vector<std::uint64_t> changeCounts;
};

// CKTtemperature, leaving out the device types whose temperature operation
// reads only their own parameters and the two temperatures when `last`
// holds the same temperatures and their parameters have not been set since;
// `last` then takes the present inputs (cleared after a failure).
int CKTtemperatureSince(Circuit* circuit, TemperaturePassInputs* last);
