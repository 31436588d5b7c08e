// Classic query answers taken from the circuit, its option block and its run
// statistics: the items that the classic options and the fixed identifiers use.
#include "kernel/CircuitClassicQuery.h"

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"

namespace {

// The statistics counters and times by identifier; null for the other items.
const std::int32_t* statisticsCounter(const CircuitStatistics& s, int id) {
  switch (id) {
  case 3:
    return &s.currentPointIterations;
  case 4:
  case 7:
    return &s.totalIterations;
  case 8:
    return &s.transientIterations;
  case 10:
    return &s.firstAttemptIterations;
  case 11:
    return &s.stepCount;
  case 12:
    return &s.acceptedPoints;
  default:
    return nullptr;
  }
}

const double* statisticsValue(const CircuitStatistics& s, int id) {
  switch (id) {
  case 2:
    return &s.diagGminValue;
  case 13:
    return &s.analysisTime;
  case 14:
    return &s.transientTime;
  case 15:
    return &s.totalLoadTime;
  case 16:
    return &s.factorTime;
  case 17:
    return &s.solveTime;
  case 18:
    return &s.reorderTime;
  case 19:
    return &s.transientFactorTime;
  case 20:
    return &s.transientSolveTime;
  case 22:
    return &s.initialiseTime;
  default:
    return nullptr;
  }
}

} // namespace

int CKTclassicQuery(Circuit* circuit, int id, IFparamValue* out) {
  if (!circuit || !out)
    return -1;
  switch (id) {
  case 0:
    out->payload.real = circuit->optionBlock->temp;
    return 0;
  case 1:
    out->payload.real = circuit->gmin;
    return 0;
  case 5:
    out->payload.text = circuit->optionBlock->method;
    return 0;
  case 9:
    out->payload.integer = circuit->nodeCount;
    return 0;
  default:
    break;
  }
  const CircuitStatistics* statistics = circuit->statistics;
  if (!statistics)
    return -1;
  if (const std::int32_t* counter = statisticsCounter(*statistics, id)) {
    out->payload.integer = *counter;
    return 0;
  }
  if (const double* value = statisticsValue(*statistics, id)) {
    out->payload.real = *value;
    return 0;
  }
  return -1;
}
