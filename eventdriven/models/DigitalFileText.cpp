// Line, token, value-code and number reading of the digital models' files.
#include "eventdriven/models/DigitalFileText.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

bool readWholeLine(std::FILE* file, std::string* line) {
  line->clear();
  int c = std::fgetc(file);
  // Only an end of file before any character ends the reading. An empty line returns true with
  // empty text, and a last line without a line end is still delivered.
  if (c == EOF)
    return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(file))
    line->push_back(static_cast<char>(c));
  if (!line->empty() && line->back() == '\r')
    line->pop_back();
  return true;
}

bool isSkippedLine(std::string_view line) {
  if (!line.empty() && line.front() == '*')
    return true;
  // An empty line passes the loop and is skipped too. " *abc" is not skipped: its star is not the
  // first character, and letters follow.
  for (char c : line)
    if (c != '*' && !std::isspace(static_cast<unsigned char>(c)))
      return false;
  return true;
}

namespace {

bool isSeparator(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == ',' || c == '=';
}

} // namespace

std::vector<std::string> digitalFileTokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && isSeparator(line[k]))
      ++k;
    const std::size_t start = k;
    while (k < line.size() && !isSeparator(line[k]))
      ++k;
    // Separators at the end of the line leave nothing after them, so no empty token arises: "a=(1,
    // 2)" gives "a", "1" and "2".
    if (k > start)
      tokens.emplace_back(line.substr(start, k - start));
  }
  return tokens;
}

int digitalValueCode(std::string_view token) {
  // The index is the code, so the order is fixed: "1r" is 1 x 3 + 1 = 4.
  static const char* const kNames[] = {"0s", "1s", "Us", "0r", "1r", "Ur", "0z", "1z", "Uz", "0u", "1u", "Uu"};
  // The comparison below looks at two characters only and needs both to exist.
  if (token.size() != 2)
    return -1;
  for (int code = 0; code < 12; ++code)
    if (strncasecmp(token.data(), kNames[code], 2) == 0)
      return code;
  return -1;
}

int cnvSpiceValue(const char* text, double* value) {
  // The number's text runs to the first letter other than e/E or the first
  // whitespace, at most 81 characters.
  char digits[82];
  std::size_t n = 0;
  const char* p = text;
  for (; *p && n < sizeof digits - 1; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isspace(c) || (std::isalpha(c) && c != 'e' && c != 'E'))
      break;
    digits[n++] = *p;
  }
  digits[n] = '\0';
  char* end = nullptr;
  const float number = std::strtof(digits, &end);
  if (end == digits) {
    *value = 0.0;
    return 1;
  }
  double scale = 1.0;
  // p stands where the scan stopped, so a suffix counts only directly after the number. Letters
  // after it are ignored.
  switch (std::tolower(static_cast<unsigned char>(*p))) {
  case 'f': scale = 1e-15; break;
  case 'p': scale = 1e-12; break;
  case 'n': scale = 1e-9; break;
  case 'u': scale = 1e-6; break;
  case 'm': {
    const int next = std::tolower(static_cast<unsigned char>(p[1]));
    // "2meg" gives 2e6, "2mil" 5.08e-5 and "2m" 0.002.
    scale = next == 'e' ? 1e6 : next == 'i' ? 2.54e-5 : 1e-3;
    break;
  }
  case 'k': scale = 1e3; break;
  case 'g': scale = 1e9; break;
  case 't': scale = 1e12; break;
  default: break;
  }
  *value = static_cast<double>(number) * scale;
  return 0;
}
