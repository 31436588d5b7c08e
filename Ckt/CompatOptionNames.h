// The set of option names that the compatibility modes imply, which the run
// control adds to the options a run reports as changed.
#pragma once

#include <unordered_set>

#include "platform/kelvar/YString.h"

// Option names compared without regard to letter case.
struct OptionNameHash {
  std::size_t operator()(const YString& name) const { return name.hashValue(); }
};
struct OptionNameEqual {
  bool operator()(const YString& a, const YString& b) const { return a.equalsNoCase(b.view()); }
};
using OptionNameSet = std::unordered_set<YString, OptionNameHash, OptionNameEqual>;

// Adds each implied option name of the compatibility option table once; a name
// already in the set (in any letter case) stays as it is.
void addCompatibilityImpliedOptions(OptionNameSet& set);
