// Text conversions of binary128 values through libquadmath.
#include "kernel/Precision.h"

std::string quadToString(Quad x, int digits) {
  char buf[80];
  const int n = quadmath_snprintf(buf, sizeof buf, "%.*Qg", digits, x);
  // quadmath_snprintf returns the full length the text needs, so a result of 80 or more keeps the
  // 79 characters written.
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

Quad quadFromString(const char* text, char** end) { return strtoflt128(text, end); }
