// The pseudo-transient source ramp factor, read by the "ptaramp" special
// variable and by the division-by-zero rule.
#include "kernel/expr/SourceRampFactor.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

double CKTsourceRampFactor(const Circuit* circuit) {
  assert(circuit);
  if (!circuit->inPseudoTransient)
    return 1.0;
  const double rampTime = circuit->optionBlock->ptaRampTime;
  if (!(rampTime > 0)) // no ramp: sources start at full value
    return 1.0;
  const double factor = circuit->time / rampTime;
  return factor < 1.0 ? factor : 1.0;
}

double devif_GetPtaRampFactor(const Circuit* circuit) { return CKTsourceRampFactor(circuit); }
