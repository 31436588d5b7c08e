// Folding of constant operands while a tree is built: a fold is taken only
// when evaluating the node would have succeeded without a clamp, so that an
// expression reports the same error whether its operands are constants or not.
#pragma once

#include <cmath>
#include <optional>

#include "kernel/expr/EvalContext.h"

// The frame of a fold: only the circuit and the tree's logic levels.
inline EvalContext foldContext(Circuit* circuit, const LogicLevels* logic) {
  EvalContext context;
  context.circuit = circuit;
  context.logic = logic;
  return context;
}

// The value to fold to, or none when the evaluation failed (+infinity, the
// evaluator's hard failure), clamped (the overflow flag) or gave no finite
// number: such a node is left for the evaluator, which reports it.
inline std::optional<double> foldedValue(double value, const EvalContext& context) {
  if (!std::isfinite(value) || context.overflow)
    return std::nullopt;
  return value;
}
