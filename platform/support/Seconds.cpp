// The monotonic clock.
#include "platform/support/Seconds.h"

#include <ctime>

// Reads the monotonic clock and joins seconds and nanoseconds into one double.
double seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}
