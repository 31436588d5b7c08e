// The front end's variables, which a netlist reads as parameters. The program,
// which holds the front-end channel, supplies them; without a supplier, or
// without a front end, there are none.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class Circuit;

struct FrontEndVariable {
  YString name;
  double value = 0.0;
};

// Gives the front end's variables in the order in which they are defined.
using FrontEndVariableSource = std::vector<FrontEndVariable> (*)();

void setFrontEndVariableSource(FrontEndVariableSource source);

// The front end's variables; none without a supplier.
std::vector<FrontEndVariable> frontEndVariables();

// Defines each of the front end's variables as a global constant parameter of
// the circuit; a name defined already keeps its value.
void defineFrontEndVariables(Circuit* circuit);
