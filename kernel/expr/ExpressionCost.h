// The load weight of a device whose value is an expression: an estimate of
// how long one evaluation of the expression and its derivatives takes.
#pragma once

class INPparseTree;

// The least estimate of an expression's cost.
inline constexpr double kLeastExpressionCost = 0.05;

// Writes the estimate for `tree` (its value or optimised sub-expressions and
// every derivative tree) to `*cost`: 500 weighted operations make one unit,
// and the least estimate is 0.05. Returns 0.
int estimateExpressionCost(const INPparseTree& tree, double* cost);
