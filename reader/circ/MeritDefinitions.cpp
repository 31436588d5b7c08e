// The netlist's merit functions, entered into the circuit's random-variable
// table for the statistical runs that evaluate them.
#include "reader/circ/CircuitDescription.h"
#include "statistics/RandomVarTable.h"

void CircuitDescription::addMeritFunction(const YString& name, const YString& expression) {
  if (Circuit* target = circuit())
    CKTaddMeritFunction(target, name, expression);
}
