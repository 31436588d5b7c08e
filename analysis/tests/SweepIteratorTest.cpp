// Tests of the sweep-iterator base: stepping by kind, the step size, the
// one-point iterator and the factory.
#include <gtest/gtest.h>

#include "analysis/multistep/SweepIteratorFactory.h"

namespace {

// Steps sweep iterators by hand, without a circuit, and checks where they land. A minimal subclass
// counts how often its value is applied, while the tests fill in the stepping fields that normally
// come from a job and then call advance. Value, index and step size are compared after the moves,
// up to and past the last point. The last test asks the factory for an iterator without giving it
// a job.
class SteppingIterator : public SweepIterator {
public:
  void apply(Circuit*, RunContext*) override { ++applied; }
  YString describeStep(Circuit*, RunContext*, int) override { return YString(); }
  YString getTypeName() override { return YString(); }
  DivisionData getDivisionData(Circuit*, RunContext*) override { return DivisionData(); }
  bool stepsValue(int) override { return true; }
  int applied = 0;
};

} // namespace

TEST(SweepIterator, LinearLogarithmicAndListSteps) {
  SteppingIterator linear;
  linear.sweepKind = SweepKindLinear;
  linear.pointCount = 5;
  linear.index = 2;
  linear.value = 1.0;
  linear.increment = 0.5;
  linear.advance(nullptr, nullptr, true);
  EXPECT_EQ(linear.value, 1.5);
  EXPECT_EQ(linear.getStepSize(), 0.5);

  SteppingIterator decade;
  decade.sweepKind = SweepKindDecade;
  decade.pointCount = 3;
  decade.value = 100.0;
  decade.factor = 10.0;
  // At index 0 the step looks forward to the next point: 100 x (10 - 1) = 900.
  EXPECT_EQ(decade.getStepSize(), 900.0);
  decade.advance(nullptr, nullptr, true);
  EXPECT_EQ(decade.value, 1000.0);
  EXPECT_EQ(decade.getStepSize(), 900.0); // value x (1 - 1/10) after index 0

  SteppingIterator list;
  list.sweepKind = SweepKindList;
  list.listValues = {1, 4, 9};
  list.pointCount = 3;
  list.value = 1;
  // The first point has none before it, so its step is the distance to the next, 4 - 1 = 3. The
  // later points measure back to the one before: 4 - 1 = 3, then 9 - 4 = 5.
  const double steps[] = {3, 3, 5};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list.getStepSize(), steps[k]) << k;
    EXPECT_EQ(list.value, list.listValues[static_cast<std::size_t>(k)]);
    list.advance(nullptr, nullptr, true);
  }
}

// At the last point advance only finishes the iterator; a run context is
// needed for the value to be applied.
TEST(SweepIterator, AdvanceAtTheLastPointFinishes) {
  SteppingIterator it;
  it.sweepKind = SweepKindLinear;
  it.pointCount = 2;
  it.increment = 1.0;
  // Only a non-null address, not a real run context: apply in this subclass ignores its arguments.
  RunContext* someContext = reinterpret_cast<RunContext*>(&it);
  it.advance(nullptr, someContext, false);
  EXPECT_EQ(it.value, 1.0);
  EXPECT_EQ(it.applied, 1);
  EXPECT_TRUE(it.isLastPoint());
  it.advance(nullptr, someContext, false);
  EXPECT_TRUE(it.isFinished());
  EXPECT_EQ(it.value, 1.0);
  it.advance(nullptr, someContext, false);
  EXPECT_EQ(it.index, 2);
  it.advance(nullptr, nullptr, false);
  EXPECT_EQ(it.applied, 2);
}

TEST(SweepIterator, NoSweepIteratorHasOnePoint) {
  // With no job the factory still returns an iterator, so callers need no null case. Its single
  // point is both first and last, and one advance finishes it.
  YRef<SweepIterator> it = CKTcreateSweepIterator(nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(it->getPointCount(), 1);
  EXPECT_TRUE(it->isLastPoint());
  EXPECT_TRUE(it->isAtStartPoint());
  EXPECT_FALSE(it->isMultiStep());
  EXPECT_TRUE(it->altersBias);
  EXPECT_EQ(it->getRunKind(), 0);
  EXPECT_EQ(it->getStepSize(), 0.0);
  EXPECT_TRUE(it->describeStep(nullptr, nullptr, 12).isEmpty());
  EXPECT_TRUE(it->getTypeName().isEmpty());
  it->advance(nullptr, nullptr, false);
  EXPECT_TRUE(it->isFinished());
}
