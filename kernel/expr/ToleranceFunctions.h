// Statistical tolerance functions written as multi-argument calls: the
// truncated and sigma-scaled Gaussian, worst-case and uniform tolerances, and
// the custom distributions drawn from a table written in the call. Each is a
// multiplier: 1 outside a statistical pass.
#pragma once

#include "kernel/expr/BuiltinFunctionTable.h"

extern const CallNImpl implTolerance;    // ids 76 to 79 and 84 to 89
extern const CallNImpl implDistribution; // ids 80 to 83

BuiltinPrepareFunction prepareTolerance;
BuiltinPrepareFunction prepareDistribution;

// The body of the two-argument tolerance function `Function` (a
// TwoArgumentTolerance): the installed operation's value. Without installed
// statistical analyses it reports an internal error and gives +infinity, so
// that the evaluation fails.
template <int Function>
double twoArgumentTolerance(double tolerance, double key, DistributionScope* scope);
