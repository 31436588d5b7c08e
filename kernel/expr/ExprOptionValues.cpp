// Reads the expression engine's option values from a circuit's option block.
#include "kernel/expr/ExprOptionValues.h"

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

// Copies the option block field by field into a value the caller owns, so later changes to the
// block do not reach it; without a circuit or an option block the member defaults are returned.
ExprOptionValues ExprOptionValues::fromCircuit(const Circuit* circuit) {
  ExprOptionValues values;
  if (!circuit || !circuit->optionBlock)
    return values;
  const OptionBlock& block = *circuit->optionBlock;
  values.logic.threshHigh = block.logicThreshHigh;
  values.logic.threshLow = block.logicThreshLow;
  values.logic.high = block.logicHigh;
  values.logic.low = block.logicLow;
  // Any nonzero flag becomes true, while allowDivZero and starstarMode below keep their integer
  // value.
  values.zeroSqrtZeroDeriv = block.zeroSqrtZeroDeriv != 0;
  values.disableTernaryConditional = block.disableTernaryConditional != 0;
  values.legacyExpressionParser = block.legacyExpressionParser != 0;
  values.relopThreshDetect = block.relopThreshDetect != 0;
  values.allowDivZero = block.allowDivZero;
  values.starstarMode = block.starstarMode;
  return values;
}
