// The pseudo-transient operating point's copies of the circuit vectors.
#include "analysis/oppoint/PtaSavedState.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/solver/SparseSolver.h"

namespace {

// Copies the circuit's vectors into buffers of its own and back, so that a pseudo-transient run
// can be undone or its solution kept. The copy helpers pass over a null circuit vector or a zero
// count and leave the target as it was. The caller chooses the order: after the run, growStates
// comes before saveState0, and keepState0AsFirst before restoreStates, so that the state found
// lands in vector 0.
template <class T>
void copyIn(YVector<T>& saved, const T* from, int count) {
  if (from && count > 0)
    std::copy_n(from, count, saved.data());
}

template <class T>
void copyOut(const YVector<T>& saved, T* to, int count) {
  if (to && count > 0)
    std::copy_n(saved.data(), count, to);
}

} // namespace

// A maxOrd of 2 gives 4 vectors, raised to 5; a maxOrd of 7 gives 9, cut to 8. Without a matrix
// cells_ is 0 and the solution copies do nothing.
PtaSavedState::PtaSavedState(Circuit* circuit)
    : circuit_(circuit), stateLength_(circuit->numStates),
      vectorCount_(std::clamp(*circuit->maxOrd + 2, 5, kMaxVectors)),
      cells_(circuit->matrix ? circuit->solver->getSize(circuit->matrix) + 1 : 0),
      rhs_(static_cast<std::size_t>(cells_)), solution_(static_cast<std::size_t>(cells_)),
      state0_(static_cast<std::size_t>(stateLength_)) {
  for (int k = 0; k < vectorCount_; ++k)
    states_[k].resize(static_cast<std::size_t>(stateLength_));
  if (circuit->solutionQuad) {
    rhsQuad_.resize(static_cast<std::size_t>(cells_));
    solutionQuad_.resize(static_cast<std::size_t>(cells_));
  }
}

void PtaSavedState::saveSolution() {
  copyIn(rhs_, circuit_->rhs, cells_);
  copyIn(solution_, circuit_->solution, cells_);
  if (rhsQuad_.size() != 0) {
    copyIn(rhsQuad_, circuit_->rhsQuad, cells_);
    copyIn(solutionQuad_, circuit_->solutionQuad, cells_);
  }
}

void PtaSavedState::restoreSolution() {
  copyOut(rhs_, circuit_->rhs, cells_);
  copyOut(solution_, circuit_->solution, cells_);
  if (rhsQuad_.size() != 0) {
    copyOut(rhsQuad_, circuit_->rhsQuad, cells_);
    copyOut(solutionQuad_, circuit_->solutionQuad, cells_);
  }
}

// The smaller of the two lengths bounds the copy, since the circuit's state count may have changed
// since construction.
void PtaSavedState::saveStates() {
  for (int k = 0; k < vectorCount_; ++k)
    copyIn(states_[k], circuit_->states[k], std::min(stateLength_, circuit_->numStates));
}

void PtaSavedState::restoreStates() {
  for (int k = 0; k < vectorCount_; ++k)
    copyOut(states_[k], circuit_->states[k], std::min(stateLength_, circuit_->numStates));
}

void PtaSavedState::growStates() {
  if (circuit_->numStates <= stateLength_)
    return;
  // Raising this length also lifts the bound used by later copies, so the added states are saved
  // and restored too.
  stateLength_ = circuit_->numStates;
  for (int k = 0; k < vectorCount_; ++k)
    states_[k].resize(static_cast<std::size_t>(stateLength_));
  state0_.resize(static_cast<std::size_t>(stateLength_));
}

void PtaSavedState::saveState0() {
  copyIn(state0_, circuit_->states[0], std::min(stateLength_, circuit_->numStates));
}

void PtaSavedState::restoreState0() {
  copyOut(state0_, circuit_->states[0], std::min(stateLength_, circuit_->numStates));
}

// Replaces the vector 0 saved before the run; the other saved vectors keep their old contents.
void PtaSavedState::keepState0AsFirst() {
  std::copy_n(state0_.data(), stateLength_, states_[0].data());
}
