// The option names implied by the compatibility modes: each once whatever its
// case, existing entries kept, and every one of them a registered option.
#include <gtest/gtest.h>

#include <string>

#include "kernel/CompatOptionNames.h"
#include "kernel/CompatibilityOptionTable.h"
#include "kernel/OptionRegistry.h"

namespace {

TEST(CompatOptionNames, FillingAnEmptySetGivesEachImpliedNameOnce) {
  OptionNameSet set(101);
  addCompatibilityImpliedOptions(set);
  // Eleven distinct names: icres, initCondMode, inhibitAttoISource and
  // allowdivzero appear under two modes.
  EXPECT_EQ(set.size(), 11u);
  for (const CompatibilityOptionRow& row : kCompatibilityOptionTable)
    EXPECT_TRUE(set.contains(YString(row.impliedOption))) << row.impliedOption;
  EXPECT_TRUE(set.contains(YString("ICRES")));
  EXPECT_FALSE(set.contains(YString("reltol")));
}

TEST(CompatOptionNames, ANameAlreadyInTheSetInOtherCaseStaysAsItWas) {
  OptionNameSet set(101);
  set.add(YString("ICRes"), true);
  set.add(YString("width"), true);
  addCompatibilityImpliedOptions(set);
  EXPECT_EQ(set.size(), 12u);
  int icresEntries = 0;
  set.forEach([&](const YString& name, bool) {
    if (name.equalsNoCase("icres")) {
      ++icresEntries;
      EXPECT_EQ(name.str(), "ICRes");
    }
  });
  EXPECT_EQ(icresEntries, 1);
}

TEST(CompatOptionNames, EveryImpliedNameIsARegisteredOption) {
  for (const CompatibilityOptionRow& row : kCompatibilityOptionTable) {
    IFparamInfo info{};
    EXPECT_TRUE(OptionRegistry::instance().find(YString(row.impliedOption), info)) << row.impliedOption;
  }
}

} // namespace
