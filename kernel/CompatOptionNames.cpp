// Implied option names from the compatibility option table, in table order.
#include "kernel/CompatOptionNames.h"

#include "kernel/CompatibilityOptionTable.h"

void addCompatibilityImpliedOptions(OptionNameSet& set) {
  for (const CompatibilityOptionRow& row : kCompatibilityOptionTable) {
    YString name(row.impliedOption);
    if (!set.contains(name))
      set.add(name, true);
  }
}
