// What one parse is allowed to do: the dialect, the caller's choices and the
// circuit options that change the grammar.
#pragma once

#include <cstdint>

#include "kernel/expr/ExprOptionValues.h"

class Circuit;

struct ParserOptions {
  ParserOptions(Circuit* circuit, std::int32_t dialect, bool keepUnmatchedCalls = false, bool allowRecursion = false,
                bool keepCallsByName = false, bool noArgumentPadding = false);

  Circuit* circuit;
  // 0 native; 1, 2, 3 the foreign forms of "&", "|", "^", log and pwr.
  std::int32_t dialect;
  // A call of a name that matches nothing becomes a generic call node.
  bool keepUnmatchedCalls;
  bool allowRecursion;
  // Set when there is no circuit or its "disableTernaryConditional" is 0.
  bool ternaryEnabled;
  // Every call other than v and i becomes a generic call node.
  bool keepCallsByName;
  // "legacyExpressionParser": "!" does not end a name.
  bool legacyParser;
  // Default and hidden arguments of multi-argument built-ins are not appended.
  bool noArgumentPadding;
  // "relopThreshDetect": "<", ">", "<=", ">=" become calls of lt, gt, le, ge.
  bool relopFunctions;
  // The circuit's option values (defaults without a circuit).
  ExprOptionValues values;
};
