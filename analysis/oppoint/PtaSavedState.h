// What the pseudo-transient operating point keeps of the circuit from before
// its transient run: the state vectors, the solution and right-hand side (80-bit
// and binary128) and state vector 0, put back once the method has ended.
#pragma once

#include "kernel/Precision.h"
#include "platform/support/YVector.h"

class Circuit;

class PtaSavedState {
public:
  static constexpr int kMaxVectors = 8;

  // Sized for the circuit as it is: option maxOrd + 2 state vectors, at least
  // 5 and at most 8.
  explicit PtaSavedState(Circuit* circuit);

  void saveSolution();
  void restoreSolution();
  void saveStates();
  void restoreStates();
  // Enlarges every saved state vector, zero-filled, when the circuit's state
  // count has grown since the start.
  void growStates();
  void saveState0();
  void restoreState0();
  // Copies the saved state vector 0 into the first saved state vector.
  void keepState0AsFirst();

  int stateVectorCount() const { return vectorCount_; }
  int stateLength() const { return stateLength_; }

private:
  Circuit* circuit_;
  YVector<double> states_[kMaxVectors];
  int stateLength_;
  int vectorCount_;
  int cells_;
  YVector<Real80> rhs_;
  YVector<Real80> solution_;
  YVector<Quad> rhsQuad_;
  YVector<Quad> solutionQuad_;
  YVector<double> state0_;
};
