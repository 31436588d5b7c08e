// Where an evaluation finds the logic levels of its smooth-logic operators:
// each tree keeps the levels of its own parse, so concurrent runs with other
// options do not disturb each other.
#include "kernel/expr/EvalContext.h"

#include "kernel/expr/INPparseTree.h"

const LogicLevels& EvalContext::logicLevels() const {
  static constexpr LogicLevels defaults{};
  if (logic)
    return *logic;
  if (tree)
    return tree->logicLevels();
  return defaults;
}
