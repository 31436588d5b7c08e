// Implied option names from the compatibility option table, in table order.
#include "Ckt/CompatOptionNames.h"

#include "Ckt/CompatibilityOptionTable.h"

void addCompatibilityImpliedOptions(OptionNameSet& set) {
  for (const CompatibilityOptionRow& row : kCompatibilityOptionTable)
    set.insert(YString(row.impliedOption));
}
