// Classic query answers taken from the circuit and its option block. The run
// statistics identifiers are not answered: the circuit's statistics record
// holds no counters to read them from.
#include "Ckt/CircuitClassicQuery.h"

#include "Ckt/Circuit.h"
#include "Ckt/OptionBlock.h"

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
  default:
    return -1;
  }
}
