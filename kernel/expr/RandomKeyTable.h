// The random variables that one statistical parameter pass meets: its key
// table of variables, each with the value all its uses receive in the pass and
// the list of those uses, which the random-variable table shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/support/YHashTable.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

// One call of a tolerance function that met the variable.
struct ToleranceUse {
  double tolerance = 0;       // the call's tolerance
  double usedValue = 0;       // the value the parameter finally held; filled after the step
  std::int32_t expressionId = 0; // the parameter expression that made the call
};

using ToleranceUseList = YVector<ToleranceUse>;

// One random variable: "PDF:<distribution>/<key>".
struct RandomVarEntry {
  YString name;
  double value = 0;
  // In call order; shared with the random-variable table's step of the
  // variable, so it outlives the key table.
  YRef<ToleranceUseList> uses;
};

// Keyed by the entry's name without regard to case. The random-variable table
// numbers the variables in this table's iteration order.
using RandomKeyTable = YHashTable<YString, RandomVarEntry>;
inline constexpr std::size_t kRandomKeyTableBuckets = 101;
