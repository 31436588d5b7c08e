// The argument reads and the circuit lookup of the circuit query functions.
#include "runcontrol/CircuitQueryResults.h"

#include <climits>

#include "reader/circ/CircuitDescription.h"
#include "runcontrol/Simulation.h"

namespace circuit_query {

Circuit* currentCircuit() {
  CircuitDescription* circ = getCurrentSimulation()->circuitDescription();
  return circ ? circ->circuit() : nullptr;
}

// Bounds and null elements are checked before the copy, so an absent element and an empty text
// look the same to the caller.
std::string textElement(const FuncArgs& args, int n, std::int64_t i) {
  const char* const* strings = args.getStrings(n);
  if (!strings || i < 0 || i >= args.getLength(n) || !strings[i])
    return {};
  return strings[i];
}

double realElement(const FuncArgs& args, int n, std::int64_t i, double fallback) {
  const double* reals = args.getReals(n);
  if (!reals || i < 0 || i >= args.getLength(n))
    return fallback;
  return reals[i];
}

int truncatedInt(double value) {
  // NaN needs its own test: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value))
    return 0;
  // Limits are tested before the cast, so 3e9 gives INT_MAX, and -2.7 passes through to become -2.
  if (value >= static_cast<double>(INT_MAX))
    return INT_MAX;
  if (value <= static_cast<double>(INT_MIN))
    return INT_MIN;
  return static_cast<int>(value);
}

bool hasWord(const FuncArgs& args, int n, const char* word) {
  for (std::int64_t i = 0; i < args.getLength(n); ++i)
    if (sp_EqualNoCase(textElement(args, n, i), word))
      return true;
  return false;
}

// Returns the argument's own pointer, not a copy.
const char* firstText(const FuncArgs& args, int n) {
  const char* const* strings = args.getStrings(n);
  return strings && args.getLength(n) > 0 ? strings[0] : nullptr;
}

int lastTextArgument(const FuncArgs& args) {
  // Searches from the end: for text, number, text, number the result is 2.
  for (int i = args.getCount() - 1; i >= 0; --i)
    if (args.getStrings(i))
      return i;
  return -1;
}

// A null on either side gives false, even when both are null.
bool equalsIgnoringCase(const char* a, const char* b) { return a && b && sp_EqualNoCase(a, b); }

} // namespace circuit_query
