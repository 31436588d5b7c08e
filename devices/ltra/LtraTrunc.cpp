// The lossy line's time-step control: a limit of one delay (or one delay
// after a change of slope of the arriving waves), the largest safe step of
// the RLC kernel h2, and the local-error estimate of the convolutions that
// halves the step or finds, by Newton steps, the step that meets its
// tolerance.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/TruncData.h"
#include "devices/ltra/Ltra.h"
#include "devices/ltra/LtraKernels.h"

namespace {

constexpr int kNewtonSteps = 2;

// The second divided difference of a port voltage at the present point.
double secondDifference(double present, const YVector<double>& h, const double* times, int n, double time) {
  const double step = time - times[n], previous = times[n] - times[n - 1], span = time - times[n - 1];
  return ((present - h[n]) / step - (h[n] - h[n - 1]) / previous) / span;
}

// The same at the delayed point a, between its neighbours.
double delayedSecondDifference(const YVector<double>& h, const double* times, int a) {
  const double u = times[a + 1];
  return ((h[a + 1] - h[a]) / (u - times[a]) - (h[a] - h[a - 1]) / (times[a] - times[a - 1])) / (u - times[a - 1]);
}

// The slope of the arriving waves changes at the newest stored point.
bool arrivingWaveBends(const Circuit* circuit, const LTRAmodel& model, const LTRAinstance& line, const double* times,
                       int n) {
  if (n < 1)
    return true; // no slope to compare with yet: the step stays within one delay
  const Real80* x = circuit->solution;
  const LtraPortHistory& h = *line.history;
  const double t = circuit->time;
  const auto bends = [&](double v, double i, const YVector<double>& vh, const YVector<double>& ih) {
    const double j1 = (v * model.y0 + i) * model.attenuation;
    const double j2 = (vh[n] * model.y0 + ih[n]) * model.attenuation;
    const double j3 = (vh[n - 1] * model.y0 + ih[n - 1]) * model.attenuation;
    const double d1 = (j1 - j2) / (t - times[n]), d2 = (j2 - j3) / (times[n] - times[n - 1]);
    return std::fabs(d1 - d2) >= model.rel * std::max(std::fabs(d1), std::fabs(d2)) + model.abs;
  };
  const double v2 = static_cast<double>(x[line.p2] - x[line.n2]), i2 = static_cast<double>(x[line.branch2]);
  const double v1 = static_cast<double>(x[line.p1] - x[line.n1]), i1 = static_cast<double>(x[line.branch1]);
  return bends(v2, i2, h.v2, h.i2) || bends(v1, i1, h.v1, h.i1);
}

// The weight of the present step's second difference in the error estimate:
// the kernel integral F at the step h, less its integral over the step
// taken as a straight line, which leaves nothing (so only the delayed terms
// of an RLC line contribute).
double stepWeight(double f, double h) {
  const double g = h != 0 ? (f / h) * 0.5 * h * h : 0.0;
  return 0.5 * f * h - g;
}

} // namespace

