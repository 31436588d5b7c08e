// The excess-phase delay of the collector current: a second-order Bessel-like
// filter on the transported current, kept at double precision in every
// precision mode, with its history in one state slot.
#include "kernel/Circuit.h"
#include "devices/bjt/Bjt.h"
#include "devices/load/ModeWord.h"

namespace {

bool filtering(double td, const Circuit* circuit) {
  return (circuit->mode & (modeTransient | modeAc)) != 0 && td != 0;
}

} // namespace

double BJT1_excessPhaseFactor(double td, const Circuit* circuit) {
  if (!filtering(td, circuit))
    return 1.0;
  const double x = circuit->timeStep / td;
  return 3 * x * x / (1 + 3 * x + 3 * x * x);
}

// A first step has no earlier step to extrapolate from: the step ratio is 1
// then, as in the prediction of the branch voltages.
double BJT1_excessPhaseCurrent(double x, double td, Circuit* circuit, int state) {
  if (!filtering(td, circuit))
    return x;
  const double h = circuit->timeStep;
  const double hOld = circuit->previousSteps[1];
  const double ratio = hOld != 0 ? h / hOld : 1.0;
  const double a2 = 3 * h / td;
  const double a1 = a2 * h / td;
  const double den = 1 + a1 + a2;
  if (circuit->mode & initTransient) {
    circuit->states[1][state] = x;
    circuit->states[2][state] = x;
  }
  const double result =
      x * a1 / den + ((1 + ratio + a2) * circuit->states[1][state] - circuit->states[2][state] * ratio) / den;
  circuit->states[0][state] = result;
  return result;
}
