// The constants that sweeps and optimiser trials define by name before the
// netlist is entered, and whether the circuit knows the name: an expression
// reads it, or the netlist defines it too.
#pragma once

#include "kernel/expr/Variable.h"

class Circuit;

class ProvisionalConstant : public ConstVariable {
public:
  ProvisionalConstant(const YString& variableName, double value, ConstKind kind)
      : ConstVariable(variableName, value, kind) {}

  bool known = false;
};

// Marks the variable known when it is a provisional constant.
void markProvisionalConstantKnown(Variable* variable);
// Whether `name` is a constant that a sweep or the optimiser defined and that
// the circuit neither defines nor reads in any expression.
bool CKTparamUnknownToCircuit(Circuit* circuit, const YString& name);
