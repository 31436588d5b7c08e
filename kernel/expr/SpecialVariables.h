// The special variables that expressions read from the running circuit:
// "time", "temp", "ptaramp", "hertz", "analysis" and "$ag0".
#pragma once

#include <cstdint>

#include "kernel/Precision.h"

class Circuit;

enum SpecialVariableNumber : std::int32_t {
  SpecialTime = 0,
  SpecialTemp = 1,
  SpecialPtaRamp = 2,
  SpecialHertz = 3,
  SpecialAnalysis = 4,
  SpecialAg0 = 5,
};

// The number of a special variable's name (case-blind), or -1.
std::int32_t findSpecialVariable(const char* name);

// The dependency level that reading special variable `number` gives a tree.
std::int32_t specialVariableLevel(Circuit* circuit, std::int32_t number);

// The value of special variable `number` in 80-bit arithmetic; 0 for other
// numbers and without a circuit.
Real80 specialVariableValue(const Circuit* circuit, std::int32_t number);
