// Default accessors of option definitions.
#include "kernel/OptionDefinition.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// A real default as an int, truncated toward zero and held inside the int range
// (a plain conversion of a default such as 1e50 would be undefined).
int truncatedToInt(double value) {
  if (std::isnan(value))
    return 0;
  double t = std::trunc(value);
  if (t >= static_cast<double>(INT_MAX))
    return INT_MAX;
  if (t <= static_cast<double>(INT_MIN))
    return INT_MIN;
  return static_cast<int>(t);
}

} // namespace

const char* optionDefaultText(const IFparamInfo& info) {
  const char* text;
  static_assert(sizeof(text) == sizeof(info.defaultValue));
  std::memcpy(&text, &info.defaultValue, sizeof(text));
  return text;
}

void setOptionDefaultText(IFparamInfo& info, const char* text) {
  std::memcpy(&info.defaultValue, &text, sizeof(text));
}

const char* OptionDefinition::getDefaultString() const {
  return (type & IF_STRING) ? optionDefaultText(*this) : nullptr;
}

bool OptionDefinition::getDefaultBool() const {
  if (type & IF_REAL)
    return truncatedToInt(defaultValue.real) != 0;
  if (type & (IF_FLAG | IF_INTEGER))
    return defaultValue.integer != 0;
  return false;
}

int OptionDefinition::getDefaultInt() const {
  if (type & IF_REAL)
    return truncatedToInt(defaultValue.real);
  if (type & (IF_FLAG | IF_INTEGER))
    return defaultValue.integer;
  return 0;
}

double OptionDefinition::getDefaultNumber() const {
  if (type & IF_REAL)
    return defaultValue.real;
  if (type & (IF_FLAG | IF_INTEGER))
    return defaultValue.integer;
  return 0.0;
}
