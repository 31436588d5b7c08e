// Classic query answers taken from the circuit, its option block and its run
// statistics: the items that the classic options and the fixed identifiers use.
#include "Ckt/CircuitClassicQuery.h"

#include "Ckt/Circuit.h"
#include "Ckt/CircuitStatistics.h"
#include "Ckt/OptionBlock.h"

int CKTclassicQuery(Circuit* circuit, int id, IFparamValue* out) {
  if (!circuit || !out)
    return -1;
  const CircuitStatistics* statistics = circuit->statistics;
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
  case 2:
    if (!statistics)
      return -1;
    out->payload.real = statistics->diagGminValue;
    return 0;
  case 3:
    if (!statistics)
      return -1;
    out->payload.integer = statistics->currentPointIterations;
    return 0;
  case 4:
  case 7:
    if (!statistics)
      return -1;
    out->payload.integer = statistics->totalIterations;
    return 0;
  default:
    return -1;
  }
}
