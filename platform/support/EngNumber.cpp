// Engineering-notation reader.
#include "platform/support/EngNumber.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Scans sign, digits, fraction and exponent in one forward pass, then applies at most one scale
// suffix from a table. Both public readers share this path and differ only in whether a trailing
// "a" scales the number.
bool startsWithNoCase(const char* s, const char* prefix) {
  // The prefix must be lower case, since only the text is folded. Text that ends early mismatches
  // on its terminator, so nothing past it is read.
  for (; *prefix; ++s, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*s)) != static_cast<unsigned char>(*prefix))
      return false;
  return true;
}

double convert(const char* text, const char** end, bool attoSuffix) {
  // Set first, so that the early returns below report that nothing was read.
  if (end)
    *end = text;
  if (!text)
    return 0.0;
  const char* p = text;
  if (*p == '+' || *p == '-')
    ++p;
  const char* digits = p;
  while (std::isdigit(static_cast<unsigned char>(*p)))
    ++p;
  const char* wholeEnd = p;
  bool any = p != digits;
  if (*p == '.') {
    ++p;
    const char* frac = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
      ++p;
    any = any || p != frac;
  }
  if (!any)
    return 0.0;
  // An exponent counts only when digits follow it ("1e" is 1 with a letter after).
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-')
      ++q;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q)))
        ++q;
      p = q;
    }
  }
  double value = 0.0;
  // True only without a point or an exponent, as either moves p past wholeEnd.
  if (p == wholeEnd && p - digits <= 15) {
    // Whole numbers of up to 15 digits are exact in a double: no need to
    // copy the text for strtod.
    std::int64_t whole = 0;
    for (const char* d = digits; d != p; ++d)
      whole = whole * 10 + (*d - '0');
    // Negating after the conversion keeps the sign of "-0", which an integer would lose.
    value = *text == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
  } else {
    const std::string number(text, p);
    value = std::strtod(number.c_str(), nullptr);
  }

  struct Suffix {
    const char* text;
    double scale;
  };
  // The first match wins, so "meg" and "mil" must stay ahead of "m": "10meg" gives 1e7, not 0.01.
  static constexpr Suffix suffixes[] = {
      {"meg", 1e6}, {"mil", 25.4e-6}, {"t", 1e12}, {"g", 1e9}, {"k", 1e3}, {"m", 1e-3},
      {"u", 1e-6},  {"\xC2\xB5", 1e-6}, {"\xCE\xBC", 1e-6}, {"n", 1e-9},      {"p", 1e-12}, {"f", 1e-15}, {"a", 1e-18},
  };
  for (const Suffix& s : suffixes) {
    // Skipped here, "5a" gives 5 with the end left at the "a".
    if (!attoSuffix && s.text[0] == 'a')
      continue;
    if (startsWithNoCase(p, s.text)) {
      value *= s.scale;
      p += std::char_traits<char>::length(s.text);
      break;
    }
  }
  if (end)
    *end = p;
  return value;
}

} // namespace

double sp_ConvertEngToReal(const char* text, const char** end) { return convert(text, end, true); }

double sp_ConvertEngToRealPSpiceCompat(const char* text, const char** end) { return convert(text, end, false); }
