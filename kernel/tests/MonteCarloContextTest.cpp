// The state of a parameter pass: the three constructions, the key table made
// on first use and gone with the context while the use lists it shared live
// on, and the sweep reference held for the pass and let go with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/expr/MonteCarloContext.h"

namespace {

TEST(MonteCarloContext, Constructions) {
  // Shared with the step pass only, so its use count tells exactly whether that pass still holds
  // it.
  const auto sweep = std::make_shared<int>(7);
  struct Case {
    const char* name;
    std::unique_ptr<MonteCarloContext> pass;
    bool nonStatistical, collectOnly;
    double span;
    const char* modeName;
    bool hasSweep;
  };
  // Filled in place by aggregate initialisation, since the unique_ptr member makes a Case movable
  // but not copyable.
  Case cases[] = {
      {"default", std::make_unique<MonteCarloContext>(), true, false, 0, "", false},
      {"flags", std::make_unique<MonteCarloContext>(true, true), true, true, 0, "", false},
      {"step", std::make_unique<MonteCarloContext>(false, false, 0.05, YString("PDF:gauss/k"), sweep), false, false,
       0.05, "PDF:gauss/k", true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const MonteCarloContext& pass = *t.pass;
    EXPECT_FALSE(pass.hasKeyTable());
    EXPECT_EQ(pass.callArgument, 0.0);
    EXPECT_EQ(pass.nonStatistical, t.nonStatistical);
    EXPECT_EQ(pass.collectOnly, t.collectOnly);
    EXPECT_EQ(pass.span, t.span);
    EXPECT_EQ(pass.modeName.str(), t.modeName);
    EXPECT_EQ(pass.sweep.get(), t.hasSweep ? sweep.get() : nullptr);
  }
  // One reference is the local variable, the other is the one inside the step pass.
  EXPECT_EQ(sweep.use_count(), 2) << "the step pass holds a reference";
  cases[2].pass.reset();
  EXPECT_EQ(sweep.use_count(), 1) << "and lets it go with the pass";
}

TEST(MonteCarloContext, KeyTableIsMadeOnFirstUseAndGoesWithThePass) {
  // Held outside the inner block so that the list can be examined after the pass and its table are
  // gone.
  const YRef<ToleranceUseList> uses = YRef<ToleranceUseList>::make();
  {
    MonteCarloContext pass(true, true);
    // Kept as a reference to show that a second call returns the same table rather than a new one.
    RandomKeyTable& keys = pass.keyTable();
    EXPECT_TRUE(pass.hasKeyTable());
    EXPECT_EQ(&pass.keyTable(), &keys) << "one table per pass";
    EXPECT_EQ(keys.bucketCount(), kRandomKeyTableBuckets);
    const YString name("PDF:gauss/Refdes:R1");
    // The third value, 4, is the expressionId read back at the end, after the table has been
    // destroyed.
    uses->push_back(ToleranceUse{0.1, 0, 4});
    keys.add(name, RandomVarEntry{name, 0.25, uses});
    const RandomVarEntry* found = keys.find(YString("pdf:GAUSS/refdes:r1"));
    ASSERT_NE(found, nullptr) << "names compare without regard to case";
    EXPECT_EQ(found->value, 0.25);
    // The temporary entry is gone by now, leaving one reference here and one in the table.
    EXPECT_EQ(uses.refCount(), 2);
  }
  EXPECT_EQ(uses.refCount(), 1) << "the table went with the pass; the use list lives on";
  EXPECT_EQ((*uses)[0].expressionId, 4);
}

} // namespace