double ltraLocalError(Circuit* circuit, const LTRAmodel& model, const LTRAinstance& line, double time) {
  if (model.lineCase == ltraLc || model.lineCase == ltraRg)
    return 0;
  if (model.lineCase != ltraRlc && model.lineCase != ltraRc)
    return 1.0;
  const LtraTimePoints* points = ltraTimePoints(circuit, model.gen.type);
  const int n = points ? points->lastIndex : -1;
  if (n < 1)
    return 0; // one stored point: no second difference yet
  const double* times = points->times.data();
  const Real80* x = circuit->solution;
  const LtraPortHistory& h = *line.history;
  const double v1 = static_cast<double>(x[line.p1] - x[line.n1]), v2 = static_cast<double>(x[line.p2] - x[line.n2]);
  const double d1 = secondDifference(v1, h.v1, times, n, time), d2 = secondDifference(v2, h.v2, times, n, time);
  const double step = time - times[n];

  if (model.lineCase == ltraRc) {
    const double b = model.rcLenSq, z = b / (4 * step);
    const double f = step != 0 ? (0.5 * b + step) * ltraErfc(std::sqrt(z)) - std::sqrt(b * step / std::numbers::pi) *
                                                                               std::exp(-z)
                               : 0.0;
    const double c = stepWeight(f, step);
    return std::fabs(c * d1) + std::fabs(c * d2);
  }

  const double T = model.td, y0 = model.y0;
  const double c1 = stepWeight(ltraH1(step, model.beta), step);
  double eq1 = y0 * std::fabs(d1 * c1), eq2 = y0 * std::fabs(d2 * c1);
  // The delayed part, where its point has neighbours on both sides.
  int a = -1;
  if (time > T)
    for (int i = n; i >= 0; --i) {
      if (time - times[i] == T) {
        a = i - 1;
        break;
      }
      if (time - times[i] > T) {
        a = i;
        break;
      }
    }
  if (a >= 1 && a < n) {
    const double hi = time - times[a];
    const double lo = std::max(T, times[n] - times[a]);
    const double w = hi - lo;
    const double m = 0.5 * (time - T - times[a]);
    double c2 = 0, c3 = 0;
    if (w != 0) {
      const double fHi = ltraH2(hi, T, model.alpha, model.beta), fLo = ltraH2(lo, T, model.alpha, model.beta);
      const double slope2 = (fHi - fLo) / w;
      const double F2 = (fLo * w * w + (w * w * w / 3) * slope2) * 0.5;
      const double G2 = ((w * w * w * w * 0.25) / 3 * slope2 + fLo * (w * w * w / 3)) * 0.5;
      c2 = m * F2 - G2;
      const double eHi = ltraH3(hi, T, model.alpha, model.beta), eLo = ltraH3(lo, T, model.alpha, model.beta);
      const double slope3 = (eHi - eLo) / w;
      const double F3 = w * (eLo + slope3 * 0.5 * w);
      const double G3 = (eLo * w * w + (w * w * w / 3) * slope3) * 0.5;
      c3 = m * F3 - G3;
    }
    eq2 += y0 * std::fabs(delayedSecondDifference(h.v1, times, a) * c3);
    eq1 += y0 * std::fabs(delayedSecondDifference(h.v2, times, a) * c3);
    eq2 += std::fabs(delayedSecondDifference(h.i1, times, a) * c2);
    eq1 += std::fabs(delayedSecondDifference(h.i2, times, a) * c2);
  }
  return std::fabs(eq1) + std::fabs(eq2);
}

int LTRAtrunc(DEVmodel* models, Circuit* circuit, TruncData* data) {
  const LtraTimePoints* points = models ? ltraTimePoints(circuit, models->type) : nullptr;
  if (!points || points->lastIndex < 0)
    return OK;
  const int n = points->lastIndex;
  const double* times = points->times.data();
  const double t = circuit->time;
  const OptionBlock& options = *circuit->optionBlock;
  double c = data->limitedStep + 0.5 * data->limitThreshold;
  int newtonSteps = 0;
  int result = OK;
  for (DEVmodel* m = models; m; m = m->next) {
    const LTRAmodel& model = ltraModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const LTRAinstance& line = ltraInstance(instance);
      switch (model.lineCase) {
      case ltraLc:
      case ltraRlc:
        if (model.stepLimitMode == ltraStepLimit || arrivingWaveBends(circuit, model, line, times, n))
          c = std::min(c, model.td);
        break;
      case ltraRc:
      case ltraRg:
        break;
      default:
        result = E_BADPARM;
        continue;
      }
      if (model.lineCase == ltraRlc && model.truncDontCut != ltraTruncDontCut)
        c = std::min(c, model.maxSafeStep);
      if (model.controlMode == ltraNoControl || model.lineCase == ltraLc || model.lineCase == ltraRg)
        continue;
      const double tol = options.trtol * (options.reltol * (std::fabs(line.input1) + std::fabs(line.input2)) +
                                          options.abstol);
      double e = ltraLocalError(circuit, model, line, t);
      if (!(e >= tol))
        continue;
      if (model.truncNr != ltraTruncNr) {
        c = 0.5 * c;
        continue;
      }
      // Newton steps on the step length; the count is one for the whole pass.
      double at = t;
      for (;;) {
        const double delta = 0.01 * (at - times[n]);
        const double slope = (ltraLocalError(circuit, model, line, at + delta) - e) / delta;
        ++newtonSteps;
        at += (tol - e) / slope;
        if (newtonSteps >= kNewtonSteps)
          break;
        e = ltraLocalError(circuit, model, line, at);
      }
      c = std::min(c, at - times[n]);
    }
  }
  if (data->limitedStep + data->limitThreshold > 2 * c) {
    data->limitedStep = c;
    data->limitThreshold = c;
  }
  return result;
}
