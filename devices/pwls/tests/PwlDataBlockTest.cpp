// The PWLS data blocks: literal points, sets, counted and endless repeats and
// user-waveform blocks, with rewind and mark/restore.
#include <gtest/gtest.h>

#include <memory>

#include "devices/pwls/PwlRepeatDataBlock.h"
#include "devices/pwls/PwlSingleDataBlock.h"
#include "devices/pwls/PwlUserDefinedDataBlock.h"
#include "devices/pwls/tests/PwlTestSupport.h"

namespace {

using pwl_test::Points;
using pwl_test::pull;
using pwl_test::ScriptedSpec;

// The pull comes first because the set is finished only once it has been asked. The later queries
// must then cope with there being no child to forward to.
TEST(PwlSetDataBlock, EmptySetEndsAtOnceAndHasNoCurrentChild) {
  PwlSetDataBlock set;
  PwlPoint point;
  EXPECT_FALSE(set.getNextPoint(point, 0.0));
  EXPECT_TRUE(set.isFinished());
  double v = 0;
  EXPECT_EQ(set.exactValue(1.0, &v), pwlExactEnded);
  EXPECT_FALSE(set.isPulseType());
}

TEST(PwlSetDataBlock, SkipsLiteralPointsNotAfterTheReferenceInTheSameCall) {
  // The children live on the stack and are passed by address, so a set only refers to them and
  // must not delete them. They have to outlive it.
  PwlSingleDataBlock a(1.0, 10.0, false, false), b(2.0, 20.0, false, false), c(3.0, 30.0, false, false);
  PwlSetDataBlock set;
  set.append(&a);
  set.append(nullptr); // ignored
  set.append(&b);
  set.append(&c);
  EXPECT_EQ(set.childCount(), 3u);
  PwlPoint point;
  point.time = 2.0;
  // A literal point must lie strictly after the reference: 2.0 is skipped as well as 1.0, and the
  // caller gets 3.0 from one call.
  ASSERT_TRUE(set.getNextPoint(point, 2.0)); // 1 and 2 are skipped
  EXPECT_EQ(point.time, 3.0);
  EXPECT_EQ(point.value, 30.0);
  EXPECT_FALSE(set.getNextPoint(point, 3.0));
  set.rewind();
  EXPECT_EQ(pull(set, 0.0), (Points{{1, 10}, {2, 20}, {3, 30}}));
}

// The time becomes 2.0 + 0.5 = 2.5, but the value stays 7 with its flag set, leaving the addition
// to the caller. getPoint gives the time as written, without a reference.
TEST(PwlSingleDataBlock, RelativeTimeIsAnOffsetFromTheReference) {
  PwlSingleDataBlock relative(0.5, 7.0, true, true);
  PwlPoint point;
  ASSERT_TRUE(relative.getNextPoint(point, 2.0));
  EXPECT_EQ(point.time, 2.5);
  EXPECT_TRUE(point.relativeTime);
  EXPECT_TRUE(point.relativeValue);
  EXPECT_EQ(point.value, 7.0) << "a relative value is used as written";
  double t = 0, v = 0;
  relative.getPoint(&t, &v);
  EXPECT_EQ(t, 0.5);
}

// Both points are offsets of 1 from the point before, so a pass lasts 2 and three passes end at 6.
// Counts of zero or less give no points at all.
TEST(PwlRepeatDataBlock, CountsPasses) {
  struct Case {
    int count;
    Points expected;
  };
  const Case cases[] = {
      {1, {{1, 1}, {2, 0}}},
      {0, {}},
      {-3, {}},
      {3, {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}}},
  };
  for (const Case& c : cases) {
    PwlSingleDataBlock up(1.0, 1.0, true, false), down(1.0, 0.0, true, false);
    PwlRepeatDataBlock repeat(c.count);
    repeat.append(&up);
    repeat.append(&down);
    EXPECT_EQ(pull(repeat, 0.0), c.expected) << "count " << c.count;
    EXPECT_TRUE(repeat.isFinished());
  }
}

