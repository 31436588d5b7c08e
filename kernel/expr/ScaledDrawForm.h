// A parameter tree that is one distribution call on constant arguments,
// alone or joined by one operator to a constant ("1k*gauss(0.03)"), kept as
// its constants and implementations, so that a statistical step draws it
// without walking the tree's nodes again. The value and the order of the
// draws are those of the tree's own evaluation.
#pragma once

#include <cstdint>

#include "kernel/expr/EvalContext.h"

class Circuit;
class INPparseTree;

struct ScaledDrawForm {
  const INPparseTree* tree = nullptr; // the tree and root it was read from
  const INPparseNode* root = nullptr;
  bool usable = false;
  bool scaled = false;   // joined to a constant by an operator
  bool drawLeft = false; // the call is the operator's left operand
  AnyImpl generator = nullptr;
  AnyImpl operation = nullptr;
  double constant = 0;
  double first = 0;
  double second = 0;
};

// Reads `tree` into `form` unless it was read from this tree and root
// already; returns whether the form can stand for the tree.
bool readScaledDrawForm(const INPparseTree* tree, ScaledDrawForm& form);

// The tree's value in a pass that draws (a statistical step, not a
// key-collecting pass), as its evaluation gives it: 0, or E_FPERROR for a
// result of +infinity.
std::int32_t evaluateScaledDraw(const ScaledDrawForm& form, INPparseTree* tree, Circuit* circuit, double* out,
                                DistributionScope& scope);
