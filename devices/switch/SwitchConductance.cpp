// The on/off-threshold state and the control-voltage limiter of the switch.
#include "devices/switch/SwitchConductance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Within this of the target conductance a limited voltage is taken.
constexpr double kTargetTolerance = 1e-3;
// A discriminant this close to 0 counts as 0.
constexpr double kDiscriminantZero = 1e-15;

struct Sides {
  bool rising; // "von" above "voff"
  double von;
  double voff;
  bool atOrBeyondOn(double v) const { return rising ? v >= von : v <= von; }
  bool atOrBeyondOff(double v) const { return rising ? v <= voff : v >= voff; }
  bool beyondOn(double v) const { return rising ? v > von : v < von; }
  bool beyondOff(double v) const { return rising ? v < voff : v > voff; }
};

double smoothAt(const SwitchModel& model, const Sides& sides, double v) {
  if (sides.atOrBeyondOn(v))
    return model.gOn;
  if (sides.atOrBeyondOff(v))
    return model.gOff;
  const double xc = (v - 0.5 * (model.von + model.voff)) / (model.von - model.voff);
  return smoothConductance(model, xc);
}

// The last root in [-0.5, 0.5] of x^3 - 0.75 x + q = 0, in the order of the
// closed-form solution; 0 when there is none.
double cubicRoot(double q) {
  constexpr double p = -0.75;
  double discriminant = q * q / 4 + p * p * p / 27;
  if (std::fabs(discriminant) < kDiscriminantZero)
    discriminant = 0;
  double roots[3];
  int count;
  if (discriminant == 0) {
    const double u = std::cbrt(-q / 2);
    roots[0] = 2 * u;
    roots[1] = -u;
    count = 2;
  } else if (discriminant < 0) {
    const double radius = 2 * std::sqrt(-p / 3);
    const double angle = std::acos(std::clamp(3 * q / (2 * p) * std::sqrt(-3 / p), -1.0, 1.0)) / 3;
    for (int k = 0; k < 3; ++k)
      roots[k] = radius * std::cos(angle - 2 * std::numbers::pi * k / 3);
    count = 3;
  } else {
    const double s = std::sqrt(discriminant);
    roots[0] = std::cbrt(-q / 2 + s) + std::cbrt(-q / 2 - s);
    count = 1;
  }
  double found = 0;
  for (int k = 0; k < count; ++k)
    if (roots[k] >= -0.5 && roots[k] <= 0.5)
      found = roots[k];
  return found;
}

} // namespace

SwitchPosition thresholdState(const SwitchModel& model, double vc) {
  const double s = (vc - 0.5 * (model.von + model.voff)) / (model.von - model.voff) + 0.5;
  if (s > 1)
    return {1, 0};
  if (s < 0)
    return {0, 0};
  return {s, 1 / (model.von - model.voff)};
}

double limitControlVoltage(const SwitchModel& model, double vNew, double vOld, bool* limited) {
  *limited = false;
  if (model.ron <= 0 || model.roff <= 0 || vNew == vOld)
    return vNew;
  const Sides sides{model.von > model.voff, model.von, model.voff};
  if ((sides.atOrBeyondOn(vNew) && sides.atOrBeyondOn(vOld)) ||
      (sides.atOrBeyondOff(vNew) && sides.atOrBeyondOff(vOld)))
    return vNew;
  // A jump across the whole transition lands on its far edge. That cut is a
  // limited step too: the voltage used is not the iterate's, which the
  // incremental form and the convergence count must know.
  if (sides.beyondOn(vOld) && sides.beyondOff(vNew)) {
    *limited = true;
    return model.voff;
  }
  if (sides.beyondOff(vOld) && sides.beyondOn(vNew)) {
    *limited = true;
    return model.von;
  }

  const double factor = std::cbrt(std::max(model.roff / model.ron, model.ron / model.roff));
  const double gOld = smoothAt(model, sides, vOld);
  const double gNew = smoothAt(model, sides, vNew);
  const bool falling = gOld / gNew > factor;
  if (!falling && !(gNew / gOld > factor))
    return vNew;
  const double target = falling ? gOld / factor : gOld * factor;
  const double q = (-std::log(target) - model.logMid) / (2 * model.logSpan);
  const double xc = cubicRoot(q);
  const double v = xc * (model.von - model.voff) + 0.5 * (model.von + model.voff);
  if (std::fabs(smoothAt(model, sides, v) / target - 1) > kTargetTolerance)
    return vNew;
  *limited = true;
  return v;
}
