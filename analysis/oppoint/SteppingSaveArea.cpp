// Save areas of the stepping strategies.
#include "analysis/oppoint/SteppingSaveArea.h"

#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "loadservices/LoadMode.h"
#include "devices/load/ConvFailContext.h"

// Keeps the last converged point of a stepping strategy and offers the small helpers for its flag,
// step count and iteration budget. A strategy clears the circuit vectors, then calls
// makeStateBuffer after each solve, save() on success and restore() on failure. The solution
// buffers are sized once from the matrix, while the state buffer follows the circuit's state
// count.
SteppingSaveArea::SteppingSaveArea(Circuit* circuit)
    : circuit_(circuit), cells_(circuit->solver->getSize(circuit->matrix) + 1),
      solution_(static_cast<std::size_t>(cells_)) {
  if (circuit->solutionQuad)
    solutionQuad_.resize(static_cast<std::size_t>(cells_));
}

void SteppingSaveArea::clearCircuitVectors() {
  std::fill_n(circuit_->rhs, cells_, Real80(0));
  std::fill_n(circuit_->solution, cells_, Real80(0));
  if (circuit_->solutionQuad)
    std::fill_n(circuit_->solutionQuad, cells_, Quad(0));
  if (circuit_->states[0])
    std::fill_n(circuit_->states[0], circuit_->numStates, 0.0);
}

void SteppingSaveArea::makeStateBuffer() {
  if (state0_.size() != static_cast<std::size_t>(circuit_->numStates))
    state0_.resize(static_cast<std::size_t>(circuit_->numStates));
}

void SteppingSaveArea::save() {
  std::copy_n(circuit_->solution, cells_, solution_.data());
  if (circuit_->solutionQuad && solutionQuad_.size() != 0)
    std::copy_n(circuit_->solutionQuad, cells_, solutionQuad_.data());
  // The length comes from the buffer, not the circuit, so makeStateBuffer must have run since the
  // state count last changed.
  if (circuit_->states[0] && state0_.size() != 0)
    std::copy_n(circuit_->states[0], state0_.size(), state0_.data());
}

// Needs an earlier save(); before one, the buffers hold no converged point.
void SteppingSaveArea::restore() {
  std::copy_n(solution_.data(), cells_, circuit_->solution);
  if (circuit_->solutionQuad && solutionQuad_.size() != 0)
    std::copy_n(solutionQuad_.data(), cells_, circuit_->solutionQuad);
  if (circuit_->states[0] && state0_.size() != 0)
    std::copy_n(state0_.data(), state0_.size(), circuit_->states[0]);
}

IntermediateStepGuard::IntermediateStepGuard(LoadMode& loadMode) : loadMode_(loadMode) {
  loadMode_.intermediateStep = true;
}

// Clears the flag rather than putting back an earlier value, so guards on the same load mode must
// not be nested.
IntermediateStepGuard::~IntermediateStepGuard() { loadMode_.intermediateStep = false; }

void CKTcountSteppingStep(Circuit* circuit) {
  circuit->statistics->stepCount += 1;
  CKTconvFailContext(circuit)->steppingStep = circuit->statistics->stepCount;
}

IterationBudget::IterationBudget(const Circuit* circuit, int limit)
    : circuit_(circuit), start_(circuit->statistics->totalIterations), limit_(limit) {}

// The limit itself is still allowed: with a start of 100 and a limit of 50, a total of 150 passes
// and 151 exceeds.
bool IterationBudget::exceeded() const {
  return limit_ > 0 && circuit_->statistics->totalIterations > start_ + limit_;
}
