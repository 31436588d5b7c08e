// The random-variable table: its steps and case numbers, and a second
// set-up of a job that lists each variable once.
#include <gtest/gtest.h>

#include "statistics/RandomVarTable.h"

namespace random_var_table_test {

void addVariable(RandomKeyTable& keys, const char* name) {
  RandomVarEntry entry;
  entry.name = name;
  entry.uses = YRef<ToleranceUseList>::make();
  keys.add(YString(name), std::move(entry));
}

TEST(RandomVarTable, NominalThenOneStepPerVariable) {
  RandomVarTable table(nullptr);
  EXPECT_EQ(table.stepCount(), 0);
  EXPECT_EQ(table.step(0), nullptr);
  EXPECT_EQ(table.caseToStep(1), -1);
  RandomKeyTable keys(kRandomKeyTableBuckets);
  for (const char* name : {"PDF:gauss/a", "PDF:gauss/b", "PDF:unif/c"})
    addVariable(keys, name);
  // A job set up twice (a second analysis of the run) lists its steps once.
  for (int setup = 0; setup < 2; ++setup) {
    table.resetToNominal();
    table.setVariables(keys);
  }
  ASSERT_EQ(table.stepCount(), 4);
  EXPECT_EQ(table.step(0)->name.str(), "nominal");
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(table.step(k)->caseNumber, k + 1);
  EXPECT_EQ(table.caseToStep(3), 2);
  EXPECT_EQ(table.caseToStep(5), -1);
  // The steps share the variables' use lists.
  keys.find(YString(table.step(1)->name))->uses->push_back(ToleranceUse{0.1, 0, 7});
  EXPECT_EQ(table.step(1)->uses->size(), 1u);
}

} // namespace random_var_table_test
