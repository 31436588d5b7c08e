// The circuit option values that parsing, the node constructors and the
// derivative rules read, taken once per parse so that a tree keeps its own.
#pragma once

#include <cstdint>

#include "kernel/expr/ParseTree.h"

class Circuit;

struct ExprOptionValues {
  LogicLevels logic;
  bool zeroSqrtZeroDeriv = false;        // "zeroSqrtZeroDeriv"
  bool disableTernaryConditional = false; // "disableTernaryConditional"
  bool legacyExpressionParser = false;   // "legacyExpressionParser"
  bool relopThreshDetect = false;        // "relopThreshDetect"
  std::int32_t allowDivZero = 0;         // "allowDivZero"
  std::int32_t starstarMode = 0;         // "starstarMode"

  // The circuit's values; the registered defaults when there is no circuit.
  static ExprOptionValues fromCircuit(const Circuit* circuit);
};
