// The pseudo-transient source ramp.
#include "analysis/SourceRamp.h"

#include "Ckt/Circuit.h"
#include "Ckt/OptionBlock.h"

double CKTsourceRampFactor(Circuit* circuit) {
  if (!circuit || !circuit->inPseudoTransient || !circuit->optionBlock)
    return 1.0;
  const double rampTime = circuit->optionBlock->ptaRampTime;
  // Time 1 of a ramp time of 4 gives 0.25. A ramp time of 0 fails the test at time 0, so it never
  // divides.
  return circuit->time < rampTime ? circuit->time / rampTime : 1.0;
}

double devif_GetPtaRampFactor(Circuit* circuit) { return CKTsourceRampFactor(circuit); }
