// Case-insensitive hashing and comparison of names.
#include "platform/support/YString.h"

#include <cstdio>

#include "platform/support/AsciiCase.h"

// Folds text byte by byte to lower case, so hashing, equality and ordering share one idea of
// sameness. Texts that sp_EqualNoCase finds equal therefore get equal hashes, which containers
// using NoCaseHash with NoCaseEqual depend on.
static inline unsigned char lowerByte(char c) { return asciiLower(c); }

unsigned sp_HashValue(std::string_view text) {
  unsigned hash = 2166136261u;
  for (char c : text) {
    hash ^= lowerByte(c);
    hash *= 16777619u;
  }
  return hash;
}

// A null pointer hashes like an empty text.
unsigned sp_HashValue(const char* text) { return sp_HashValue(std::string_view(text ? text : "")); }

bool sp_EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerByte(a[i]) != lowerByte(b[i]))
      return false;
  return true;
}

int sp_CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The bytes are unsigned, so those above 127 sort after ASCII.
    const int d = int(lowerByte(a[i])) - int(lowerByte(b[i]));
    if (d)
      return d;
  }
  // With an equal common part the shorter text comes first: "abc" against "ABCD" gives -1.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

YString::YString(int value) : text_(std::to_string(value)) {}

YString::YString(double value) {
  char buf[40];
  // "%g" keeps six significant digits: 1234567.0 becomes "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", value);
  text_ = buf;
}

TempString YString::concat(std::string_view other) const {
  std::string joined = text_;
  joined += other;
  return TempString(std::move(joined));
}
