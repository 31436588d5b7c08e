// Engineering notation for the event log.
#include "analysis/services/EngineeringText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Scales the value to a power of ten that is a multiple of three and prints the mantissa, leaving
// out a zero exponent. Zero, infinities and NaN have no usable logarithm and are printed directly.
YString engineeringText(double value, int digits) {
  char text[64];
  if (value == 0.0 || !std::isfinite(value)) {
    std::snprintf(text, sizeof text, "%g", value);
    return YString(text);
  }
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // The double remainder stays in 0 to 2 for negative exponents too: 1.5e-8 has exponent -8, 1 is
  // subtracted, and the result is 15e-9.
  exponent -= ((exponent % 3) + 3) % 3;
  double mantissa = value / std::pow(10.0, exponent);
  // Rounding to the digit count may carry the mantissa up to 1000.
  std::snprintf(text, sizeof text, "%.*g", digits, mantissa);
  // The printed text is read back because only it shows the carry: 999.96 with 4 digits prints as
  // 1000 and becomes 1e3.
  if (std::fabs(std::strtod(text, nullptr)) >= 1000.0) {
    exponent += 3;
    mantissa /= 1000.0;
    std::snprintf(text, sizeof text, "%.*g", digits, mantissa);
  }
  if (exponent == 0)
    return YString(text);
  char withExponent[80];
  std::snprintf(withExponent, sizeof withExponent, "%se%d", text, exponent);
  return YString(withExponent);
}
