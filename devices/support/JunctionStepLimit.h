// The pn-junction Newton-step limiter and the sign function of the bipolar
// transistor loads, in the three precisions. Unlike the shared limiter every
// step is taken in the precision of the new voltage, and the flag is only
// ever set: the caller clears it.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"

// vnew unchanged unless it lies above vcrit and moved more than 2 vt from
// vold: then vold + vt ln(1 + (vnew - vold)/vt) (vcrit when that argument is
// not positive) from a positive vold, else vt ln(vnew/vt) (vnew itself when
// that quotient is not positive), and *limited becomes 1.
double limitJunctionStep(double vnew, double vold, double vt, double vcrit, std::uint8_t* limited);
Real80 limitJunctionStepExt(Real80 vnew, double vold, double vt, double vcrit, std::uint8_t* limited);
Quad limitJunctionStepQuad(Quad vnew, double vold, double vt, double vcrit, std::uint8_t* limited);

// -1 when x compares below zero, else +1 (also for -0 and NaN).
double stepSign(double x);
Real80 stepSignExt(Real80 x);
Quad stepSignQuad(Quad x);

// Whether vnew is kept as it is: at or below vcrit (or not a number), or
// within 2 vt of vold; the tests of the limiter, in the new voltage's precision.
template <class T> inline bool junctionStepKept(T vnew, double vold, double vt, double vcrit) {
  return !(vnew > T(vcrit)) || !(prec::fabs(vnew - T(vold)) > T(2 * vt));
}

// The precision's limiter and sign picked by the type of the new voltage.
// Most steps are kept, and are passed here without the call, whose spills
// of the caller's live values cost more than the limiter.
inline double limitJunctionStepOf(double vnew, double vold, double vt, double vcrit, std::uint8_t* limited) {
  return junctionStepKept(vnew, vold, vt, vcrit) ? vnew : limitJunctionStep(vnew, vold, vt, vcrit, limited);
}
inline Real80 limitJunctionStepOf(Real80 vnew, double vold, double vt, double vcrit, std::uint8_t* limited) {
  return junctionStepKept(vnew, vold, vt, vcrit) ? vnew : limitJunctionStepExt(vnew, vold, vt, vcrit, limited);
}
inline Quad limitJunctionStepOf(Quad vnew, double vold, double vt, double vcrit, std::uint8_t* limited) {
  return junctionStepKept(vnew, vold, vt, vcrit) ? vnew : limitJunctionStepQuad(vnew, vold, vt, vcrit, limited);
}
inline double stepSignOf(double x) { return stepSign(x); }
inline Real80 stepSignOf(Real80 x) { return stepSignExt(x); }
inline Quad stepSignOf(Quad x) { return stepSignQuad(x); }
