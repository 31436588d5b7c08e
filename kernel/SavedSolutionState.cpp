// Saving and restoring the last converged point of a multi-point run.
#include "kernel/SavedSolutionState.h"

#include <algorithm>
#include <cstring>

#include "kernel/Circuit.h"
#include "platform/support/AlignedMemory.h"
#include "platform/support/MemoryException.h"

// Keeps a copy of a circuit's last converged point so that the next run can start from it. The
// constructor leaves numStates at -1, which makes restore skip the vectors until a save has run.
// Saving reads the solution from the circuit's rhs, whereas restoring writes it to the circuit's
// solution vector. The step history has its own flag, and stepSize can seed it before any history
// was copied.
SavedSolutionState::SavedSolutionState()
    : states{nullptr, nullptr}, solution(nullptr), solutionQuad(nullptr), previousSteps{}, stepSize(-1.0),
      numStates(-1), historyValid(false), numCells(0) {}

SavedSolutionState::~SavedSolutionState() {
  delete[] states[1];
  delete[] states[0];
  delete[] solution;
  sp_FreeAlign(solutionQuad);
}

void SavedSolutionState::save(Circuit* circuit) {
  const int cells = circuit->solver->getSize(circuit->matrix) + 1;
  const int stateCount = circuit->numStates > 0 ? circuit->numStates : 0;

  // The initial -1 differs from every count, so the first save always passes here.
  if (numStates != stateCount) {
    for (double*& copy : states) {
      delete[] copy;
      copy = stateCount > 0 ? new double[stateCount]() : nullptr;
    }
  }
  numStates = stateCount;
  if (!solution || numCells != cells) {
    delete[] solution;
    solution = new Real80[cells]();
    sp_FreeAlign(solutionQuad);
    solutionQuad = nullptr;
  }
  // The binary128 copy exists only once a circuit with rhsQuad is saved; a size change above has
  // already dropped a copy of the old length.
  if (circuit->rhsQuad && !solutionQuad) {
    solutionQuad = static_cast<Quad*>(sp_MallocAlign(sizeof(Quad) * cells, 16));
    if (!solutionQuad)
      throw MemoryException("Detected in SavedSolutionState::save");
  }
  numCells = cells;

  for (int s = 0; s < 2; ++s)
    if (states[s] && circuit->states[s])
      std::memcpy(states[s], circuit->states[s], sizeof(double) * stateCount);
  if (circuit->rhs)
    std::copy(circuit->rhs, circuit->rhs + cells, solution);
  if (circuit->rhsQuad && solutionQuad)
    std::copy(circuit->rhsQuad, circuit->rhsQuad + cells, solutionQuad);

  // Without a valid history the first save seeds one from stepSize: 1e-9 fills all seven entries
  // with 1e-9. Later saves copy the circuit's own steps.
  if (historyValid) {
    std::copy(std::begin(circuit->previousSteps), std::end(circuit->previousSteps), previousSteps);
  } else if (stepSize != -1.0) {
    if (stepSize == 0.0) {
      previousSteps[0] = 0.0;
      std::fill(previousSteps + 1, previousSteps + 7, 1.0);
    } else {
      std::fill(previousSteps, previousSteps + 7, stepSize);
    }
    historyValid = true;
  }
}

void SavedSolutionState::restore(Circuit* circuit) const {
  if (numStates >= 0) {
    // A circuit of another size than at the save takes only the common part.
    const int cells = std::min(numCells, circuit->solver->getSize(circuit->matrix) + 1);
    if (circuit->solution && solution)
      std::copy(solution, solution + cells, circuit->solution);
    if (circuit->solutionQuad && solutionQuad)
      std::copy(solutionQuad, solutionQuad + cells, circuit->solutionQuad);
    // Saved 12 states against a circuit with 8 copies 8, so neither array is overrun.
    const int stateCount = std::min(numStates, circuit->numStates);
    for (int s = 0; s < 2; ++s)
      if (states[s] && circuit->states[s] && stateCount > 0)
        std::memcpy(circuit->states[s], states[s], sizeof(double) * stateCount);
  }
  if (historyValid) {
    std::copy(std::begin(previousSteps), std::end(previousSteps), circuit->previousSteps);
    circuit->timeStep = previousSteps[0];
  }
}
