// The junction limiter and sign, written once over the precision.
#include "devices/support/JunctionStepLimit.h"

#include "devices/support/ModelMaths.h"

namespace {

double logOf(double x) { return realLog(x); }
Real80 logOf(Real80 x) { return std::log(x); }
Quad logOf(Quad x) { return quadLog(x); }

// A kept step returns before the flag is touched. With vt 0.025 and vcrit 0.6, a step from 0.7 to
// 1.0 gives a = 13 and a result near 0.764; from 0 to 1.0, q = 40 gives about 0.092.
template <class T> T limitStep(T vnew, double vold, double vt, double vcrit, std::uint8_t* limited) {
  const T old = vold, t = vt;
  if (junctionStepKept(vnew, vold, vt, vcrit))
    return vnew;
  T result;
  if (vold > 0) {
    const T a = 1 + (vnew - old) / t;
    // The argument is not positive when the voltage fell by vt or more yet still lies above vcrit:
    // from 0.9 to 0.7 with vt 0.025, a = -7, and the logarithm must not be taken.
    result = a > 0 ? old + t * logOf(a) : T(vcrit);
  } else {
    const T q = vnew / t;
    result = q > 0 ? t * logOf(q) : vnew;
  }
  *limited = 1;
  return result;
}

template <class T> T signOf(T x) { return x < T(0) ? T(-1) : T(1); }

} // namespace

double limitJunctionStep(double vnew, double vold, double vt, double vcrit, std::uint8_t* limited) {
  return limitStep(vnew, vold, vt, vcrit, limited);
}
Real80 limitJunctionStepExt(Real80 vnew, double vold, double vt, double vcrit, std::uint8_t* limited) {
  return limitStep(vnew, vold, vt, vcrit, limited);
}
Quad limitJunctionStepQuad(Quad vnew, double vold, double vt, double vcrit, std::uint8_t* limited) {
  return limitStep(vnew, vold, vt, vcrit, limited);
}

double stepSign(double x) { return signOf(x); }
Real80 stepSignExt(Real80 x) { return signOf(x); }
Quad stepSignQuad(Quad x) { return signOf(x); }
