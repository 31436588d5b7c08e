// Builds the options of one parse from the circuit and the caller's choices.
#include "kernel/expr/ParserOptions.h"

// Starts from fixed defaults and the caller's choices, then lets the circuit's options override
// three grammar switches.
ParserOptions::ParserOptions(Circuit* circuitIn, std::int32_t dialectIn, bool keepUnmatched, bool recursion,
                             bool byName, bool noPadding)
    : circuit(circuitIn), dialect(dialectIn), keepUnmatchedCalls(keepUnmatched), allowRecursion(recursion),
      ternaryEnabled(true), keepCallsByName(byName), legacyParser(false), noArgumentPadding(noPadding),
      relopFunctions(false), values(ExprOptionValues::fromCircuit(circuitIn)) {
  // Without a circuit the conditional operator stays enabled and the other two switches stay off.
  // The first option disables, hence the negation.
  if (circuit) {
    ternaryEnabled = !values.disableTernaryConditional;
    legacyParser = values.legacyExpressionParser;
    relopFunctions = values.relopThreshDetect;
  }
}
