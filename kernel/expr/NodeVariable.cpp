// The value of a node-voltage variable: the node's entry of the solution.
#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/expr/Variable.h"

double NodeVariable::getValue(int derivative) const {
  if (derivative != 0)
    return 0.0;
  assert(circuit && circuit->solution);
  return static_cast<double>(circuit->solution[equation]);
}
