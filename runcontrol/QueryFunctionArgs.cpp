// Argument reading and results of the query script functions.
#include "runcontrol/QueryFunctionArgs.h"

#include <strings.h>

#include "reader/circ/CircuitDescription.h"
#include "runcontrol/Simulation.h"

// Needs a current simulation; null while that simulation has no circuit description.
Circuit* currentCircuitOrNull() {
  CircuitDescription* description = getCurrentSimulation()->circuitDescription();
  return description ? description->circuit() : nullptr;
}

// Null for an argument that holds no texts or is empty; the pointer returned is the argument's
// own, not a copy.
const char* firstText(const FuncArgs& args, int i) {
  const char* const* strings = args.getStrings(i);
  return strings && args.getLength(i) > 0 ? strings[0] : nullptr;
}

// Looks through every element of the argument; a null element matches nothing.
bool hasOptionWord(const FuncArgs& args, int i, const char* word) {
  const char* const* strings = args.getStrings(i);
  if (!strings)
    return false;
  for (std::int64_t k = 0; k < args.getLength(i); ++k)
    if (equalsIgnoringCase(strings[k], word))
      return true;
  return false;
}

// Searches from the end: for text, text, number it gives 1.
int lastTextArgument(const FuncArgs& args) {
  for (int i = args.getCount() - 1; i >= 0; --i)
    if (args.getStrings(i))
      return i;
  return -1;
}

// A null equals nothing, not even another null, so callers may pass firstText results unchecked.
bool equalsIgnoringCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

void setTextResult(FuncResult* result, const std::vector<std::string>& texts) {
  char** slots = result->makeStrings(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i)
    slots[i] = ost_CopyString(texts[i]);
}
