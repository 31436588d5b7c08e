// Preparation of a source waveform's coefficients for a transient run, with
// each kind's defaults taken from the run's step settings.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "kernel/CktErrorList.h"
#include "loadservices/TranStepParams.h"
#include "devices/pwls/PwlsWaveform.h"
#include "devices/waveform/SourceWaveform.h"

namespace {

// Preparation runs under one lock of the process, as the records that device
// code shares are guarded.
std::mutex& preparationLock() {
  static std::mutex lock;
  return lock;
}

constexpr double kNoEnd = 1e100; // a pulse width or period that never ends

bool movesUserValues(int kind) {
  return kind == wavePulse || kind == waveSine || kind == waveExp || kind == waveSffm || kind == waveNoise;
}

} // namespace

SourceWaveform::SourceWaveform() = default;
SourceWaveform::~SourceWaveform() = default;

void SourceWaveform::startAs(int startKind, int room, int startCount) {
  kind = startKind;
  coefficients.assign(static_cast<std::size_t>(room), 0.0);
  count = startCount;
}

double SourceWaveform::user(int i) const {
  return i < userCount && i < static_cast<int>(userCoefficients.size()) ? userCoefficients[i] : 0.0;
}

void SourceWaveform::unprepare() {
  if (prepared && movesUserValues(preparedKind)) {
    coefficients = userCoefficients;
    count = userCount;
    kind = preparedKind;
  }
  prepared = 0;
}

void SourceWaveform::preparePulse(Circuit* circuit, const char* name, const TranStepParams& step) {
  const int n = userCount;
  double td = n >= 3 ? user(2) : 0.0;
  double rise = n >= 4 && user(3) > 0 ? user(3) : step.tstep;
  double fall = n >= 5 && user(4) > 0 ? user(4) : step.tstep;
  double width = n >= 6 && user(5) >= 0 ? user(5) : kNoEnd;
  const double period = n >= 7 && user(6) > 0 ? user(6) : kNoEnd;
  const double least = 100 * step.floorStep;
  if (rise < least) {
    devif_Warning(circuit,
                  "Instance '%s': rise time cannot be set to less than %g. (%g x minimum time step). Overriding to %g",
                  name, least, 100.0, least);
    rise = least;
  }
  if (fall < least) {
    devif_Warning(circuit,
                  "Instance '%s': fall time cannot be set to less than %g. (%g x minimum time step). Overriding to %g",
                  name, least, 100.0, least);
    fall = least;
  }
  // The width (coefficient 5) is what this tests and clears, whatever the
  // message calls it; a width of 0 is a valid pulse.
  if (width != 0 && width < least) {
    devif_Warning(circuit,
                  "Instance '%s': period cannot be set to non-zero value less than %g. (%g x minimum time step). "
                  "Setting to zero",
                  name, least, 100.0);
    width = 0;
  }
  breakTolerance = std::min(step.minStep, 0.1 * rise);
  if (td > 0)
    breakTolerance = std::min(breakTolerance, 0.1 * td);
  breakTolerance = std::min(breakTolerance, 0.1 * fall);
  if (width != 0)
    breakTolerance = std::min(breakTolerance, 0.1 * width);
  breakTolerance = std::min(breakTolerance, 5e-5 * period);
  if (td < 0)
    td += period * std::floor(-td / period);
  coefficients = {user(0), user(1), td, rise, fall, width, period};
  count = 7;
}

void SourceWaveform::prepareDefaults(const TranStepParams& step) {
  const int n = userCount;
  switch (preparedKind) {
  case waveSine:
    coefficients = {user(0), user(1), n >= 3 && user(2) != 0 ? user(2) : 1 / step.tstop, n >= 4 ? user(3) : 0.0,
                    n >= 5 ? user(4) : 0.0, n >= 6 ? user(5) : 0.0};
    count = 6;
    break;
  case waveExp: {
    const double td1 = n >= 3 ? user(2) : 0.0;
    coefficients = {user(0), user(1), td1, n >= 4 && user(3) != 0 ? user(3) : step.tstep,
                    n >= 5 ? user(4) : td1 + step.tstep, n >= 6 && user(5) != 0 ? user(5) : step.tstep};
    count = 6;
    break;
  }
  default: // single-frequency FM
    coefficients = {user(0), user(1), n >= 3 && user(2) != 0 ? user(2) : 1 / step.tstop, n >= 4 ? user(3) : 0.0,
                    n >= 5 && user(4) != 0 ? user(4) : 1 / step.tstop};
    count = 5;
    break;
  }
}

// Every transient start prepares the waveform again from the user's values,
// so that defaults drawn from the step settings follow the run that uses them
// (an earlier operating point or sweep point prepared it with other ones).
int SourceWaveform::prepare(Circuit* circuit, const char* name, TranStepParams& step) {
  std::lock_guard<std::mutex> guard(preparationLock());
  const int effectiveKind = prepared && movesUserValues(preparedKind) ? preparedKind : kind;
  int result = 0;
  if (effectiveKind == waveNoise) {
    if (prepared) {
      coefficients.clear();
      count = 0;
      kind = waveNoise;
    }
    result = makeNoiseTable(circuit, *this, name, step.tstop);
  } else if (movesUserValues(effectiveKind)) {
    if (!prepared) {
      userCoefficients.assign(coefficients.begin(), coefficients.begin() + std::min<std::size_t>(
                                                                             coefficients.size(), count));
      userCount = count;
      preparedKind = kind;
    }
    if (effectiveKind == wavePulse)
      preparePulse(circuit, name, step);
    else
      prepareDefaults(step);
    prepared = 1;
  } else {
    if (effectiveKind == wavePwls && pwls) {
      const double d = pwls->minimumInterval(step.tstop);
      if (d < step.minStep / 0.1)
        step.setMinStep(0.1 * d);
    }
    prepared = 1;
  }

  pulseRiseEnd = pulseFallStart = pulseFallEnd = pulsePeriod = 0.0;
  if (kind == wavePulse && count >= 7) {
    pulseRiseEnd = coefficients[3];
    if (coefficients[5] < kNoEnd) {
      pulseFallStart = coefficients[3] + coefficients[5];
      pulseFallEnd = pulseFallStart + coefficients[4];
      if (coefficients[6] < kNoEnd)
        pulsePeriod = coefficients[6];
    }
  }
  if (kind == wavePwls && pwls)
    pwls->reset();
  return result;
}
