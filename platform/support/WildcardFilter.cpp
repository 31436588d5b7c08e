// Wildcard matching with backtracking to the last '*', linear in practice.
#include "platform/support/WildcardFilter.h"

#include <cctype>

namespace {

// Matches greedily from left to right and, on a mismatch, returns to the most recent star instead
// of recursing.
bool sameChar(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

bool sp_FilterString(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0;
  std::size_t starPattern = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && sameChar(pattern[p], text[t])))) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starText = t;
    } else if (starPattern != std::string_view::npos) {
      // Lets the star take one more character and retries: "aab" against "*ab" fails at the second
      // "a", then matches from there.
      p = starPattern + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  // Stars left over match the empty rest.
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}
