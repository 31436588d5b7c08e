// The pulse-family generator and the "PULSE" and "PUL" parses.
#include "devices/pwls/PulsePwlUserSpec.h"

#include <cmath>

#include "devices/pwls/PwlNamedParams.h"
#include "devices/pwls/PwlsCodes.h"

namespace {

// Turns the text of a pulse waveform into settled parameters, then hands out the corners of the
// pulse train one call at a time. A parse reads the named values, fills missing times from the
// period and has checkPeriod derive initialRise and remainder, which the generator relies on.
// start clears the running state; after that each nextPoint call writes the corner its state
// stands for and picks the next state. atStart must stay first, since a fresh Running begins with
// state 0.
enum PulseState { atStart, atDelay, risen, widthEnd, fallen, lowEnd, riseAgain, backToIdle, ended };

} // namespace

int PulsePwlUserSpecBase::start(double) {
  running_ = Running();
  return 0;
}

int PulsePwlUserSpecBase::checkPeriod(YString& error) {
  // A negative delay leaves no wait to hold idleValue through, so the train counts as already
  // running at time zero and nextPoint takes the phase-shifted start.
  if (delay < 0)
    offUntilDelay = false;
  if (!offUntilDelay)
    idleValue = low;
  // The first rise keeps the slope of a full one: from 0 to 1 with low at -1 it takes half of
  // rise. Equal levels would divide by zero, so they skip this.
  if (std::fabs(high - low) != 0)
    initialRise = std::fabs(high - idleValue) / std::fabs(high - low) * rise;
  remainder = period - (initialRise + width + fall + (rise - initialRise));
  // A period that overflowed (a frequency too small to invert) would leave
  // the corners standing at an infinite time.
  if (!std::isfinite(remainder) || !std::isfinite(initialRise)) {
    error = "Invalid parameter in 'PULSE': times must be finite";
    return pwlsInvalid;
  }
  // The small tolerance lets parts that add up to exactly one period pass despite rounding.
  if (remainder < -period * 1e-15) {
    error = "Invalid parameter in 'PULSE': 'period' is less than the sum of its parts.";
    return pwlsInvalid;
  }
  return pwlsOk;
}

int PulsePwlUserSpecBase::parsePulse(const YString& text, YString& error) {
  PwlNamedParamTable table{{"v0", "0.0"},   {"v1", "1.0"},     {"v2", "-1.0"},  {"rise", ""},    {"fall", ""},
                           {"t_rise", ""},  {"t_fall", ""},    {"width", ""},   {"pwidth", ""},  {"period", ""},
                           {"delay", "0.0"}, {"cycles", "-1"}, {"freq", ""},    {"off_until_delay", "1.0"}};
  if (const int code = table.read(text, error))
    return code;
  idleValue = table.value("v0");
  high = table.value("v1");
  low = table.value("v2");
  const bool riseGiven = table.given("rise") || table.given("t_rise");
  rise = table.value(table.given("rise") ? "rise" : "t_rise");
  const bool fallGiven = table.given("fall") || table.given("t_fall");
  fall = table.value(table.given("fall") ? "fall" : "t_fall");
  const bool widthGiven = table.given("width") || table.given("pwidth");
  width = table.value(table.given("width") ? "width" : "pwidth");
  const bool periodGiven = table.given("period");
  period = table.value("period");
  delay = table.value("delay");
  cycles = table.integer("cycles");
  offUntilDelay = table.value("off_until_delay") != 0;
  const bool freqGiven = table.given("freq");
  const double frequency = table.value("freq");

  if (freqGiven && periodGiven) {
    error = "Must specify either FREQ or PERIOD parameters but not both";
    return pwlsSyntax;
  }
  int code = pwlsOk;
  if (periodGiven || (freqGiven && frequency > 0)) {
    if (freqGiven)
      period = 1.0 / frequency;
    if (!fallGiven)
      fall = period / 1000;
    if (!riseGiven)
      rise = period / 1000;
    // Needs rise and fall settled first. With period 1 and no other times given, both are 0.001
    // and width becomes 0.499, which leaves 0.499 at low.
    if (!widthGiven)
      width = (period - rise - fall) * 0.5;
  } else if (freqGiven) {
    error = "Invalid value for FREQ parameter; must be greater than zero";
    code = pwlsSyntax;
  } else {
    error = "Must specify either FREQ or PERIOD parameters";
    code = pwlsInvalid;
  }
  if (rise <= 0 || fall <= 0 || period <= 0) {
    error = "RISE, FALL, and PERIOD must be greater than zero";
    code = pwlsInvalid;
  }
  // Also catches a derived width: period 1 with rise and fall of 0.6 each gives -0.1.
  if (width < 0) {
    error = "WIDTH must not be less than zero";
    code = pwlsInvalid;
  }
  return code ? code : checkPeriod(error);
}

