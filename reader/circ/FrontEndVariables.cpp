// The front end's variables as parameters of a circuit.
#include "reader/circ/FrontEndVariables.h"

#include <atomic>

#include "kernel/expr/VariableContext.h"

namespace {

// Holds one supplier function for the whole program. The CircuitDescription constructor calls
// defineFrontEndVariables, so the supplier must be set before that to reach the circuit there.
std::atomic<FrontEndVariableSource> variableSource{nullptr};

} // namespace

void setFrontEndVariableSource(FrontEndVariableSource source) { variableSource = source; }

std::vector<FrontEndVariable> frontEndVariables() {
  const FrontEndVariableSource source = variableSource;
  return source ? source() : std::vector<FrontEndVariable>();
}

void defineFrontEndVariables(Circuit* circuit) {
  // Read once, so that the null test and the call use the same pointer even if another thread
  // changes the supplier.
  const FrontEndVariableSource source = variableSource;
  if (!circuit || !source)
    return;
  for (const FrontEndVariable& variable : source())
    CKTdefineParamValue(circuit, variable.name, variable.value, true);
}
