// Engineering notation and column formatting of numbers and names.
#include "platform/kelvar/EngFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Scale letters for the exponents -15 to 12 in steps of three.
constexpr const char* kScaleLetters[] = {"f", "p", "n", "u", "m", "", "k", "Meg", "G", "T"};
constexpr int kLowestScaleExponent = -15;
constexpr int kHighestScaleExponent = 12;

std::string withExponent(double mantissa, int digits, int exponent, bool exponentForm) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, mantissa);
  std::string out = text;
  if (exponent == 0)
    return out;
  if (!exponentForm && exponent >= kLowestScaleExponent && exponent <= kHighestScaleExponent)
    return out + kScaleLetters[(exponent - kLowestScaleExponent) / 3];
  return out + "e" + std::to_string(exponent);
}

std::string engineering(double value, int digits, bool exponentForm) {
  if (digits < 1)
    digits = 1;
  if (value == 0.0 || !std::isfinite(value)) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  exponent -= ((exponent % 3) + 3) % 3;
  double mantissa = value / std::pow(10.0, exponent);
  // Rounding to the digit count may carry the mantissa up to 1000.
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, mantissa);
  if (std::fabs(std::strtod(text, nullptr)) >= 1000.0) {
    exponent += 3;
    mantissa /= 1000.0;
  }
  return withExponent(mantissa, digits, exponent, exponentForm);
}

YString fitted(int width, bool trim, const auto& format) {
  std::string text;
  for (int digits = 17; digits >= 1; --digits) {
    text = format(digits);
    if (static_cast<int>(text.size()) <= width)
      break;
  }
  if (!trim && static_cast<int>(text.size()) < width)
    text.append(static_cast<std::size_t>(width) - text.size(), ' ');
  return YString(std::move(text));
}

} // namespace

YString sp_ConvertRealToJSEng(double value, int digits, bool exponentForm) {
  return YString(engineering(value, digits, exponentForm));
}

YString sp_FormatEng(double value, int width, bool exponentForm, bool trim) {
  return fitted(width, trim, [&](int digits) { return engineering(value, digits, exponentForm); });
}

YString sp_FormatReal(double value, int width, bool trim) {
  return fitted(width, trim, [&](int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return std::string(text);
  });
}

YString sp_FormatName(std::string_view& remaining, int width, char fill) {
  const std::size_t take = std::min(remaining.size(), static_cast<std::size_t>(width > 0 ? width : 0));
  std::string piece(remaining.substr(0, take));
  remaining.remove_prefix(take);
  if (static_cast<int>(piece.size()) < width)
    piece.append(static_cast<std::size_t>(width) - piece.size(), fill);
  return YString(std::move(piece));
}
