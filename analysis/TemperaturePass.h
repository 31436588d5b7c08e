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
  std::vector<std::uint64_t> changeCounts; // per device type
  std::uint64_t changeTotal = 0;           // read with changeCounts
  std::vector<std::uint64_t> freshCounts;  // room for the next reading
};

// CKTtemperature, leaving out the device types whose temperature operation
// reads only their own parameters and the two temperatures when `last`
// holds the same temperatures and their parameters have not been set since;
// `last` then takes the present inputs (cleared after a failure).
int CKTtemperatureSince(Circuit* circuit, TemperaturePassInputs* last);
