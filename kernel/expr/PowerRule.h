// The power rule shared by "^", "**", "powalt" and the power-rule slope:
// integer powers through the library, other results limited to 1e100.
#pragma once

#include "kernel/Precision.h"
#include "kernel/expr/EvalContext.h"

// ln(1e100): the largest exponent the power rule lets through.
inline constexpr double PowerLogLimit = 230.25850929940458;
// The logarithm used for a zero base with a fractional power.
inline constexpr double ZeroBaseLog = -709.1962086;

template <class T>
T powerRule(T a, T p, EvalContext& context) {
  const T limit = static_cast<T>(PowerLogLimit);
  if (a == 0 && p == 0)
    return 1;
  if (p == prec::floor(p) && p < static_cast<T>(9e15) &&
      ((a == 0 && p > 0) || (a != 0 && prec::log(prec::fabs(a)) * p < limit)))
    return prec::pow(a, p);
  if (a >= 0) {
    const T logA = a > 0 ? prec::log(a) : static_cast<T>(ZeroBaseLog);
    T exponent = p * logA;
    if (exponent > limit) // a NaN exponent stays NaN
      exponent = limit;
    return prec::exp(exponent);
  }
  context.setOverflow();
  return 0;
}
