// The operating point at sweep points: state rotation and step recording,
// with the sweep step taken as a time step, before the operating-point driver.
#include "analysis/swept/SweepOperatingPoint.h"

#include <cstring>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SavedSolutionState.h"
#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "analysis/oppoint/CktOp.h"
#include "analysis/swept/SweptRunner.h"

namespace {

// Solves the operating point either from scratch or by continuing from an earlier solution. A
// continuation rotates the state vectors, records the step and then calls CKTopForSweep, so the
// previous solution already sits in states[1] when the solve begins. CKTopAtSweepStart serves the
// first inner point and refreshes the saved solution for the next outer step; CKTopContinue serves
// the points after it.
constexpr int kOpMode = 1;
constexpr int kSweepMode = 5;

// The circuit's time step becomes s; a non-zero s enters the history unless
// the history's newest entry is 0.
void recordStep(Circuit* circuit, double s) {
  circuit->timeStep = s;
  if (s == 0 || circuit->previousSteps[0] == 0)
    return;
  for (int k = 6; k >= 1; --k)
    circuit->previousSteps[k] = circuit->previousSteps[k - 1];
  circuit->previousSteps[0] = s;
}

} // namespace

void CKTrotateSweepStates(Circuit* circuit) {
  const int n = CKTstateVectorCount(circuit);
  // Only pointers move: vectors a, b, c become c, a, b. The oldest buffer is reused as states[0]
  // and holds stale values until it is written. At least one vector must exist.
  double* oldest = circuit->states[n - 1];
  for (int k = n - 1; k >= 1; --k)
    circuit->states[k] = circuit->states[k - 1];
  circuit->states[0] = oldest;
}

void CKTinitStepHistory(Circuit* circuit, double step) {
  circuit->timeStep = step;
  for (int k = 0; k < 7; ++k)
    circuit->previousSteps[k] = step != 0 ? step : k == 0 ? 0.0 : 1.0;
}

int CKTopContinue(Circuit* circuit, RunContext* context, Simulation* simulation, double value, double step) {
  CKTrotateSweepStates(circuit);
  CKTlocalData<DCSweepState>(circuit);
  recordStep(circuit, step);
  return CKTopForSweep(circuit, context, simulation, kSweepMode, circuit->optionBlock->itl2, false, value);
}

int CKTopAtSweepStart(Circuit* circuit, RunContext* context, Simulation* simulation, SavedSolutionState* saved,
                      double value) {
  if (saved && saved->numStates != -1) {
    saved->restore(circuit);
    CKTrotateSweepStates(circuit);
    CKTlocalData<DCSweepState>(circuit);
    recordStep(circuit, saved->stepSize);
    const int result = CKTopForSweep(circuit, context, simulation, kOpMode, circuit->optionBlock->itl2, true, value);
    // A failed solve leaves the last good saved solution in place.
    if (result == OK)
      saved->save(circuit);
    return result;
  }
  const int result = CKTopForJob(circuit, context, simulation, kOpMode, circuit->optionBlock->itl1);
  // This path has no earlier point, so the new state is copied to serve as its own predecessor.
  if (circuit->numStates > 0 && circuit->states[0] && circuit->states[1])
    std::memcpy(circuit->states[1], circuit->states[0], sizeof(double) * static_cast<std::size_t>(circuit->numStates));
  if (saved && result == OK)
    saved->save(circuit);
  return result;
}
