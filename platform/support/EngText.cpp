// Engineering-notation writer.
#include "platform/support/EngText.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Splits a value into a mantissa and a power of 1000, then prints the mantissa followed by the
// suffix for that power. The suffixes ascend in steps of 1000 from kLowestExponent, so the two
// must change together.
constexpr const char* kSuffixes[] = {"f", "p", "n", "u", "m", "", "k", "Meg", "G", "T"};
constexpr int kLowestExponent = -15;

std::string formatted(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

} // namespace

YString sp_ConvertRealToJSEng(double value, int digits) {
  const double magnitude = std::fabs(value);
  if (!std::isfinite(value) || magnitude == 0 || magnitude < 1e-15 || magnitude >= 1e15)
    return YString(formatted(value, digits));
  // floor rounds down for small values too: 2.5e-6 gives -1.87, then -2, so exponent -6 and suffix
  // index 3, "u".
  int exponent = static_cast<int>(std::floor(std::log10(magnitude) / 3)) * 3;
  double mantissa = value / std::pow(10.0, exponent);
  // Rounding to the digits may reach 1000: move to the next suffix.
  if (std::fabs(std::stod(formatted(mantissa, digits))) >= 1000 && exponent < 12) {
    // With 4 digits 999.96 prints as "1000", so it becomes "1k".
    exponent += 3;
    mantissa = value / std::pow(10.0, exponent);
  }
  return YString(formatted(mantissa, digits) + kSuffixes[(exponent - kLowestExponent) / 3]);
}
