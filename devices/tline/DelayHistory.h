// The history of the two travelling waves of a lossless line: the accepted
// time points of each direction's input, the value one delay back
// interpolated from them with its sensitivity to the present input, and the
// breakpoints one delay after a corner of the input or after a source
// breakpoint that the step reached.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"
#include "loadservices/Breakpoints.h"
#include "devices/tline/RingQueue.h"
#include "platform/support/YRef.h"
#include "platform/support/YVector.h"

class Circuit;

struct AbsDelayPoint {
  double time = 0.0; // -1e100 for the far-past point
  double value = 0.0;
  std::uint8_t isBreak = 0; // accepted at a propagated source breakpoint
};

// One direction of one line instance.
struct AbsDelayState {
  // The input at x from the accepted points and the present one; false when
  // x lies at or before the oldest point.
  bool interpolate(double x, double* value, double* slope) const;

  double time = 0.0; // of the present (not yet accepted) point
  double value = 0.0;
  std::uint8_t isBreak = 0;
  double delay = 0.0; // recorded outside the transient proper
  RingQueue<AbsDelayPoint> points{50};
  YRef<BreakQueue> breakQueue;
  double absTol = 1e-6; // of the corner test: the option "vntol" once read
  std::uint8_t absTolFetched = 0;
};

// Direction 0 is the wave leaving port 1, direction 1 the wave leaving port 2.
using DelayHistory = YVector<AbsDelayState>;

// Records the present input of a direction (creating the history on first
// use) and gives the input one delay back: the input itself outside the
// transient proper, where the line acts without delay.
double delayHistoryValue(DelayHistory*& history, Circuit* circuit, double input, double delay, int direction);
// The derivative of that value with respect to the present input.
double delayHistoryWeight(DelayHistory*& history, Circuit* circuit, double input, double delay, int direction);
// After an accepted time point: stores it, prunes what no delayed time can
// reach, and queues the breakpoints one delay after a corner or a reached
// source breakpoint.
int delayHistoryAccept(DelayHistory* history, Circuit* circuit, const char* owner);
// Empties the points; the delay, the tolerance and the breakpoint queue stay.
void delayHistoryReset(DelayHistory* history);

// The loads of the wider precisions: the recorded points stay double.
template <class T> T delayHistoryValueT(DelayHistory*& history, Circuit* circuit, T input, double delay,
                                        int direction) {
  return static_cast<T>(delayHistoryValue(history, circuit, static_cast<double>(input), delay, direction));
}
