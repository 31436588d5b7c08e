// The gate, drain-source and pn-junction limiting rules, written once over
// the precision of the new voltage and inline, so that a load can take the
// gate and drain-source rules without a call (the junction rule's logarithm
// stays behind its out-of-line entry points). Each precision forms its
// intermediates in its own working type: 80-bit values work in 80-bit,
// binary128 values are rounded to double once and work in double (the
// binary128 new value is kept for the clamps and pass-through).
#pragma once

#include <cmath>

#include "kernel/Precision.h"
#include "devices/Limiting.h"

namespace limiting_rules {

template <class T>
struct LimitWork {
  using type = T;
};
template <>
struct LimitWork<Quad> {
  using type = double;
};

// A level vto + c formed in the working type and widened to T.
template <class T>
T level(double vto, double c) {
  using W = typename LimitWork<T>::type;
  return static_cast<T>(static_cast<W>(vto) + static_cast<W>(c));
}

template <class T>
[[gnu::always_inline]] inline T gateVoltage(T vnew, double vold, double vto, bool* limited) {
  using W = typename LimitWork<T>::type;
  const W vn = static_cast<W>(vnew);
  const W vtsthi = std::fabs(W(2) * (W(vold) - W(vto))) + W(2);
  const W vtox = W(vto) + W(3.5);
  const W delv = vn - W(vold);
  // Tests other than the three clamps compare both sides rounded to double.
  auto d = [](W x) { return static_cast<double>(x); };
  auto limit = [&](T value) {
    *limited = true;
    return value;
  };
  *limited = false;
  if (vold >= vto) {
    if (vold >= d(vtox)) {
      if (d(delv) <= 0) {
        if (d(vn) >= d(vtox))
          return vnew;
        const T floor = level<T>(vto, 2);
        return vnew >= floor ? vnew : limit(floor);
      }
      return d(delv) >= d(vtsthi) ? limit(static_cast<T>(W(vold) + vtsthi)) : vnew;
    }
    if (d(delv) <= 0) {
      const T floor = level<T>(vto, -0.5);
      return vnew >= floor ? vnew : limit(floor);
    }
    const T ceiling = level<T>(vto, 4);
    return vnew <= ceiling ? vnew : limit(ceiling);
  }
  if (d(delv) <= 0)
    return d(-delv) > d(vtsthi) ? limit(static_cast<T>(W(vold) - vtsthi)) : vnew;
  const T ceiling = level<T>(vto, 0.5);
  return d(vn) <= d(static_cast<W>(ceiling)) ? vnew : limit(ceiling);
}

template <class T>
[[gnu::always_inline]] inline T drainSourceVoltage(T vnew, double vold, bool* limited) {
  using W = typename LimitWork<T>::type;
  const T old = static_cast<T>(vold);
  auto limit = [&](T value) {
    *limited = true;
    return value;
  };
  *limited = false;
  if (vold >= 3.5) {
    if (vnew > old) {
      const T ceiling = static_cast<T>(W(3) * W(vold) + W(2));
      return vnew <= ceiling ? vnew : limit(ceiling);
    }
    return vnew < T(3.5) && !(vnew >= T(2)) ? limit(T(2)) : vnew;
  }
  if (vnew > old)
    return vnew <= T(4) ? vnew : limit(T(4));
  return vnew >= T(-0.5) ? vnew : limit(T(-0.5));
}

template <class T>
T junctionVoltage(T vnew, double vold, double vt, double vcrit, int* limited) {
  using W = typename LimitWork<T>::type;
  const W vn = static_cast<W>(vnew);
  auto d = [](W x) { return static_cast<double>(x); };
  *limited = 0;
  if (junctionStepPasses(vnew, vold, vt, vcrit))
    return vnew;
  *limited = 1;
  if (vold > 0) {
    const W arg = (vn - W(vold)) / W(vt) + W(1);
    if (d(arg) > 0)
      return static_cast<T>(W(vold) + W(vt) * W(std::log(d(arg))));
    return static_cast<T>(vcrit);
  }
  const W ratio = vn / W(vt);
  if (d(ratio) > 0)
    return static_cast<T>(W(vt) * W(std::log(d(ratio))));
  // Never the logarithm of a value that is not positive.
  return vnew;
}

} // namespace limiting_rules
