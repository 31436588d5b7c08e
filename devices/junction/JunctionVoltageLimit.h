// The pn-junction Newton-step limiter in the precision of a load's arithmetic.
#pragma once

#include <type_traits>

#include "kernel/Precision.h"
#include "devices/Limiting.h"

// The limited voltage; `limited` tells whether a limiting branch was taken.
// The usual step passes without a call.
template <class T> T limitJunctionStep(T vnew, double vold, double vt, double vcrit, bool* limited) {
  *limited = false;
  if (junctionStepPasses(vnew, vold, vt, vcrit))
    return vnew;
  int flag = 0;
  T result;
  if constexpr (std::is_same_v<T, double>)
    result = limitJunctionVoltage(vnew, vold, vt, vcrit, &flag);
  else if constexpr (std::is_same_v<T, Real80>)
    result = limitJunctionVoltageExt(vnew, vold, vt, vcrit, &flag);
  else
    result = limitJunctionVoltageQuad(vnew, vold, vt, vcrit, &flag);
  *limited = flag != 0;
  return result;
}
