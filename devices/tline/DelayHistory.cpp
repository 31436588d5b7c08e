// The delay history of the lossless line: recording, interpolation one delay
// back, acceptance with pruning, and the breakpoints it propagates.
#include "devices/tline/DelayHistory.h"

#include <algorithm>
#include <cmath>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitOptions.h"
#include "kernel/InstanceLookup.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/load/ModeWord.h"

namespace {

// Keeps the accepted inputs of each direction of a lossless line and gives the input one delay
// back, so that the load can couple the ports across time. While a step iterates, the value call
// overwrites a single present point; acceptance then appends it to the ring, drops what is too old
// and looks for corners. The delay is recorded only outside the transient proper, so a load there
// has to come before the first time step. Value and weight both subtract this recorded delay,
// which keeps the derivative consistent with the value.
constexpr double kFarPast = -1e100;
constexpr int kQueueCapacity = 50;

// DC points, sweeps, AC, the transient's operating point and the
// pseudo-transient start-up: the line acts there without delay.
bool outsideTransientProper(const Circuit* circuit) {
  return circuit->analysisMode != AnalysisTran || circuit->inPseudoTransient || (circuit->mode & modeTransientOp);
}

// Makes the history on first use and grows it until the direction exists. Growing may move the
// elements, so a reference obtained here must not be kept across a call for another direction.
AbsDelayState& stateOf(DelayHistory*& history, int direction) {
  if (!history)
    history = new DelayHistory;
  if (history->size() < static_cast<std::size_t>(direction) + 1)
    history->resize(static_cast<std::size_t>(direction) + 1);
  return (*history)[static_cast<std::size_t>(direction)];
}

// True when the step just taken ended on a breakpoint of an independent
// source; *flag then says how the propagated breakpoint is to be flagged.
bool reachedSourceBreakpoint(Circuit* circuit, std::uint8_t* flag) {
  const TransientStepAccess* job = CKTtransientJob(circuit);
  const int target = job ? job->targetBreakId() : -1;
  if (target <= 0)
    return false;
  int id = 0;
  std::uint8_t breakFlag = 0;
  const char* owner = nullptr;
  devif_GetBreak(circuit, 0, &id, &breakFlag, &owner);
  if (!owner)
    return false;
  int type = -1;
  DEVinstance* instance = nullptr;
  if (devif_FindInstance(circuit, &type, &instance, owner, false) != 0)
    return false;
  DeviceDatabaseInterface* devices = circuit->deviceDatabase;
  // A breakpoint queued by a line has a line as its owner, so it fails this test and is not
  // propagated here.
  if (type != devices->findDevice("vsource") && type != devices->findDevice("isource"))
    return false;
  *flag = breakFlag != 0 || target != id;
  return true;
}

// The middle one of the last three points lies off the line through its
// neighbours by more than the tolerance.
bool cornerAtMiddle(const AbsDelayState& state, double reltol) {
  const std::size_t n = state.points.size();
  const AbsDelayPoint& a = state.points.at(n - 3);
  const AbsDelayPoint& b = state.points.at(n - 2);
  // The straight line from a to the present point, read at b's time. With points (0, 0), (1, 0)
  // and (2, 1) it gives 0.5 against b's 0. If a is the far-past point, the result is practically
  // the whole change since b.
  const double deviation =
      std::fabs((state.value - a.value) / (state.time - a.time) * (b.time - a.time) + a.value - b.value);
  const double largest = std::max({a.value, b.value, state.value});
  return deviation > std::fabs(largest) * reltol + state.absTol;
}

void queueBreak(BreakQueue& queue, double time, std::uint8_t flag) {
  // An entry equal to the oldest pending one is not added twice.
  if (time == queue.peek(0))
    return;
  queue.append(time, flag);
}

} // namespace

bool AbsDelayState::interpolate(double x, double* result, double* slope) const {
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const AbsDelayPoint& p = points.at(i);
    // After the newest accepted point the segment ends at the present, not yet accepted point, so
    // the result there depends on the current iterate.
    const double qTime = i + 1 < n ? points.at(i + 1).time : time;
    const double qValue = i + 1 < n ? points.at(i + 1).value : value;
    // The interval is open on the left and closed on the right, so a segment of zero length never
    // matches and the division below cannot be by zero.
    if (p.time < x && x <= qTime) {
      *slope = (qValue - p.value) / (qTime - p.time);
      *result = p.value + (x - p.time) * *slope;
      return true;
    }
  }
  return false;
}

