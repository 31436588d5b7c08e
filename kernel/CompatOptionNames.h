// The set of option names that the compatibility modes imply, which the run
// control adds to the options a run reports as changed.
#pragma once

#include "platform/support/YHashTable.h"
#include "platform/support/YString.h"

// A set of option names compared without regard to letter case; every value
// is true. Callers create it with 101 buckets.
using OptionNameSet = YHashTable<YString, bool>;

// Adds each implied option name of the compatibility option table once; a name
// already in the set (in any letter case) stays as it is.
void addCompatibilityImpliedOptions(OptionNameSet& set);
