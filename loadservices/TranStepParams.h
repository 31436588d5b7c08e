// The step settings of a transient run: what the time loop works with, what
// the pseudo-transient operating point fills for its own run, and what the
// source waveforms are prepared with.
#pragma once

#include <cstdint>

struct TranStepParams {
  double minStep = 0.0;   // smallest step fitted to a breakpoint; minimum breakpoint spacing
  double floorStep = 0.0; // absolute lower bound of the step
  double tstop = 0.0;
  double tstep = 0.0; // print step
  double maxStep = 0.0;
  double tstart = 0.0;
  std::int32_t outputAtStepsOnly = 0;
  std::int32_t method = 0; // 1 trapezoidal, 2 Gear
  std::int32_t maxOrder = 0;
  std::uint8_t uic = 0;
  std::uint8_t initFix = 0;
  std::uint8_t dcProgress = 0;

  // minStep = max(10 x floorStep, x); returns it.
  double setMinStep(double x);
};
