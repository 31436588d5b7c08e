// The matrix cells, solution and right-hand side a device load works on in
// each numeric mode: 80-bit for the double and 80-bit modes, binary128 in the
// binary128 mode. A load written once over the cell type picks them here.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/Precision.h"

template <class Cell>
struct PrecisionVectors;

template <>
struct PrecisionVectors<Real80> {
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  // A value formed from two doubles: in 80-bit arithmetic.
  static Real80 product(double a, double b) { return static_cast<Real80>(a) * b; }
  static Real80 quotient(double a, double b) { return static_cast<Real80>(a) / b; }
};

// The binary128 loads form the values they stamp in double and convert them.
template <>
struct PrecisionVectors<Quad> {
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad product(double a, double b) { return static_cast<Quad>(a * b); }
  static Quad quotient(double a, double b) { return static_cast<Quad>(a / b); }
};
