// The option names implied by the compatibility modes: each once whatever its
// case, existing entries kept, and every one of them a registered option.
#include <gtest/gtest.h>

#include <string>

#include "Ckt/CompatOptionNames.h"
#include "Ckt/CompatibilityOptionTable.h"
#include "Ckt/OptionRegistry.h"

namespace {

TEST(CompatOptionNames, FillingAnEmptySetGivesEachImpliedNameOnce) {
  OptionNameSet set;
  addCompatibilityImpliedOptions(set);
  // Eleven distinct names: icres, initCondMode, inhibitAttoISource and
  // allowdivzero appear under two modes.
  EXPECT_EQ(set.size(), 11u);
  for (const CompatibilityOptionRow& row : kCompatibilityOptionTable)
    EXPECT_EQ(set.count(YString(row.impliedOption)), 1u) << row.impliedOption;
  EXPECT_EQ(set.count(YString("ICRES")), 1u);
  EXPECT_EQ(set.count(YString("reltol")), 0u);
}

TEST(CompatOptionNames, ANameAlreadyInTheSetInOtherCaseStaysAsItWas) {
  OptionNameSet set{YString("ICRes"), YString("width")};
  addCompatibilityImpliedOptions(set);
  EXPECT_EQ(set.size(), 12u);
  auto entry = set.find(YString("icres"));
  ASSERT_NE(entry, set.end());
  EXPECT_EQ(entry->str(), "ICRes");
}

TEST(CompatOptionNames, EveryImpliedNameIsARegisteredOption) {
  for (const CompatibilityOptionRow& row : kCompatibilityOptionTable) {
    IFparamInfo info{};
    EXPECT_TRUE(OptionRegistry::instance().find(YString(row.impliedOption), info)) << row.impliedOption;
  }
}

} // namespace
