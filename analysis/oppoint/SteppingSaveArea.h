// The last good solution (80-bit and binary128) and state vector 0 of a
// stepping strategy, saved after each converged step and restored after a
// failed one; and the clearing of those vectors before the stepping starts.
#pragma once

#include "kernel/Precision.h"
#include "platform/support/YVector.h"

class Circuit;
struct LoadMode;

class SteppingSaveArea {
public:
  explicit SteppingSaveArea(Circuit* circuit);

  // Zeroes right-hand side, solution, the binary128 solution and state vector 0.
  void clearCircuitVectors();
  // The state buffer is made on first need, after the first solve.
  void makeStateBuffer();
  void save();
  void restore();

private:
  Circuit* circuit_;
  int cells_;
  YVector<Real80> solution_;
  YVector<Quad> solutionQuad_;
  YVector<double> state0_;
};

// Sets the stepping flag of a load mode and clears it on every way out of a stage.
class IntermediateStepGuard {
public:
  explicit IntermediateStepGuard(LoadMode& loadMode);
  ~IntermediateStepGuard();
  IntermediateStepGuard(const IntermediateStepGuard&) = delete;
  IntermediateStepGuard& operator=(const IntermediateStepGuard&) = delete;

private:
  LoadMode& loadMode_;
};

// Counts one GMIN or source step in the statistics and in the context the
// convergence-failure records read.
void CKTcountSteppingStep(Circuit* circuit);

// A stage's Newton-iteration budget: exceeded once the circuit's total
// iterations pass the count at the start plus the limit; no budget for a
// limit of 0 or less.
class IterationBudget {
public:
  IterationBudget(const Circuit* circuit, int limit);
  bool exceeded() const;

private:
  const Circuit* circuit_;
  int start_;
  int limit_;
};