// The first pass starts at 0, where the point at local 0 is not after the reference and is
// skipped. The pass ends at 1, the next starts there, and its zero point is skipped for the same
// reason. Only the points of value 1 remain.
TEST(PwlRepeatDataBlock, PassesFollowWithoutGapsAndAPointAtLocalZeroFallsOnThePreviousEnd) {
  PwlSingleDataBlock zero(0.0, 0.0, false, false), one(1.0, 1.0, false, false);
  PwlInfiniteRepeatDataBlock repeat;
  repeat.append(&zero);
  repeat.append(&one);
  EXPECT_EQ(pull(repeat, 0.0, 4), (Points{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_FALSE(repeat.isFinished());
}

// Four points use up two passes, ending at 4. After the rewind the first pass must take its start
// from the new reference 10, not from that old end.
TEST(PwlRepeatDataBlock, RewindAnchorsTheFirstPassAgain) {
  PwlSingleDataBlock up(1.0, 1.0, true, false), down(1.0, 0.0, true, false);
  PwlRepeatDataBlock repeat(3);
  repeat.append(&up);
  repeat.append(&down);
  pull(repeat, 0.0, 4);
  repeat.rewind();
  EXPECT_EQ(pull(repeat, 10.0, 2), (Points{{11, 1}, {12, 0}}));
}

// The first three points fall at 0.25, 1.0 and 1.25, so the mark is set in the middle of the
// second pass. Restoring must bring back the child's position as well as the start of the pass.
TEST(PwlRepeatDataBlock, MarkAndRestoreReplayTheSamePoints) {
  PwlSingleDataBlock up(0.25, 1.0, true, false), down(0.75, -1.0, true, false);
  PwlInfiniteRepeatDataBlock repeat;
  repeat.append(&up);
  repeat.append(&down);
  pull(repeat, 0.0, 3);
  repeat.mark();
  PwlPoint point;
  point.time = 1.25;
  Points first, second;
  double reference = 1.25;
  for (int k = 0; k < 5 && repeat.getNextPoint(point, reference); ++k) {
    first.emplace_back(point.time, point.value);
    reference = point.time;
  }
  repeat.restore();
  point.time = 1.25;
  reference = 1.25;
  for (int k = 0; k < 5 && repeat.getNextPoint(point, reference); ++k) {
    second.emplace_back(point.time, point.value);
    reference = point.time;
  }
  EXPECT_EQ(first, second);
  // The point after the mark is the second child's: 1.25 + 0.75 = 2.0 with the value -1.
  EXPECT_EQ(first.front(), std::make_pair(2.0, -1.0));
}

// A pass that does not move time forward would repeat itself for ever (or,
// counted, for billions of passes): such a repeat ends.
TEST(PwlRepeatDataBlock, APassThatDoesNotMoveTimeEndsTheRepeat) {
  {
    PwlInfiniteRepeatDataBlock empty;
    EXPECT_EQ(pull(empty, 0.0), Points{});
    EXPECT_TRUE(empty.isFinished());
  }
  {
    // The pass starts at 3 and its only point falls at 3 too, so it is skipped and time has not
    // moved.
    PwlSingleDataBlock atZero(0.0, 5.0, false, false);
    PwlInfiniteRepeatDataBlock repeat;
    repeat.append(&atZero);
    EXPECT_EQ(pull(repeat, 3.0), Points{});
  }
  {
    // Unlike a literal point, a waveform's point at the reference time is delivered. The first
    // pass thus yields one point but no progress, which must end the repeat despite the two
    // billion passes left.
    ScriptedSpec spec({{0.0, 4.0}});
    PwlUserDefinedDataBlock block(&spec);
    PwlRepeatDataBlock repeat(2000000000);
    repeat.append(&block);
    EXPECT_EQ(pull(repeat, 1.0), (Points{{1.0, 4.0}})) << "one pass at the anchor, then the end";
    EXPECT_TRUE(repeat.isFinished());
  }
}

// The first pass covers 3.0 to 3.5, and the second starts at 3.5, so that time appears twice, with
// the old end value and the new start value. The specification itself sees only local times, hence
// the two starts at 0.
TEST(PwlUserDefinedDataBlock, StartsItsSpecificationAfterEveryRewindAndInEveryPass) {
  ScriptedSpec spec({{0.0, 1.0}, {0.5, 2.0}});
  PwlUserDefinedDataBlock block(&spec);
  double v = 0;
  EXPECT_EQ(block.exactValue(0.1, &v), pwlExactNotStarted);
  PwlRepeatDataBlock repeat(2);
  repeat.append(&block);
  EXPECT_EQ(pull(repeat, 3.0), (Points{{3.0, 1.0}, {3.5, 2.0}, {3.5, 1.0}, {4.0, 2.0}}));
  EXPECT_EQ(spec.starts, (std::vector<double>{0.0, 0.0})) << "local time zero in every pass";
}

// After its single point the specification reports its end, and the set goes on to the literal
// point in the same pull.
TEST(PwlUserDefinedDataBlock, AnEndedSpecificationLetsTheSetMoveOn) {
  ScriptedSpec spec({{0.0, 1.0}});
  PwlUserDefinedDataBlock block(&spec);
  PwlSingleDataBlock after(2.0, 9.0, false, false);
  PwlSetDataBlock set;
  set.append(&block);
  set.append(&after);
  EXPECT_EQ(pull(set, 0.0), (Points{{0.0, 1.0}, {2.0, 9.0}}));
  EXPECT_EQ(spec.starts, std::vector<double>{0.0}) << "started at the time of the point before";
  EXPECT_TRUE(block.isFinished());
  double v = 0;
  EXPECT_EQ(block.exactValue(0.1, &v), pwlExactEnded);
  EXPECT_EQ(block.exactValue(0.0, &v), pwlExactNone) << "at t = 0 the specification still answers";
}

} // namespace
