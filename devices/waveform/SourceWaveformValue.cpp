// The value of a source waveform at a time, and the value a source loads in
// each analysis mode (operating point, source stepping, pseudo-transient ramp,
// transient).
#include <algorithm>
#include <cmath>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/expr/SourceRampFactor.h"
#include "loadservices/TranStepParams.h"
#include "devices/load/ModeWord.h"
#include "devices/pwls/PwlsWaveform.h"
#include "devices/waveform/SourceWaveform.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Advances of a PWLS waveform that bring no later point, allowed per query.
constexpr int kStalledAdvances = 1000;

} // namespace

double SourceWaveform::pwlsValue(double t) {
  if (t < pwls->lastQueryTime)
    pwls->restore();
  const double scale = pwls->timeScale();
  const double start = pwls->currentTime() * scale;
  int budget = kStalledAdvances;
  while (t >= pwls->currentTime() * scale) {
    double at = 0, av = 0;
    pwls->advance(&at, &av);
    if (!(at > start) && budget-- <= 0)
      break;
  }
  double value = 0.0;
  pwls->valueAt(t, &value);
  pwls->lastQueryTime = t;
  return value;
}

void SourceWaveform::extendNoiseTable(Circuit* circuit, const char* name, double t) {
  const int points = count / 2;
  if (preparedKind != waveNoise || userCoefficients.empty() || points < 2)
    return;
  // A stop counts as given whenever four or more values were given.
  const bool stopGiven = userCount >= 4;
  const double stop = user(3);
  const double interval = user(0);
  if ((!stopGiven || t < stop) && t > coefficients[2 * (points - 2)] &&
      (!stopGiven || coefficients[2 * (points - 1)] <= stop - interval))
    makeNoiseTable(circuit, *this, name, 2 * t);
}

double SourceWaveform::pwlValue(Circuit* circuit, const char* name, double t) {
  if (count / 2 == 0)
    return 0.0;
  if (t < coefficients[0])
    return coefficients[1];
  extendNoiseTable(circuit, name, t);
  const int points = count / 2;
  const double* T = coefficients.data();
  auto time = [T](int i) { return T[2 * i]; };
  auto value = [T](int i) { return T[2 * i + 1]; };
  // The scan starts near the point of the latest breakpoint; a time before
  // that point is searched from the first point instead of getting the last
  // value.
  int i = std::max(pwlIndex - 2, 0);
  if (i < points && t < time(i))
    i = 0;
  for (;; ++i) {
    if (i >= points)
      return coefficients[count - 1];
    if (t == time(i) || i == points - 1)
      return value(i);
    if (time(i) < t && t < time(i + 1))
      return value(i) + (t - time(i)) / (time(i + 1) - time(i)) * (value(i + 1) - value(i));
  }
}

void SourceWaveform::valueAt(Circuit* circuit, const char* name, double* out, double t) {
  if (!prepared) {
    TranStepParams defaults;
    defaults.tstop = 0.001;
    defaults.tstep = 2e-5;
    prepare(circuit, name, defaults);
  }
  const double* c = coefficients.data();
  switch (kind) {
  case wavePulse: {
    const double td = c[2], rise = c[3], fall = c[4], width = c[5], period = c[6];
    double tp = t - td;
    if (tp > period)
      tp -= period * std::floor(tp / period);
    if (tp <= 0 || tp >= rise + fall + width)
      *out = c[0];
    else if (rise <= tp && tp <= rise + width)
      *out = c[1];
    else if (tp < rise)
      *out = c[0] + (c[1] - c[0]) * tp / rise;
    else
      *out = c[1] + (c[0] - c[1]) * (tp - rise - width) / fall;
    return;
  }
  case waveSine: {
    const double tp = t - c[3];
    if (tp <= 0)
      *out = c[0] + c[1] * std::sin(kTwoPi * c[5] / 360);
    else
      *out = c[0] + c[1] * std::sin(kTwoPi * (c[5] / 360 + c[2] * tp)) * std::exp(-tp * c[4]);
    return;
  }
  case waveExp: {
    const double v0 = c[0], v1 = c[1], td1 = c[2], tau1 = c[3], td2 = c[4], tau2 = c[5];
    if (t <= td1)
      *out = v0;
    else if (t <= td2)
      *out = v0 + (v1 - v0) * (1 - std::exp(-(t - td1) / tau1));
    else
      *out = v0 + (v1 - v0) * (1 - std::exp(-(t - td1) / tau1)) - (v1 - v0) * (1 - std::exp(-(t - td2) / tau2));
    return;
  }
  case waveSffm:
    *out = c[0] + c[1] * std::sin(kTwoPi * c[2] * t + c[3] * std::sin(kTwoPi * c[4] * t));
    return;
  case wavePwl:
    *out = pwlValue(circuit, name, t);
    return;
  case waveNoise: // before its table exists
    *out = 0.0;
    return;
  case wavePwls:
    *out = pwls ? pwlsValue(t) : 0.0;
    return;
  default:
    *out = dcValue;
    return;
  }
}

// The time-zero rules of every kind are the rules of valueAt at t = 0: the
// pulse's phase is -td, a PWL before its first point gives its first value,
// and a PWLS waveform goes back when it was asked later than zero.
void SourceWaveform::valueAtZero(Circuit* circuit, const char* name, double* value) {
  valueAt(circuit, name, value, 0.0);
}

void SourceWaveform::loadValue(Circuit* circuit, const char* name, double* value) {
  const bool operatingPoint = (circuit->mode & (modeDcOp | modeTransientOp)) != 0;
  if (!circuit->inPseudoTransient && !operatingPoint) {
    valueAt(circuit, name, value, circuit->time);
    return;
  }
  // A transient's own operating point starts from the time-zero value; a
  // plain one uses "dc" when it was given.
  double base = dcValue;
  if (circuit->analysisMode == AnalysisTran || !(givenFlags & waveGivenDc))
    valueAtZero(circuit, name, &base);
  *value = circuit->inPseudoTransient ? devif_GetPtaRampFactor(circuit) * base : base * circuit->sourceFactor;
}