double delayHistoryValue(DelayHistory*& history, Circuit* circuit, double input, double delay, int direction) {
  AbsDelayState& state = stateOf(history, direction);
  // Each iteration overwrites the input; the one left by the last load is what acceptance stores.
  state.value = input;
  if (!state.absTolFetched) {
    double vntol = 0;
    if (devif_GetOption(circuit, "vntol", &vntol) == 0) {
      state.absTol = vntol;
      state.absTolFetched = 1;
    }
  }
  if (outsideTransientProper(circuit)) {
    // A point accepted at time 0 therefore carries time 0, and later loads use the delay recorded
    // here.
    state.time = 0;
    state.delay = delay;
    return input;
  }
  state.time = circuit->time;
  double value = input, slope = 0;
  return state.interpolate(state.time - state.delay, &value, &slope) ? value : input;
}

double delayHistoryWeight(DelayHistory*& history, Circuit* circuit, double, double delay, int direction) {
  if ((circuit->mode & initSmallSignal) || outsideTransientProper(circuit))
    return 1;
  const AbsDelayState& state = stateOf(history, direction);
  if (delay == 0)
    return 1;
  const double t = circuit->time;
  const double x = t - state.delay;
  const double newest = state.points.empty() ? 0.0 : state.points.newest().time;
  // Up to the newest accepted point the result is pure history and the weight is 0. Beyond it the
  // weight is the present point's share: newest 8, t = 10 and delay 1 give x = 9 and (9 - 8) / (10
  // - 8) = 0.5.
  return x > newest ? (x - newest) / (t - newest) : 0.0;
}

int delayHistoryAccept(DelayHistory* history, Circuit* circuit, const char* owner) {
  if (!history || circuit->inPseudoTransient)
    return 0;
  const double t = circuit->time;
  std::uint8_t sourceFlag = 0;
  const bool propagate = reachedSourceBreakpoint(circuit, &sourceFlag);
  for (AbsDelayState& state : *history) {
    // The same value at the far past and at 0 makes a flat segment, so times before 0 read the
    // starting value.
    if (t == 0)
      state.points.pushBack({kFarPast, state.value, 0});
    if (propagate)
      state.isBreak = 1;
    state.points.pushBack({state.time, state.value, state.isBreak});
    state.isBreak = 0;

    // The oldest point kept is the last one before t - delay, which later
    // interpolations still need.
    const double reach = t - state.delay;
    // With points at 0, 1, 2, 3, t = 3 and delay 1.5, reach is 1.5: point 0 goes and 1 stays as
    // the left end for later interpolation.
    while (state.points.size() > 1 && state.points.at(1).time < reach)
      state.points.popFront();

    const std::size_t n = state.points.size();
    // A middle point marked as a break is skipped, because its breakpoint was queued when it was
    // accepted. If pruning removed its left neighbour, its time plus the delay is already before
    // t, so no test is needed.
    const bool corner = n > 2 && !state.points.at(n - 2).isBreak && cornerAtMiddle(state, *circuit->reltol);
    if (!corner && !propagate)
      continue;
    if (state.breakQueue.isNull()) {
      state.breakQueue = YRef<BreakQueue>(new BreakQueue(kQueueCapacity));
      state.breakQueue->spacing = devif_GetMinTimeStep(circuit);
      state.breakQueue->dropWhenClose = 1;
      state.breakQueue->owner = owner;
      devif_AddBreakTable(circuit, state.breakQueue);
    }
    if (corner)
      queueBreak(*state.breakQueue, state.points.at(n - 2).time + state.delay, 1);
    if (propagate)
      queueBreak(*state.breakQueue, state.time + state.delay, sourceFlag);
  }
  return 0;
}

void delayHistoryReset(DelayHistory* history) {
  if (!history)
    return;
  for (AbsDelayState& state : *history) {
    state.points.clear();
    state.time = 0;
    state.value = 0;
    state.isBreak = 0;
  }
}
