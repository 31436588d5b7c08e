// The node values that readbacks read after a solve: the value of the last
// solve (the right-hand side, or under incremental iteration the solution
// minus the update the right-hand side holds), and the complex AC solution.
#pragma once

#include <complex>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

inline double solvedNodeValue(const Circuit* circuit, int node) {
  if (circuit->optionBlock->enableIncrementalIteration != 0)
    return static_cast<double>(circuit->solution[node] - circuit->rhs[node]);
  return static_cast<double>(circuit->rhs[node]);
}

inline std::complex<double> acNodeValue(const Circuit* circuit, int node) {
  return {static_cast<double>(circuit->rhs[node]), static_cast<double>(circuit->rhsImag[node])};
}
