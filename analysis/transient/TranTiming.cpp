// The transient run's share of the iteration count and of the factor,
// solve and wall times.
#include "analysis/transient/TranJob.h"

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "platform/support/Seconds.h"

// Records the running totals as marks, so that stop can add just the growth since then. The clock
// is read only when acct is set.
void TranTiming::start(Circuit* circuit) {
  const CircuitStatistics& statistics = *circuit->statistics;
  startSeconds = circuit->optionBlock->acct ? seconds() : 0.0;
  iterationMark = statistics.totalIterations;
  factorMark = statistics.factorTime;
  solveMark = statistics.solveTime;
}

void TranTiming::stop(Circuit* circuit) {
  CircuitStatistics& statistics = *circuit->statistics;
  statistics.transientIterations += statistics.totalIterations - iterationMark;
  statistics.transientFactorTime += statistics.factorTime - factorMark;
  statistics.transientSolveTime += statistics.solveTime - solveMark;
  if (circuit->optionBlock->acct)
    statistics.transientTime += seconds() - startSeconds;
  // Moving the marks forward lets stop be called repeatedly in one run, on an error path for
  // example, without counting the same interval twice.
  start(circuit);
}