int Pulse2PwlUserSpec::parse(const YString& text, YString& error) {
  if (const int code = parsePulse(text, error))
    return code;
  // "v1" is the base and "v2" the pulse value; "v0" has no effect.
  const double base = high;
  high = low;
  low = base;
  idleValue = base;
  // Repeated because parsePulse settled initialRise for the levels before the swap; with idleValue
  // now equal to low, differing levels make the first rise a full one.
  return checkPeriod(error);
}

double PulsePwlUserSpecBase::phaseShiftedStart() {
  // ph is how far into a cycle time zero falls: with period 1, a delay of 0.3 gives 0.7 and a
  // delay of -0.3 gives 0.3. L is then set to the corner already passed, at or before zero, so
  // that adding the next segment's full length gives the time of the next corner.
  const double ph = (period - delay) + std::floor(delay / period) * period;
  double& L = running_.localTime;
  if (ph < rise) {
    L = -ph;
    running_.state = risen;
    return low + (ph / rise) * (high - low);
  }
  if (ph < rise + width) {
    L = rise - ph;
    running_.state = widthEnd;
    return high;
  }
  if (ph < rise + width + fall) {
    L = rise + width - ph;
    running_.state = fallen;
    return high - ((ph - rise - width) / fall) * (high - low);
  }
  L = rise + width + fall - ph;
  running_.state = lowEnd;
  return low;
}

int PulsePwlUserSpecBase::nextPoint(double* time, double* value) {
  double& L = running_.localTime;
  // Each state writes one corner and moves L to it.
  auto corner = [&](double dt, double v, int next) {
    L += dt;
    *time = L;
    *value = v;
    running_.state = next;
  };
  switch (running_.state) {
  case atStart:
    *time = 0.0;
    if (!offUntilDelay && delay != 0) {
      *value = phaseShiftedStart();
      return 0;
    }
    *value = idleValue;
    L = 0.0;
    running_.started = true;
    running_.state = delay > 0 ? atDelay : risen;
    return 0;
  case atDelay:
    corner(delay, idleValue, risen);
    return 0;
  case risen:
    corner(initialRise, high, widthEnd);
    return 0;
  case widthEnd:
    corner(width, high, fallen);
    return 0;
  case fallen:
    corner(fall, low, lowEnd);
    return 0;
  case lowEnd:
    corner(remainder, low, backToIdle);
    // cycleCount starts at 1, so cycles of 2 allows one repeat after the first pulse. A
    // phase-shifted start leaves started false, so the repeat that follows its partial cycle is
    // not counted.
    if (cycles == -1 || running_.cycleCount < cycles) {
      running_.state = riseAgain;
      if (cycles != -1 && running_.started)
        running_.cycleCount += 1;
      running_.started = true;
    }
    return 0;
  case riseAgain:
    corner(rise, high, widthEnd);
    return 0;
  case backToIdle:
    corner(rise - initialRise, idleValue, ended);
    return 0;
  default:
    return pwlsEnd;
  }
}
