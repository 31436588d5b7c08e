// The breakpoint queue: ordering, merging, moving and dropping of requests,
// consumption and compaction, device queues and temporary breakpoints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/OptionBlock.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/SimEventLog.h"
#include "loadservices/tests/EngineTestCircuit.h"
#include "loadservices/tests/TransientTestJob.h"

namespace {

// The tests run the breakpoint store of a small test circuit through its request, query and clear
// calls, then compare what is still pending with times worked out by hand. Most go through
// request(), which returns the identifier given, and pendingTimes(), which reads the store back in
// order. Accepted time, present time and step are plain circuit fields, so a test sets them before
// the request that is judged against them. Offsets are written as fractions of a spacing or of
// this minimum step, because those fractions decide between merging, moving and dropping.
constexpr double kMinStep = 1e-9;

class BreakpointTest : public ::testing::Test {
protected:
  BreakpointTest() : job(circuit, kMinStep), scope(circuit, &job) {}

  // The call reports 0 even for a request that is ignored; a refusal shows only as the identifier
  // -1, so tests check the returned value.
  int request(double time, double spacing = 0.0, bool dropWhenClose = false, std::uint8_t flag = 0,
              const char* owner = nullptr) {
    BreakSpec spec;
    spec.spacing = spacing;
    spec.dropWhenClose = dropWhenClose;
    spec.flag = flag;
    spec.owner = owner;
    int id = 0;
    EXPECT_EQ(devif_SetBreak(circuit, time, &id, &spec), 0);
    return id;
  }
  BreakPointData& data() { return *CKTlocalData<BreakPointData>(circuit); }
  const BreakInfo& pendingAt(int index) { return data().pending()[index]; }
  // Reads by rising index until the infinity that marks the end of the pending entries. Nothing is
  // consumed, and entries supplied by an attached device queue appear too.
  std::vector<double> pendingTimes() {
    std::vector<double> times;
    int id = 0;
    for (int i = 0;; ++i) {
      const double t = devif_GetBreak(circuit, i, &id, nullptr, nullptr);
      if (std::isinf(t))
        return times;
      times.push_back(t);
    }
  }

