// The switch's conductance as a function of its state x in [0, 1] under the
// three laws, the on/off-threshold state of a control voltage, and the
// limiting of a Newton step of the control voltage.
#pragma once

#include "kernel/Precision.h"
#include "devices/switch/Switch.h"

// x and dx/dVc of the on/off-threshold law: linear from "voff" to "von".
struct SwitchPosition {
  double x;
  double dx;
};
SwitchPosition thresholdState(const SwitchModel& model, double vc);

// The smooth law at x' = x - 0.5: gOff at x' = -0.5, gOn at 0.5, flat at both
// ends, log-monotonic in between.
template <class T> T smoothConductance(const SwitchModel& model, T xc) {
  return prec::exp(T(-model.logMid) - T(model.logSpan) * xc * (T(1.5) - 2 * xc * xc));
}

// G and dG/dVc for state x with slope dx, by the model's "mode": 0 linear in
// conductance, 1 linear in resistance, else the smooth law.
template <class T> struct SwitchConductance {
  T g;
  T dg;
};
template <class T> SwitchConductance<T> switchConductance(const SwitchModel& model, double x, double dx) {
  const T gOn = model.gOn, gOff = model.gOff;
  if (model.mode == 0)
    return {gOff + T(x) * (gOn - gOff), T(dx) * (gOn - gOff)};
  if (model.mode == 1) {
    const T span = 1 / gOn - 1 / gOff;
    const T r = 1 / gOff + T(x) * span;
    const T g = 1 / r;
    return {g, -T(dx) * span * g * g};
  }
  if (x >= 1)
    return {gOn, 0};
  if (x <= 0)
    return {gOff, 0};
  const T xc = T(x) - T(0.5);
  const T g = smoothConductance(model, xc);
  return {g, -T(dx) * T(model.logSpan) * (T(1.5) - 6 * xc * xc) * g};
}

// The control voltage a Newton step from vOld towards vNew may reach: the
// conductance changes by at most the cube root of the on/off ratio per step.
// *limited is set when the step was cut.
double limitControlVoltage(const SwitchModel& model, double vNew, double vOld, bool* limited);
