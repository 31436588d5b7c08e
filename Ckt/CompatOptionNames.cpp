// Implied option names from the compatibility option table, in table order.
#include "Ckt/CompatOptionNames.h"

#include "Ckt/CompatibilityOptionTable.h"

void addCompatibilityImpliedOptions(OptionNameSet& set) {
  for (const CompatibilityOptionRow& row : kCompatibilityOptionTable) {
    YString name(row.impliedOption);
    if (!set.contains(name))
      set.add(name, true);
  }
}
