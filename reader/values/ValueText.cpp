// Shared value-text helpers.
#include "reader/values/ValueText.h"

#include <climits>
#include <cmath>
#include <cstdio>

// Classifies the first character of a value, converts between numbers and text, and strips or
// joins text, each function working from its arguments alone.
bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

bool isValueStart(char c) { return isNumberStart(c) || c == '"' || c == '\'' || c == '{'; }

bool wholeIntegerOf(double number, int& whole) {
  // Truncating before the range test lets 2147483647.9 pass as 2147483647, and -0.5 gives 0.
  const double truncated = std::trunc(number);
  // Written so that a NaN fails too.
  if (!(truncated >= INT_MIN && truncated <= INT_MAX))
    return false;
  whole = static_cast<int>(truncated);
  return true;
}

std::string exactNumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string withoutQuotes(const std::string& text) {
  // The size test keeps a lone quote character from counting as both ends of a pair.
  if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0])
    return text.substr(1, text.size() - 2);
  return text;
}

YString joinLines(const std::vector<YString>& lines) {
  std::string joined;
  for (const YString& line : lines)
    joined += (joined.empty() ? "" : "\n") + line.str();
  return YString(std::move(joined));
}
