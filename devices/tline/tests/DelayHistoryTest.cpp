// The delay history of the lossless line: the ring that never drops, the
// delayed value and its weight inside and outside the transient, pruning,
// and the breakpoints one delay after a corner.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "loadservices/Breakpoints.h"
#include "devices/load/ModeWord.h"
#include "devices/tests/PassiveTestCircuit.h"
#include "devices/tline/DelayHistory.h"
#include "devices/tline/RingQueue.h"

using passive_test::PassiveCircuit;

namespace {

TEST(RingQueue, GrowsAcrossItsWrapAndKeepsTheOrder) {
  RingQueue<int> ring(4);
  for (int k = 1; k <= 3; ++k)
    ring.pushBack(k);
  EXPECT_EQ(ring.popFront(), 1);
  EXPECT_EQ(ring.popFront(), 2);
  for (int k = 4; k <= 9; ++k) // wraps, then doubles twice over
    ring.pushBack(k);
  EXPECT_EQ(ring.capacity(), 8u);
  ASSERT_EQ(ring.size(), 7u);
  for (std::size_t i = 0; i < ring.size(); ++i)
    EXPECT_EQ(ring.at(i), static_cast<int>(i) + 3);
  EXPECT_EQ(ring.at(7), 0) << "outside the ring: the zeroed element";
  ring.clear();
  EXPECT_EQ(ring.popFront(), 0);
  EXPECT_TRUE(ring.empty());
}

// A circuit in the transient proper at time t.
struct TransientCircuit {
  TransientCircuit() {
    c->analysisMode = AnalysisTran;
    c->mode = modeTransient;
    c.options().vntol = 1e-6;
    c.options().reltol = 1e-3;
  }
  void at(double t) { c->time = t; }
  // The transient's operating point records the delay; then time 0 is accepted.
  void operatingPoint(DelayHistory*& history, double input, double delay) {
    c->mode = modeTransientOp;
    at(0);
    delayHistoryValue(history, c, input, delay, 0);
    c->mode = modeTransient;
    delayHistoryAccept(history, c, "t1");
  }
  // A load at t with the input, then its acceptance.
  void accept(DelayHistory*& history, double t, double input, double delay) {
    at(t);
    delayHistoryValue(history, c, input, delay, 0);
    delayHistoryAccept(history, c, "t1");
  }
  PassiveCircuit c;
};

struct OwnedHistory {
  ~OwnedHistory() { delete history; }
  DelayHistory* history = nullptr;
};

TEST(DelayHistory, OutsideTheTransientTheLineHasNoDelay) {
  TransientCircuit tc;
  OwnedHistory h;
  tc.c->analysisMode = AnalysisDCOP;
  EXPECT_EQ(delayHistoryValue(h.history, tc.c, 2.5, 1e-9, 1), 2.5);
  EXPECT_EQ(delayHistoryWeight(h.history, tc.c, 2.5, 1e-9, 1), 1.0);
  ASSERT_EQ(h.history->size(), 2u) << "direction 1 makes both directions";
  EXPECT_EQ((*h.history)[1].delay, 1e-9);
}

TEST(DelayHistory, BeforeTheFirstAcceptanceTheValueIsThePresentInput) {
  TransientCircuit tc;
  OwnedHistory h;
  tc.c->mode = modeTransientOp;
  delayHistoryValue(h.history, tc.c, 0.0, 1e-9, 0);
  tc.c->mode = modeTransient;
  tc.at(3e-9);
  EXPECT_EQ(delayHistoryValue(h.history, tc.c, 0.7, 1e-9, 0), 0.7);
  EXPECT_DOUBLE_EQ(delayHistoryWeight(h.history, tc.c, 0.7, 1e-9, 0), 2.0 / 3.0) << "x / t with x = t - delay";
}

TEST(DelayHistory, ValuesOneDelayBackAndTheirWeights) {
  const double delay = 1e-9;
  TransientCircuit tc;
  OwnedHistory h;
  tc.operatingPoint(h.history, 1.0, delay);
  const AbsDelayState& state = (*h.history)[0];
  ASSERT_EQ(state.points.size(), 2u);
  EXPECT_EQ(state.points.at(0).time, -1e100);
  EXPECT_EQ(state.points.at(1).time, 0.0);

  const struct {
    double t, input;
    double value, weight;
  } loads[] = {
      {0.5e-9, 3.0, 1.0, 0.0},             // t - delay <= 0: the operating point's input
      {1.5e-9, 3.0, 5.0 / 3.0, 1.0 / 3.0}, // t - delay in the step from 0: towards the present input
  };
  for (const auto& k : loads) {
    tc.at(k.t);
    EXPECT_DOUBLE_EQ(delayHistoryWeight(h.history, tc.c, k.input, delay, 0), k.weight) << k.t;
    EXPECT_DOUBLE_EQ(delayHistoryValue(h.history, tc.c, k.input, delay, 0), k.value) << k.t;
  }
  // Accepted points 0, 1 ns, 2 ns with the inputs 1, 3, 5: at 2.5 ns the
  // value at 1.5 ns lies between accepted points, and nothing depends on the
  // present input.
  tc.accept(h.history, 1e-9, 3.0, delay);
  tc.accept(h.history, 2e-9, 5.0, delay);
  tc.at(2.5e-9);
  EXPECT_EQ(delayHistoryWeight(h.history, tc.c, 9.0, delay, 0), 0.0);
  EXPECT_DOUBLE_EQ(delayHistoryValue(h.history, tc.c, 9.0, delay, 0), 4.0);
  // No delay: the present input, weight 1.
  TransientCircuit instant;
  OwnedHistory none;
  instant.operatingPoint(none.history, 1.0, 0.0);
  instant.at(1e-9);
  EXPECT_EQ(delayHistoryWeight(none.history, instant.c, 4.0, 0.0, 0), 1.0);
  EXPECT_EQ(delayHistoryValue(none.history, instant.c, 4.0, 0.0, 0), 4.0);
}

TEST(DelayHistory, AcceptancePrunesWhatNoDelayedTimeReaches) {
  const double delay = 2e-9;
  TransientCircuit tc;
  OwnedHistory h;
  tc.operatingPoint(h.history, 0.0, delay);
  for (int k = 1; k <= 20; ++k)
    tc.accept(h.history, k * 1e-9, 0.0, delay);
  const AbsDelayState& state = (*h.history)[0];
  // At 20 ns the oldest point kept is the last one before 18 ns.
  ASSERT_EQ(state.points.size(), 4u);
  EXPECT_DOUBLE_EQ(state.points.at(0).time, 17e-9);
}

std::vector<double> queued(const AbsDelayState& state) {
  std::vector<double> times;
  for (int k = 0; !state.breakQueue.isNull() && k < state.breakQueue->count; ++k)
    times.push_back(state.breakQueue->peek(k));
  return times;
}

TEST(DelayHistory, ACornerOfTheInputBecomesABreakpointOneDelayLater) {
  const double delay = 10e-9;
  TransientCircuit tc;
  OwnedHistory h;
  tc.operatingPoint(h.history, 0.0, delay);
  tc.accept(h.history, 1e-9, 0.0, delay);
  tc.accept(h.history, 2e-9, 0.0, delay);
  EXPECT_TRUE(queued((*h.history)[0]).empty()) << "a straight input has no corner";
  tc.accept(h.history, 3e-9, 1.0, delay); // the input bends at 2 ns
  tc.accept(h.history, 4e-9, 2.0, delay);
  tc.accept(h.history, 5e-9, 2.0, delay); // and again at 4 ns
  EXPECT_EQ(queued((*h.history)[0]), (std::vector<double>{12e-9, 14e-9}));
  // A reset empties the points and keeps the queue with its entries.
  delayHistoryReset(h.history);
  EXPECT_TRUE((*h.history)[0].points.empty());
  EXPECT_EQ(queued((*h.history)[0]).size(), 2u);
}

TEST(DelayHistory, AnEntryEqualToTheOldestPendingOneIsNotQueuedTwice) {
  TransientCircuit tc;
  OwnedHistory h;
  tc.operatingPoint(h.history, 0.0, 1e-9);
  tc.accept(h.history, 1e-9, 1.0, 1e-9); // the step at 0 is a corner
  const std::vector<double> first = queued((*h.history)[0]);
  ASSERT_EQ(first, (std::vector<double>{1e-9}));
  // The same corner seen again (a repeated acceptance) adds nothing.
  AbsDelayState& state = (*h.history)[0];
  state.points.popFront();
  tc.accept(h.history, 1e-9, 1.0, 1e-9);
  EXPECT_EQ(queued(state), first);
}

} // namespace