  // Members are built in this order and destroyed in reverse: the job needs the circuit, and the
  // scope refers to both, so it must go first.
  EngineTestCircuit circuit;
  TransientTestJob job;
  CurrentJobScope scope;
};

TEST_F(BreakpointTest, PendingBreakpointsComeOutInTimeOrder) {
  const double times[] = {5e-6, 1e-6, 3e-6, 2e-6, 4e-6, 0.5e-6};
  for (double t : times)
    request(t);
  EXPECT_EQ(pendingTimes(), (std::vector<double>{0.5e-6, 1e-6, 2e-6, 3e-6, 4e-6, 5e-6}));
}

// A device queue entry that is not finite is never queued.
TEST_F(BreakpointTest, NonFiniteQueueEntriesAreSkipped) {
  YRef<BreakQueue> queue(new BreakQueue(4));
  queue->spacing = kMinStep;
  queue->append(std::numeric_limits<double>::quiet_NaN(), 0);
  queue->append(std::numeric_limits<double>::infinity(), 0);
  queue->append(3e-6, 0);
  // The NaN and the infinity are already refused by append, before the queue is attached to a
  // circuit.
  EXPECT_EQ(queue->count, 1);
  devif_AddBreakTable(circuit, queue);
  EXPECT_EQ(pendingTimes(), (std::vector<double>{3e-6}));
}

// A full device queue grows: no pending entry is lost, and the order holds
// across the wrap of the ring.
TEST_F(BreakpointTest, AFullDeviceQueueGrowsAndKeepsItsEntries) {
  // With four places, 2e-6 is left after the pop; 3, 4 and 5e-6 fill the ring, and 6e-6 forces it
  // to grow to eight. Six entries remain, 2e-6 to 7e-6.
  BreakQueue queue(4);
  queue.append(1e-6, 0);
  queue.append(2e-6, 0);
  queue.pop();
  for (int k = 3; k <= 7; ++k)
    queue.append(k * 1e-6, 0);
  ASSERT_EQ(queue.count, 6);
  EXPECT_EQ(queue.ring.size(), 8u);
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(queue.peek(k), (k + 2) * 1e-6);
}

TEST_F(BreakpointTest, IdentifiersStartAtOneAndKeepGrowing) {
  EXPECT_EQ(request(1e-6), 1);
  EXPECT_EQ(request(2e-6), 2);
  // Clearing an entry does not free its number: the next request gets 3, not 1.
  CKTclearBreak(circuit, 1);
  EXPECT_EQ(request(3e-6), 3);
}

TEST_F(BreakpointTest, CloseRequestsMergeIntoOneEntry) {
  const double c = 1e-6;
  const int first = request(10e-6, c, false, 1);
  const int second = request(10e-6 + 0.3 * c, c);
  EXPECT_EQ(second, first);
  ASSERT_EQ(data().pendingCount, 1);
  EXPECT_EQ(pendingAt(0).requestCount, 2);
  EXPECT_EQ(pendingAt(0).flag, 0) << "a hard request makes the entry hard";
  EXPECT_DOUBLE_EQ(pendingAt(0).spacing, c);
}

TEST_F(BreakpointTest, SoftRequestLeavesAHardEntryHard) {
  const int id = request(10e-6, 1e-6, false, 0);
  EXPECT_EQ(request(10e-6 + 1e-7, 1e-6, false, 1), id);
  EXPECT_EQ(pendingAt(0).flag, 0);
  const int soft = request(20e-6, 1e-6, false, 1);
  EXPECT_EQ(request(20e-6 + 1e-7, 1e-6, false, 1), soft);
  EXPECT_EQ(pendingAt(1).flag, 1);
}

TEST_F(BreakpointTest, RequestJustAfterAnEntryIsMovedOneSpacingLater) {
  const double c = 1e-6;
  // The later entry at 50e-6 puts the new request between two entries, unlike a request beyond the
  // last one.
  request(10e-6, c);
  request(50e-6, c);
  const int id = request(10e-6 + 0.7 * c, c);
  ASSERT_EQ(data().pendingCount, 3);
  const BreakInfo& moved = pendingAt(1);
  EXPECT_EQ(moved.id, id);
  // The difference as computed must not fall below c, so the moved time may lie slightly above
  // 11e-6; the upper bound leaves room for a few rounding units only.
  EXPECT_GE(moved.time - 10e-6, c);
  EXPECT_LE(moved.time, std::nextafter(10e-6 + c, 1.0) * (1 + 4e-16));
  // The request came in with flag 0; moving it makes the entry soft.
  EXPECT_EQ(moved.flag, 1);
}

TEST_F(BreakpointTest, RequestJustAfterAnEntryMergesWhenDropWhenClose) {
  const double c = 1e-6;
  const int first = request(10e-6, 2 * c);
  request(50e-6, c);
  EXPECT_EQ(request(10e-6 + 0.7 * c, c, true), first);
  ASSERT_EQ(data().pendingCount, 2);
  EXPECT_EQ(pendingAt(0).requestCount, 2);
  EXPECT_DOUBLE_EQ(pendingAt(0).spacing, c);
}

TEST_F(BreakpointTest, RequestWithinSpacingBeyondTheLastEntryMerges) {
  const double c = 1e-6;
  const int last = request(10e-6, 3 * c);
  EXPECT_EQ(request(10e-6 + 0.8 * c, c), last);
  EXPECT_EQ(data().pendingCount, 1);
  // The request lies 0.8c after the entry and brings its own spacing c, which gives 1.8c, less
  // than the 3c the entry had.
  EXPECT_NEAR(pendingAt(0).spacing, 1.8 * c, 1e-20);
}

TEST_F(BreakpointTest, RequestsAtOrBeforeTheAcceptedTimeAreIgnored) {
  EXPECT_EQ(request(0.0), 1) << "time 0 is accepted before the first point";
  circuit->lastAcceptedTime = 1e-6;
  EXPECT_EQ(request(1e-6), -1);
  EXPECT_EQ(request(0.5e-6), -1);
  EXPECT_EQ(request(0.0), -1);
}

TEST_F(BreakpointTest, RequestTooCloseToTheAcceptedTimeIsDroppedOrMoved) {
  circuit->lastAcceptedTime = 1e-6;
  EXPECT_EQ(request(1e-6 + 0.5 * kMinStep, 0.0, true), -1);
  EXPECT_EQ(data().pendingCount, 0);
  request(1e-6 + 0.5 * kMinStep);
  ASSERT_EQ(data().pendingCount, 1);
  // Half a minimum step after 1e-6 is too close, so without dropWhenClose the entry moves to
  // 1.001e-6.
  EXPECT_DOUBLE_EQ(pendingAt(0).time, 1e-6 + kMinStep);
  EXPECT_EQ(pendingAt(0).flag, 1);
}

TEST_F(BreakpointTest, GetBreakOutsideThePendingRange) {
  request(1e-6);
  // The outputs start with values no call should leave, so the checks prove that they are written
  // even for an index out of range.
  int id = 7;
  std::uint8_t flag = 9;
  const char* owner = "x";
  double spacing = 0;
  EXPECT_EQ(CKTgetBreak(circuit, -1, &id, &flag, &owner, &spacing), 0.0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(spacing, kMinStep);
  id = 7;
  EXPECT_EQ(CKTgetBreak(circuit, 1, &id, nullptr, nullptr, nullptr), std::numeric_limits<double>::infinity());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(CKTgetBreak(circuit, 0, &id, &flag, &owner, &spacing), 1e-6);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(spacing, kMinStep) << "a zero spacing stands for the job's minimum step";
}

TEST_F(BreakpointTest, ClearingConsumesTheFirstOrRemovesALaterOne) {
  const int a = request(1e-6), b = request(2e-6), c = request(3e-6);
  // Only removing the first pending entry counts as consumption; a later one is taken out without
  // touching consumedCount.
  CKTclearBreak(circuit, b);
  EXPECT_EQ(pendingTimes(), (std::vector<double>{1e-6, 3e-6}));
  EXPECT_EQ(data().consumedCount, 0);
  CKTclearBreak(circuit, a);
  EXPECT_EQ(data().consumedCount, 1);
  CKTclearBreak(circuit, 12345);
  EXPECT_EQ(pendingTimes(), (std::vector<double>{3e-6}));
  EXPECT_TRUE(data().changed);
  devif_ClearBreak(circuit, c);
  EXPECT_EQ(data().pendingCount, 0);
}

TEST_F(BreakpointTest, ConsumedEntriesAreCompactedOnlyWhenTheyOutnumberAThirdOfThePending) {
  struct Case {
    int pendingAfter;
    bool compacted;
  };
  // A third of 100 pending is about 33, below the 51 consumed; a third of 200 is about 67, above
  // it. In the first case the ratio alone would already compact at the 38th clear and leave 13
  // consumed at the end, so the expected 0 also needs compaction to wait for the 51st.
  for (const Case cs : {Case{100, true}, Case{200, false}}) {
    SCOPED_TRACE(cs.pendingAfter);
    EngineTestCircuit local;
    TransientTestJob localJob(local, kMinStep);
    CurrentJobScope localScope(local, &localJob);
    std::vector<int> ids;
    for (int i = 0; i < 51 + cs.pendingAfter; ++i) {
      int id = 0;
      CKTsetBreak(local, 1e-6 * (i + 1), &id, BreakSpec{});
      ids.push_back(id);
    }
    for (int i = 0; i < 51; ++i)
      CKTclearBreak(local, ids[static_cast<std::size_t>(i)]);
    BreakPointData& d = *CKTlocalData<BreakPointData>(local);
    EXPECT_EQ(d.consumedCount, cs.compacted ? 0 : 51);
    EXPECT_EQ(d.pendingCount, cs.pendingAfter);
    int id = 0;
    // Index 0 means the first pending entry, whether or not consumed ones are still stored before
    // it.
    EXPECT_EQ(CKTgetBreak(local, 0, &id, nullptr, nullptr, nullptr), 52e-6);
  }
}

TEST_F(BreakpointTest, DropRemovesEverythingUpToAQuadTime) {
  request(1e-6);
  request(2e-6);
  request(3e-6);
  // The bound is inclusive: the entry at exactly 2e-6 goes too, and dropped entries do not count
  // as consumed.
  CKTdropBreaksUpTo(circuit, Quad(2e-6));
  EXPECT_EQ(pendingTimes(), (std::vector<double>{3e-6}));
  EXPECT_EQ(data().consumedCount, 0);
}

TEST_F(BreakpointTest, DeviceQueuesFeedTheEarliestEntries) {
  YRef<BreakQueue> queue(new BreakQueue(50));
  queue->spacing = kMinStep;
  queue->owner = "T1";
  queue->append(2e-6, 1);
  queue->append(4e-6, 0);
  EXPECT_EQ(devif_AddBreakTable(circuit, queue), 0);
  request(3e-6);
  const char* owner = nullptr;
  std::uint8_t flag = 0;
  int id = 0;
  EXPECT_EQ(devif_GetBreak(circuit, 0, &id, &flag, &owner), 2e-6);
  EXPECT_STREQ(owner, "T1");
  EXPECT_EQ(flag, 1);
  CKTclearBreak(circuit, id);
  EXPECT_EQ(devif_GetBreak(circuit, 0, &id, &flag, &owner), 3e-6);
  CKTclearBreak(circuit, id);
  EXPECT_EQ(devif_GetBreak(circuit, 0, &id, &flag, &owner), 4e-6);
  // The queue is empty although 4e-6 has not been cleared: the entry has left the queue for the
  // store by the time it is reported.
  EXPECT_EQ(queue->count, 0);
}

TEST_F(BreakpointTest, DestroyedStoreDetachesItsQueues) {
  YRef<BreakQueue> queue(new BreakQueue(4));
  {
    EngineTestCircuit local;
    devif_AddBreakTable(local, queue);
    EXPECT_NE(queue->changed, nullptr);
  }
  EXPECT_EQ(queue->changed, nullptr);
  // The queue outlives the store, so append must work with no changed flag to set.
  queue->append(1.0, 0);
}

TEST_F(BreakpointTest, TemporaryBreakInTheStepJustTakenIsRaisedAndCutsTheStep) {
  circuit.options().fullEventReport = 1;
  circuit->lastAcceptedTime = 10e-6;
  // The step just taken runs from 10e-6 to 11e-6. The request 0.4 of a minimum step after its
  // start is raised to 10.001e-6, and the distant nextEventTime makes the cut visible.
  circuit->time = 11e-6;
  circuit->timeStep = 1e-6;
  circuit->nextEventTime = 1.0;
  EXPECT_TRUE(devif_SetTempBreak(circuit, 10e-6 + 0.4 * kMinStep, "B1"));
  EXPECT_DOUBLE_EQ(circuit->nextEventTime, 10e-6 + kMinStep);
  YList<YString> lines;
  CKTgetSimulatorEvents(circuit, lines);
  ASSERT_EQ(lines.size(), 1u);
  char expected[80];
  std::snprintf(expected, sizeof expected, "B1/%.15g;", 10e-6 + kMinStep);
  const std::string line(lines.first().view());
  EXPECT_EQ(line.rfind("Cut time step;", 0), 0u);
  EXPECT_EQ(line.substr(line.size() - std::string(expected).size()), expected);
}

TEST_F(BreakpointTest, TemporaryBreaksAheadInThePastOrDuringPseudoTransient) {
  circuit->time = 11e-6;
  circuit->timeStep = 1e-6;
  circuit->lastAcceptedTime = 10e-6;
  // A time beyond the present 11e-6 becomes an ordinary pending breakpoint.
  EXPECT_TRUE(devif_SetTempBreak(circuit, 12e-6, "B1"));
  EXPECT_EQ(pendingTimes(), (std::vector<double>{12e-6}));
  circuit->nextEventTime = 1.0;
  // A time before the last accepted point is refused and leaves the step alone.
  EXPECT_FALSE(devif_SetTempBreak(circuit, 9e-6, "B1"));
  EXPECT_EQ(circuit->nextEventTime, 1.0);
  // Within a minimum step of a pending breakpoint: no cut.
  request(10.5e-6);
  EXPECT_TRUE(devif_SetTempBreak(circuit, 10.5e-6 + 0.5 * kMinStep, "B1"));
  EXPECT_EQ(circuit->nextEventTime, 1.0);
  EXPECT_TRUE(devif_SetTempBreak(circuit, 10.7e-6, "B1"));
  EXPECT_EQ(circuit->nextEventTime, 10.7e-6);
  circuit->inPseudoTransient = true;
  // Pseudo-transient still reports success but cuts nothing, though 10.6e-6 is earlier than the
  // 10.7e-6 already set.
  EXPECT_TRUE(devif_SetTempBreak(circuit, 10.6e-6, "B1"));
  EXPECT_EQ(circuit->nextEventTime, 10.7e-6);
}

} // namespace
