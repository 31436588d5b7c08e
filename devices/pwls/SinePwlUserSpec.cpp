// The "sin" waveform of PWLS text.
#include "devices/pwls/SinePwlUserSpec.h"

#include <cmath>

#include "devices/pwls/PwlDataBlock.h"
#include "devices/pwls/PwlNamedParams.h"
#include "devices/pwls/PwlsCodes.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kTwoPi = 6.283185307179586;

} // namespace

int SinePwlUserSpec::parse(const YString& text, YString& error) {
  PwlNamedParamTable table{{"peak", "1.0"},      {"offset", "0"},    {"freq", ""},   {"delay", "0"},
                           {"phase", "0"},       {"cycles", "-1.0"}, {"minpoints", "13.0"},
                           {"ramp", "0"},        {"rise", ""},       {"damp_coef", "0"},
                           {"delay_mode", "0", "off_until_delay"}};
  // "freq" and "rise" have empty defaults, so given() is asked about them below before their
  // values are relied on.
  if (const int code = table.read(text, error))
    return code;
  peak = table.value("peak");
  offset = table.value("offset");
  frequency = table.value("freq");
  delay = table.value("delay");
  phase = table.value("phase");
  cycles = table.value("cycles");
  minPoints = table.value("minpoints");
  ramp = table.value("ramp");
  rise = table.value("rise");
  damping = table.value("damp_coef");
  delayMode = table.integer("delay_mode");

  if (!table.given("freq")) {
    error = "Required parameter in 'SINE' not set: 'freq'";
    return pwlsInvalid;
  }
  if (minPoints <= 0) {
    error = "Invalid parameter in 'SINE': 'minpoints' must be greater than 0";
    return pwlsInvalid;
  }
  // One point per cycle or fewer, or a frequency that gives no finite
  // positive step, would keep the points from moving forward in time.
  if (minPoints <= 1) {
    error = "Invalid parameter in 'SINE': 'minpoints' must be greater than 1";
    return pwlsInvalid;
  }
  if (!(frequency > 0) || !std::isfinite(1 / frequency / (minPoints - 1))) {
    error = "Invalid parameter in 'SINE': 'freq' must be greater than 0";
    return pwlsInvalid;
  }
  // Mode 2 turns the delay into a shift of the sine's argument. With the delay then zero, the sine
  // runs from the start time with no waiting stretch.
  if (delayMode == 2) {
    shift = delay;
    delay = 0;
  }
  if (!table.given("rise"))
    rise = 1 / frequency / 1000;
  // The points of one cycle include both its ends, so 13 points make 12 steps: at 1 kHz a step is
  // about 83.3 us.
  running_.step = 1 / frequency / (minPoints - 1);
  return pwlsOk;
}

int SinePwlUserSpec::start(double startTime) {
  // The step is set again because a frequency ramp changes it as points are produced.
  running_ = Running{1 / frequency / (minPoints - 1), startTime, 0.0, false};
  return 0;
}

// Times count from the end of the delay, so the first point of a delayed sine is at -delay. In
// mode 1 with delay 5 and rise 1 the points are -5, -1, 0, then one step apart; the stretch from
// -1 to 0 is the rise.
double SinePwlUserSpec::localTimeOfPoint(double n) const {
  const double step = running_.step;
  if (delay <= 0)
    return n * step;
  if (n == 0)
    return -delay;
  if (delayMode == 1) {
    if (n == 1)
      return delay <= rise ? rise - delay : -rise;
    return rise < delay ? (n - 2) * step : (n - 1) * step;
  }
  return (n - 1) * step;
}

double SinePwlUserSpec::sineAt(double x, double f) const {
  const double envelope = damping != 0 ? std::exp(-damping * (x - shift)) : 1.0;
  return peak * envelope * std::sin(phase * kDegreesToRadians + kTwoPi * f * (x - shift)) + offset;
}

int SinePwlUserSpec::nextPoint(double* time, double* value) {
  if (running_.done)
    return pwlsEnd;
  double x = localTimeOfPoint(running_.count);
  if (cycles != -1) {
    // With a rising ramp the end solves (frequency + ramp * x) * x = cycles. For frequency 1, ramp
    // 1 and 2 cycles, x = 4 / (1 + 3) = 1, and (1 + 1) * 1 = 2.
    const double xEnd = ramp <= 0 ? cycles / frequency
                                  : 2 * cycles / (frequency + std::sqrt(frequency * frequency + 4 * ramp * cycles));
    // A point within a tenth of a step of the end is moved onto it, so rounding cannot leave a
    // tiny last interval. This point is still delivered; the next call reports the end.
    if (x > xEnd - 0.1 * running_.step) {
      running_.done = true;
      x = xEnd;
    }
  }
  // During the delay mode 1 holds the offset, while the other modes hold the sine's starting value
  // and so join it without a jump.
  if (delay > 0 && x < 0) {
    *value = delayMode == 1 ? offset : peak * std::sin(phase * kDegreesToRadians) + offset;
  } else {
    const double f = frequency + ramp * x;
    // A falling ramp that reaches zero frequency ends the sine there: the
    // step would become infinite and then negative.
    if (!(f > 0)) {
      running_.done = true;
      return pwlsEnd;
    }
    running_.step = 1 / f / (minPoints - 1);
    *value = sineAt(x, f);
  }
  *time = x + delay + running_.startTime;
  running_.count += 1;
  return 0;
}

int SinePwlUserSpec::exactValue(double t, double* value) {
  const double x = t - running_.startTime - delay;
  // During the delay, and in mode 1 until the rise is over, the straight line between points is
  // the waveform, so no exact value is given. With delay 1 and rise 2, exact values begin after x
  // = 1.
  if (delay <= 0 || (x >= 0 && (delayMode != 1 || x > rise - delay))) {
    *value = sineAt(x, frequency + ramp * x);
    return pwlExactValue;
  }
  return pwlExactNone;
}
