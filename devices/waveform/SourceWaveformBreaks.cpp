// The breakpoints a source waveform asks of the transient analysis after each
// accepted time point: its corners, and the largest step of a sine.
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/pwls/PwlsWaveform.h"
#include "devices/waveform/SourceWaveform.h"

namespace {

BreakSpec breakSpec(const char* owner, double spacing = 0.0, bool soft = false) {
  BreakSpec spec;
  spec.flag = soft ? 1 : 0;
  spec.dropWhenClose = 1;
  spec.owner = owner;
  spec.spacing = spacing;
  return spec;
}

} // namespace

// With a positive delay, time 0 asks only for the end of the delay. The four corners are requested
// later, when the step lands on the breakpoint whose id breakId holds.
int SourceWaveform::acceptPulse(Circuit* circuit, const char* name, bool ownBreak) {
  const double t = circuit->time;
  const double td = coefficients[2];
  const double period = coefficients[6];
  const BreakSpec spec = breakSpec(name, breakTolerance);
  if (t == 0.0 && td > 0)
    return devif_SetBreak(circuit, td, &breakId, &spec);
  if (!ownBreak)
    return 0;
  // The corners of the period nearest to the present time.
  const double base = t == 0.0 ? td : td + period * std::trunc((t - td) / period + 0.5);
  // Rounding to the nearest period lets a point late in one period ask for the next one's corners:
  // with td 1 and period 10, t = 8 gives trunc(0.7 + 0.5) = 1 and base 11. An offset of 0 is a
  // corner that prepare left out because the width or period has no end.
  for (double offset : {pulseRiseEnd, pulseFallStart, pulseFallEnd, pulsePeriod})
    if (offset > 0)
      if (const int result = devif_SetBreak(circuit, base + offset, &breakId, &spec))
        return result;
  return 0;
}

int SourceWaveform::acceptPwl(Circuit* circuit, const char* name) {
  const BreakSpec spec = breakSpec(name);
  const int points = count / 2;
  // The search resumes after the last point requested, or at point 0 after setUp. A negative
  // breakId after a request makes the loop go on to the next point.
  for (int i = pwlIndex + 1; i < points; ++i) {
    if (coefficients[2 * i] <= circuit->time)
      continue;
    if (const int result = devif_SetBreak(circuit, coefficients[2 * i], &breakId, &spec))
      return result;
    pwlIndex = i;
    if (breakId >= 0)
      break;
  }
  return 0;
}

int SourceWaveform::acceptPwls(Circuit* circuit, const char* name) {
  const double reach = circuit->time + devif_GetMinTimeStep(circuit);
  const double scale = pwls->timeScale();
  // Corners no later than one minimum step past the present time are passed over. The waveform
  // keeps its own time unit, so its time is scaled before the comparison.
  while (pwls->currentTime() * scale <= reach) {
    double at = 0, av = 0;
    pwls->advance(&at, &av);
  }
  pwls->mark();
  // The corners of a pulse-family waveform are hard breakpoints.
  const BreakSpec spec = breakSpec(name, 0.0, !pwls->isPulseType());
  return devif_SetBreak(circuit, pwls->currentTime() * scale, &breakId, &spec);
}

// An unprepared waveform is turned away because the cases below read coefficients by fixed index,
// up to 6 for a pulse, and prepare is what fills the list to that length.
int SourceWaveform::acceptTimePoint(Circuit* circuit, const char* name) {
  if (circuit->inPseudoTransient || !prepared)
    return 0;
  const TransientStepAccess* job = CKTtransientJob(circuit);
  const int target = job ? job->targetBreakId() : 0;
  // The target > 0 test matters because breakId starts at 0, which would otherwise match the 0
  // used when there is no job.
  const bool ownBreak = circuit->time == 0.0 || (target > 0 && target == breakId);
  switch (kind) {
  case wavePulse:
    return acceptPulse(circuit, name, ownBreak);
  // At 1 kHz the step limit is 1/1000/12, about 83 microseconds.
  case waveSine: {
    const double td = coefficients[3];
    if (circuit->time == 0.0 && td > 0) {
      // A local id is enough, since no later sine request depends on having reached this
      // breakpoint.
      int id = 0;
      const BreakSpec spec = breakSpec(name);
      if (const int result = devif_SetBreak(circuit, td, &id, &spec))
        return result;
    }
    // A twelfth of the period, which a negative frequency has as well.
    if (circuit->time >= td && !circuit->optionBlock->noSineBreaks)
      devif_LimitMaxStep(circuit, 1 / std::fabs(coefficients[2]) / 12);
    return 0;
  }
  case waveExp: {
    int id = 0;
    const BreakSpec spec = breakSpec(name);
    if (const int result = devif_SetBreak(circuit, coefficients[2], &id, &spec))
      return result;
    return devif_SetBreak(circuit, coefficients[4], &id, &spec);
  }
  case wavePwl:
    return ownBreak ? acceptPwl(circuit, name) : 0;
  case wavePwls:
    return ownBreak && pwls ? acceptPwls(circuit, name) : 0;
  default:
    return 0;
  }
}
