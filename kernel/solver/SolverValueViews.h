// The circuit's views of its solver's value arrays, refreshed after every
// setup and load so that the partitioned load can write through them.
#pragma once

#include "kernel/CktLocalData.h"
#include "kernel/Precision.h"

class Circuit;

class SolverValueViews : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "SolverValueViews";
  explicit SolverValueViews(Circuit*) {}

  Real80* matrixValues = nullptr;
  int matrixValueCount = 0;
  Quad* matrixQuadValues = nullptr;
  int matrixQuadValueCount = 0;
};

// Asks the solver for its extended and binary128 value arrays (null and 0 from
// a solver that keeps none) and stores them in the circuit's views.
void CKTrefreshSolverValueViews(Circuit* circuit);
// The circuit's views (created empty on first request).
SolverValueViews* CKTsolverValueViews(Circuit* circuit);
