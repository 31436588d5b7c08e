// The solution, the first two state vectors and the time-step history of the
// last converged point of a multi-point run, so that the next point starts
// from it.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"

class Circuit;

class SavedSolutionState {
public:
  SavedSolutionState();
  ~SavedSolutionState();
  SavedSolutionState(const SavedSolutionState&) = delete;
  SavedSolutionState& operator=(const SavedSolutionState&) = delete;

  // Copies the circuit's rhs (the solution after the last solve), rhsQuad,
  // state vectors 0 and 1 and step history into the record. The arrays follow
  // the circuit's current sizes: a larger circuit re-sizes them.
  void save(Circuit* circuit);
  // Writes the saved solution into the circuit's solution (and solutionQuad),
  // the states into state vectors 0 and 1, and a valid history into
  // previousSteps and timeStep. A record never saved leaves the circuit alone.
  void restore(Circuit* circuit) const;

  double* states[2];
  Real80* solution;
  Quad* solutionQuad;
  double previousSteps[7];
  double stepSize; // -1.0: none
  std::int32_t numStates; // -1: nothing saved yet
  bool historyValid;
  std::int32_t numCells; // cells of solution and solutionQuad (equations + 1)
};
